// kelvo sample: writes a complete archive with the library's writers only, the way a host writes
// one: element trees filled by ZELKelvoLightGeneratorServices, serialised by the XML writer into
// a ZELLightXmlOutputKelvoArchive over a ZELSysZipFile. The content is KelvoSampleModel's.

#include "KelvoCommands.h"
#include "KelvoEntryPipeline.h"
#include "KelvoPlatform.h"
#include "KelvoSampleModel.h"

#include <ZELKelvoLightBaseServices/ZELKelvoCompressionLevel.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
#include <ZELPlatform/ZEL3DLightSourceRep.h>
#include <ZELPlatform/ZEL3DViewpoint.h>
#include <ZELPlatform/ZELGraphicAttributeSet.h>
#include <ZELPlatform/ZELGraphicMaterial.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELMath3x3Matrix.h>
#include <ZELPlatform/ZELMathAxis.h>
#include <ZELPlatform/ZELMathDirection.h>
#include <ZELPlatform/ZELMathPlane.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathTransformation.h>
#include <ZELPlatform/ZELSysZipFile.h>
#include <ZELPlatform/ZELTexturePixelImage.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

const char* const KELVO_SAMPLE_USAGE =
    "usage: kelvo sample OUT.kelvo [--scale N] [-j N]\n\n"
    "Writes a complete Kelvo archive with the library's writers: Manifest.xml, the main\n"
    "document Product.kelvo (header, product structure, session properties with a background\n"
    "colour, a render style and a directional, a point and a spot light, a default view,\n"
    "a basic and a texture material, and the texture's pixel image), one .3DRep representation\n"
    "document per part (coordinates, planes, axis systems, graphic attributes) and a specific\n"
    "extension in binary form (SampleAnnotations.bin).\n\n"
    "  --scale N   multiplies the product structure and the geometry (1 to 100000, default 1;\n"
    "              4N parts; 1000 gives an archive of tens of MB)\n"
    "  -j N        makes and compresses the documents on N threads (1 to 256, default the\n"
    "              cores kelvo may run on), at most 2N of them in memory at once (more small\n"
    "              ones, up to 16 MiB, behind a large one); OUT is the same for every N\n\n"
    "Entries are compressed at the level of the COMPRESSION_LEVEL environment variable\n"
    "(default 5) and stamped with the time the sample started, or with SOURCE_DATE_EPOCH\n"
    "(seconds since 1970) when that is set. The archive is written beside OUT and renamed\n"
    "over it when complete.\n";

namespace {

using Generator = ZELKelvoLightGeneratorServices;
using KelvoSample::Layout;

ZELUnicodeString Text(const std::string& text) {
    return ZELUnicodeString(text.c_str());
}

// Writes the sample's documents. The first failing step is kept in error_; every later step
// is skipped, so a failure is reported once, by the step that caused it. The representations,
// most of the sample, are made on the pipeline's threads (MakeRepresentation), each by a writer
// of its own.
class SampleWriter {
public:
    // A writer into pipeline; one with no pipeline only builds trees.
    SampleWriter(KelvoEntryPipeline* pipeline, int scale) : pipeline_(pipeline), layout_(scale) {}

    // The XML text of representation part at scale, in bytes. Returns false with a message.
    // Runs on any thread.
    static bool MakeRepresentation(int scale, int part, std::string& bytes, std::string& error) {
        SampleWriter builder(nullptr, scale);
        ZELLightXmlElement root = builder.BuildRepresentation(part);
        if (builder.error_.empty()) {
            builder.Serialize(Text(Layout::RepresentationFile(part)), root, bytes);
        }
        error = builder.error_;
        return error.empty();
    }

    bool Write(std::string& error) {
        WriteManifest();
        WriteMainDocument();
        for (int part = 0; part < layout_.PartCount() && error_.empty(); ++part) {
            WriteRepresentation(part);
        }
        WriteExtension();
        std::string failure;
        if (error_.empty() && !pipeline_->Finish(failure)) {
            error_ = failure;
        }
        error = error_;
        return error_.empty();
    }

private:
    // Records a failed writer; returns true when the step succeeded.
    bool Check(long result, const char* step) {
        if (result < 0 && error_.empty()) {
            error_ = std::string(step) + " failed with " + KelvoResultName(result);
        }
        return result >= 0;
    }

    // Names child and appends it to parent.
    ZELLightXmlElement AppendChild(ZELLightXmlElement& parent, const ZELUnicodeString& name) {
        ZELLightXmlElement child;
        Check(Generator::CreateKelvoNode(parent, name, child), "CreateKelvoNode");
        return child;
    }

    // Appends an element that a writer has filled (and named).
    void Adopt(ZELLightXmlElement& parent, ZELLightXmlElement& child, long written,
               const char* step) {
        if (Check(written, step) && parent.AddChild(child) == 0) {
            Check(E_FAIL, "AddChild");
        }
    }

    static ZELLightXmlElement NewRoot(const char* name) {
        ZELLightXmlElement root;
        root.SetName(name);
        root.AddAttribute("xmlns:xsi", KelvoSample::XSI_NAMESPACE);
        return root;
    }

    // The XML text of root, the document called name, in bytes; false when it cannot be
    // written (error_ set).
    bool Serialize(const ZELUnicodeString& name, ZELLightXmlElement& root, std::string& bytes) {
        ZELLightXmlMemoryOutputStream text;
        const long written = ZELLightXmlWriter::Write(root.GetItf(), text, 1);
        if (written < 0) {
            error_ = std::string("writing ") + name.ConvertToChar() + " failed with " +
                     KelvoResultName(written);
            return false;
        }
        bytes.assign(text.GetBuffer(), text.GetLength());
        return true;
    }

    // Writes root as XML text and hands it to the pipeline as the entry called name.
    void WriteEntry(const ZELUnicodeString& name, ZELLightXmlElement& root) {
        std::string bytes;
        if (error_.empty() && Serialize(name, root, bytes)) {
            Store(name.ConvertToChar(), std::move(bytes));
        }
    }

    void Store(const std::string& name, std::string bytes) {
        std::string failure;
        if (error_.empty() && !pipeline_->Add(name, std::move(bytes), failure)) {
            error_ = failure;
        }
    }

    void WriteManifest() {
        ZELLightXmlElement manifest = NewRoot(KelvoSample::MANIFEST_ROOT_NAME);
        Check(Generator::CreateKelvoNodeWithValue(manifest, ROOT_MANIFEST_TAG_S, MainDocument()),
              "Root");
        WriteEntry(MANIFEST_S, manifest);
    }

    static ZELUnicodeString MainDocument() {
        return ZELUnicodeString(KelvoSample::MAIN_DOCUMENT_STEM) + FILE_EXTENSION_S;
    }

    void WriteMainDocument() {
        ZELLightXmlElement root = NewRoot(KelvoSample::MAIN_ROOT_NAME);
        ZELLightXmlElement header = AppendChild(root, HEADER_S);
        Check(Generator::CreateKelvoHeader(header, KelvoSample::TITLE, "kelvo " KELVO_VERSION),
              "CreateKelvoHeader");
        WriteProductStructure(root);
        WriteSession(root);
        WriteView(root);
        WriteAppearance(root);
        ZELLightXmlElement extensions = AppendChild(root, SPECIFIC_EXTENSION_SET_S);
        ZELLightXmlElement extension;
        Check(Generator::CreateKelvoNodeWithAttribute(extensions, SPECIFIC_EXTENSION_S, NAME_S,
                                                      KelvoSample::EXTENSION_NAME, extension),
              "SpecificExtension");
        extension.AddAttribute(ASSOCIATED_FILE_S, KelvoSample::EXTENSION_ENTRY);
        WriteEntry(MainDocument(), root);
    }

    static ZELMathTransformation Transformation(const KelvoSample::Placement& placement) {
        const double(*c)[3] = placement.columns;
        const ZELMath3x3Matrix matrix(ZELMathVector(c[0][0], c[0][1], c[0][2]),
                                      ZELMathVector(c[1][0], c[1][1], c[1][2]),
                                      ZELMathVector(c[2][0], c[2][1], c[2][2]));
        const double* t = placement.translation;
        return ZELMathTransformation(matrix, ZELMathVector(t[0], t[1], t[2]));
    }

    void AddReference(ZELLightXmlElement& structure, const std::string& name, unsigned int id) {
        ZELLightXmlElement reference;
        Check(Generator::CreateKelvoNodeWithAttribute(structure, REFERENCE_3D_S, XSI_TYPE_S,
                                                      REFERENCE_3D_TYPE_S, reference),
              "Reference3D");
        Check(Generator::CreateKelvoReferenceType(reference, Text(name), id),
              "CreateKelvoReferenceType");
    }

    void AddInstance(ZELLightXmlElement& structure, const std::string& name, unsigned int parent,
                     unsigned int target, unsigned int id,
                     const KelvoSample::Placement& placement) {
        ZELLightXmlElement instance;
        Check(Generator::CreateKelvoNodeWithAttribute(structure, INSTANCE_3D_S, XSI_TYPE_S,
                                                      INSTANCE_3D_TYPE_S, instance),
              "Instance3D");
        Check(Generator::CreateKelvoInstanceType(instance, Text(name), parent, target, id),
              "CreateKelvoInstanceType");
        ZELLightXmlElement matrix;
        Adopt(instance, matrix,
              Generator::CreateKelvo4x3Matrix(Transformation(placement), RELATIVE_MATRIX_S, matrix),
              "CreateKelvo4x3Matrix");
    }

    void WriteProductStructure(ZELLightXmlElement& root) {
        ZELLightXmlElement structure;
        ZELUnicodeString rootId;
        rootId.BuildFromNum(layout_.RootId());
        Check(Generator::CreateKelvoNodeWithAttribute(root, PRODUCT_STRUCTURE_S, ROOT_S, rootId,
                                                      structure),
              "ProductStructure");
        AddReference(structure, Layout::RootName(), layout_.RootId());
        for (int a = 0; a < layout_.AssemblyCount(); ++a) {
            AddReference(structure, Layout::AssemblyName(a), layout_.AssemblyId(a));
        }
        for (int p = 0; p < layout_.PartCount(); ++p) {
            AddReference(structure, Layout::PartName(p), layout_.PartId(p));
        }
        for (int a = 0; a < layout_.AssemblyCount(); ++a) {
            AddInstance(structure, Layout::AssemblyInstanceName(a), layout_.RootId(),
                        layout_.AssemblyId(a), layout_.AssemblyInstanceId(a),
                        KelvoSample::AssemblyPlacement(a));
        }
        for (int p = 0; p < layout_.PartCount(); ++p) {
            for (int copy = 0; copy < KelvoSample::INSTANCES_PER_PART; ++copy) {
                AddInstance(structure, Layout::PartInstanceName(p, copy),
                            layout_.AssemblyId(layout_.AssemblyOfPart(p)), layout_.PartId(p),
                            layout_.PartInstanceId(p, copy), KelvoSample::PartPlacement(p, copy));
            }
        }
        for (int p = 0; p < layout_.PartCount(); ++p) {
            const ZELUnicodeString file =
                URN_REPRESENTATION_LOC_S + Text(Layout::RepresentationFile(p));
            const ZELUnicodeString name = Text(Layout::RepresentationName(p));
            // Both forms of the writer: even parts carry discipline, usage and nature.
            if (p % 2 == 0) {
                Check(Generator::CreateKelvoReferenceRepType(
                          structure, name, layout_.RepresentationId(p), TESSELLATED_S,
                          TESSELLATED_GEOMETRY_2_VERSION_S, file, "Design", "3D", "Definition"),
                      "CreateKelvoReferenceRepType");
            } else {
                Check(Generator::CreateKelvoReferenceRepType(
                          structure, name, layout_.RepresentationId(p), TESSELLATED_S, file),
                      "CreateKelvoReferenceRepType");
            }
        }
        for (int p = 0; p < layout_.PartCount(); ++p) {
            Check(Generator::CreateKelvoInstanceRepType(
                      structure, Text(Layout::RepresentationName(p) + ".1"), layout_.PartId(p),
                      layout_.RepresentationId(p), layout_.RepresentationInstanceId(p)),
                  "CreateKelvoInstanceRepType");
        }
        for (int p = 0; p < layout_.PartCount(); ++p) {
            Check(Generator::CreateKelvoRepFormatType(
                      structure, layout_.RepresentationId(p), TESSELLATED_S,
                      URN_REPRESENTATION_LOC_S + Text(Layout::RepresentationFile(p))),
                  "CreateKelvoRepFormatType");
        }
    }

    static ZELMathPointf Pointf(const float p[3]) { return ZELMathPointf(p[0], p[1], p[2]); }

    void WriteSession(ZELLightXmlElement& root) {
        ZELLightXmlElement session = AppendChild(root, DEFAULT_SESSION_PROPERTIES_S);
        ZELLightXmlElement background;
        const int* b = KelvoSample::BACKGROUND;
        Adopt(
            session, background,
            Generator::CreateKelvoRGBAColor(b[0], b[1], b[2], b[3], BACKGROUND_COLOR_S, background),
            "CreateKelvoRGBAColor");
        ZELLightXmlElement style;
        Adopt(
            session, style,
            Generator::CreateKelvoRenderStyle(KelvoSample::RENDER_STYLE, RENDERING_STYLE_S, style),
            "CreateKelvoRenderStyle");
        int count = 0;
        const KelvoSample::Light* lights = KelvoSample::Lights(count);
        for (int i = 0; i < count; ++i) {
            const KelvoSample::Light& model = lights[i];
            ZEL3DLightSourceRep* light = new (nullptr, nullptr, 0) ZEL3DLightSourceRep;
            if (light == nullptr) {
                Check(E_OUTOFMEMORY, "ZEL3DLightSourceRep");
                return;
            }
            light->SetType(model.kind == 0 ? ZELDirectionalLight : ZELPositionalLight);
            light->SetColorParameters(model.ambient, model.diffuse, model.specular);
            const float* d = model.direction;
            light->SetLocationParameters(Pointf(model.position),
                                         ZELMathDirectionf(d[0], d[1], d[2]));
            light->SetSpotLightParameters(model.outerAngle, 0.0f);
            const float* a = model.attenuation;
            light->SetAttenuationParameters(a[0], a[1], a[2]);
            ZELLightXmlElement element;
            Adopt(session, element, Generator::CreateKelvoLightSource(light, LIGHT_S, element),
                  "CreateKelvoLightSource");
            light->Release();
        }
    }

    void WriteView(ZELLightXmlElement& root) {
        ZELLightXmlElement view = AppendChild(root, DEFAULT_VIEW_S);
        ZEL3DViewpoint viewpoint;
        const ZELMathPointf eye = Pointf(KelvoSample::EYE);
        const ZELMathPointf target = Pointf(KelvoSample::TARGET);
        const ZELMathDirectionf sight(target.x - eye.x, target.y - eye.y, target.z - eye.z);
        // Up: the world z axis made perpendicular to the sight.
        const ZELMathDirectionf up(-sight.z * sight.x, -sight.z * sight.y,
                                   1.0f - sight.z * sight.z);
        viewpoint.SetProjectionType(ZELPerspectiveProjection);
        viewpoint.SetOrigin(eye);
        viewpoint.SetSight(sight);
        viewpoint.SetUpDirection(up);
        viewpoint.SetTarget(target);
        viewpoint.SetFieldOfView(KelvoSample::FIELD_OF_VIEW);
        viewpoint.SetNearPlane(KelvoSample::NEAR_PLANE);
        viewpoint.SetFarPlane(KelvoSample::FAR_PLANE);
        ZELLightXmlElement element;
        Adopt(view, element, Generator::CreateKelvo3DViewpoint(viewpoint, VIEWPOINT_S, element),
              "CreateKelvo3DViewpoint");
    }

    static ZELGraphicMaterial* NewMaterial(const KelvoSample::Material& m) {
        return new ZELGraphicMaterial(m.ambient, m.diffuse, m.specular, m.specularExponent,
                                      m.ambientCoef, m.diffuseCoef, m.specularCoef,
                                      m.transparencyCoef, m.reflectivityCoef);
    }

    void WriteAppearance(ZELLightXmlElement& root) {
        std::vector<unsigned char> pixels(3 * KelvoSample::IMAGE_SIZE * KelvoSample::IMAGE_SIZE);
        for (int y = 0; y < KelvoSample::IMAGE_SIZE; ++y) {
            for (int x = 0; x < KelvoSample::IMAGE_SIZE; ++x) {
                KelvoSample::ImagePixel(x, y, &pixels[3 * (y * KelvoSample::IMAGE_SIZE + x)]);
            }
        }
        ZELTexturePixelImage* image = new ZELTexturePixelImage(
            KelvoSample::IMAGE_SIZE, KelvoSample::IMAGE_SIZE, ZELPixelFormatRGB, pixels.data());
        ZELGraphicMaterial* basic = NewMaterial(KelvoSample::BASIC_MATERIAL);
        ZELGraphicMaterial* textured = NewMaterial(KelvoSample::TEXTURE_MATERIAL);
        if (image == nullptr || basic == nullptr || textured == nullptr) {
            Check(E_OUTOFMEMORY, "materials");
        } else {
            textured->SetTextureImage(image);
            textured->SetTextureWrapping(ZELComposanteS, ZELTextureRepeat);
            textured->SetTextureWrapping(ZELComposanteT, ZELTextureRepeat);
            ZELLightXmlElement materials = AppendChild(root, GRAPHIC_MATERIAL_SET_S);
            ZELLightXmlElement first;
            Adopt(materials, first,
                  Generator::CreateKelvoBasicMaterialType(basic, GRAPHIC_MATERIAL_S, first),
                  "CreateKelvoBasicMaterialType");
            first.AddAttribute(ID_S, "1");
            ZELUnicodeString imageId;
            imageId.BuildFromNum(KelvoSample::IMAGE_ID);
            const ZELUnicodeString texture = URN_IMAGE_LOC_S + MainDocument() + "#" + imageId;
            ZELLightXmlElement second;
            Adopt(materials, second,
                  Generator::CreateKelvoTextureMaterialType(textured, GRAPHIC_MATERIAL_S, texture,
                                                            second),
                  "CreateKelvoTextureMaterialType");
            second.AddAttribute(ID_S, "2");
            ZELLightXmlElement images = AppendChild(root, IMAGE_SET_S);
            ZELLightXmlElement pixelImage;
            Adopt(images, pixelImage,
                  Generator::CreateKelvoPixelImage(image, KelvoSample::IMAGE_ELEMENT_NAME,
                                                   KelvoSample::IMAGE_ID, pixelImage),
                  "CreateKelvoPixelImage");
        }
        if (basic != nullptr) {
            basic->Release();
        }
        if (textured != nullptr) {
            textured->Release();
        }
        if (image != nullptr) {
            image->Destroy();
        }
    }

    static ZELMathPoint Point(const double p[3]) { return ZELMathPoint(p[0], p[1], p[2]); }
    static ZELMathVector Vector(const double v[3]) { return ZELMathVector(v[0], v[1], v[2]); }

    // The representation of part is made where the pipeline prepares its entry.
    void WriteRepresentation(int part) { Store(Layout::RepresentationFile(part), std::string()); }

    ZELLightXmlElement BuildRepresentation(int part) {
        ZELLightXmlElement root = NewRoot(REPRESENTATION_S.ConvertToChar());
        Check(Generator::CreateKelvoEntityType(root, Text(Layout::RepresentationName(part)),
                                               layout_.RepresentationId(part)),
              "CreateKelvoEntityType");
        root.AddAttribute(FORMAT_S, TESSELLATED_S);
        ZELLightXmlElement geometry = AppendChild(root, GEOMETRIC_REPRESENTATION_SET_S);
        for (int v = 0; v < KelvoSample::VERTICES_PER_PART; ++v) {
            const KelvoSample::Vertex vertex = KelvoSample::PartVertex(part, v);
            ZELLightXmlElement position;
            Adopt(geometry, position,
                  Generator::CreateKelvo3DPoint(Point(vertex.position), POSITION_S, position),
                  "CreateKelvo3DPoint");
            const double* n = vertex.normal;
            ZELLightXmlElement normal;
            Adopt(geometry, normal,
                  Generator::CreateKelvo3DVector(ZELMathDirection(n[0], n[1], n[2]), DIRECTION_S,
                                                 normal),
                  "CreateKelvo3DVector");
        }
        for (int f = 0; f < KelvoSample::FEATURES_PER_PART; ++f) {
            const KelvoSample::Vertex through = KelvoSample::PartPlane(part, f);
            ZELLightXmlElement plane;
            Adopt(geometry, plane,
                  Generator::CreateKelvoPlane(
                      ZELMathPlane(Point(through.position), Vector(through.normal)),
                      KelvoSample::PLANE_ELEMENT_NAME, plane),
                  "CreateKelvoPlane");
            const KelvoSample::Frame frame = KelvoSample::PartFrame(part, f);
            ZELMathAxis axis;
            axis.SetOrigin(Point(frame.origin));
            axis.SetDirections(Vector(frame.directions[0]), Vector(frame.directions[1]),
                               Vector(frame.directions[2]));
            ZELLightXmlElement matrix;
            Adopt(geometry, matrix,
                  Generator::CreateKelvo4x3Matrix(axis, RELATIVE_POSITION_S, matrix),
                  "CreateKelvo4x3Matrix");
        }
        WriteGraphicProperties(root, part);
        return root;
    }

    void WriteGraphicProperties(ZELLightXmlElement& root, int part) {
        ZELLightXmlElement properties;
        Check(Generator::CreateKelvoNodeWithAttribute(root, GRAPHIC_PROPERTIES_S, XSI_TYPE_S,
                                                      GRAPHIC_PROPERTIES_TYPE_S, properties),
              "GraphicProperties");
        const KelvoSample::PartLook look = KelvoSample::PartAttributes(part);
        ZELGraphicAttributeSet attributes(look.word);
        attributes.SetColorRGBA(look.red, look.green, look.blue, look.alpha);
        ZELLightXmlElement general;
        Adopt(properties, general,
              Generator::CreateKelvoGeneralAttributes(attributes, GENERAL_ATTRIBUTES_S, general),
              "CreateKelvoGeneralAttributes");
        ZELLightXmlElement line;
        Adopt(properties, line,
              Generator::CreateKelvoLineAttributes(attributes, LINE_ATTRIBUTES_S, line),
              "CreateKelvoLineAttributes");
        ZELLightXmlElement point;
        Adopt(properties, point,
              Generator::CreateKelvoPointAttributes(attributes, look.symbol, POINT_ATTRIBUTES_S,
                                                    point),
              "CreateKelvoPointAttributes");
        ZELLightXmlElement surface;
        Adopt(properties, surface,
              Generator::CreateKelvoSurfaceAttributes(attributes, SURFACE_ATTRIBUTES_S, surface),
              "CreateKelvoSurfaceAttributes");
    }

    // The extension is XML text made with the XML writer, stored in its binary form: an entry of
    // its own, since the binary form is not text that an element could carry.
    void WriteExtension() {
        if (!error_.empty()) {
            return;
        }
        ZELLightXmlElement root = NewRoot(KelvoSample::EXTENSION_NAME);
        for (int i = 0; i < KelvoSample::ANNOTATION_COUNT; ++i) {
            ZELLightXmlElement note;
            ZELUnicodeString target;
            target.BuildFromNum(layout_.PartId(i % layout_.PartCount()));
            Check(Generator::CreateKelvoNodeWithValue(root, "Annotation",
                                                      Text(KelvoSample::AnnotationText(i)), note),
                  "Annotation");
            note.AddAttribute(ID_S, Text(std::to_string(i + 1)));
            note.AddAttribute("reference", target);
        }
        ZELLightXmlMemoryOutputStream text;
        if (!Check(ZELLightXmlWriter::Write(root.GetItf(), text, 1), "writing the extension")) {
            return;
        }
        unsigned char* binary = nullptr;
        if (!Check(ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(
                       text.GetBuffer(), binary, KelvoSample::EXTENSION_NAME),
                   "EncodeSpecificExtension")) {
            return;
        }
        std::string bytes(reinterpret_cast<const char*>(binary));
        delete[] binary;
        Store(KelvoSample::EXTENSION_ENTRY, std::move(bytes));
    }

    KelvoEntryPipeline* pipeline_; // null for a writer that only builds
    Layout layout_;
    std::string error_;
};

} // namespace

int KelvoSampleCommand(const std::vector<std::string>& arguments) {
    KelvoArguments parsed;
    std::string error;
    if (!KelvoParseArguments(arguments, {"--scale", "-j"}, {"--scale", "-j"}, parsed, error)) {
        return KelvoUsageError(KELVO_SAMPLE_USAGE, error);
    }
    if (parsed.positional.size() != 1) {
        return KelvoUsageError(KELVO_SAMPLE_USAGE, "sample takes one OUT.kelvo");
    }
    long scale = 1;
    long threads = KelvoAvailableCores();
    unsigned long time = 0;
    if (!KelvoWholeNumberFlag(parsed, "--scale", 1, KelvoSample::MAX_SCALE, scale, error) ||
        !KelvoWholeNumberFlag(parsed, "-j", 1, 256, threads, error) ||
        !KelvoEntryTime(time, error)) {
        return KelvoUsageError(KELVO_SAMPLE_USAGE, error);
    }
    const std::string& out = parsed.positional[0];
    KelvoWarnOfCompressionLevelText();
    // The library's level, refused as its output archive refuses it, before anything is made.
    const int level = ZELKelvoCompressionLevel();
    if (level < -1 || level > 9) {
        KelvoError(out + ": writing " + MANIFEST_S.ConvertToChar() + " failed: compression level " +
                   std::to_string(level) + " (COMPRESSION_LEVEL) is out of range -1 to 9");
        return KELVO_EXIT_USAGE;
    }
    ZELSysZipFile* zip = new (std::nothrow) ZELSysZipFile;
    if (zip == nullptr) {
        KelvoError("out of memory");
        return KELVO_EXIT_USAGE;
    }
    ZELUnicodeString zipPath(out.c_str());
    if (zip->OpenZip(&zipPath, ZELSysZipCreate) < 0) {
        KelvoError(out + ": cannot be created: " + zip->GetLastErrorMessage());
        delete zip;
        return KELVO_EXIT_USAGE;
    }
    bool written = false;
    {
        // Every representation's entry is named for its part; the map is read-only while the
        // pipeline's threads look parts up in it.
        const Layout layout(static_cast<int>(scale));
        std::unordered_map<std::string, int> parts;
        for (int part = 0; part < layout.PartCount(); ++part) {
            parts.emplace(Layout::RepresentationFile(part), part);
        }
        auto represent = [&parts, &layout](const std::string& name, std::string& bytes,
                                           std::string&, std::string& failure) {
            const auto found = parts.find(name);
            return found == parts.end() ||
                   SampleWriter::MakeRepresentation(layout.Scale(), found->second, bytes, failure);
        };
        KelvoEntryPipeline pipeline(*zip, static_cast<unsigned int>(threads), level, time,
                                    represent, nullptr);
        SampleWriter writer(&pipeline, static_cast<int>(scale));
        written = writer.Write(error);
    }
    // Without Close the zip file drops the temporary archive: a failed sample leaves the
    // previous file at OUT as it was.
    if (written && zip->Close() < 0) {
        written = false;
        error = std::string("the archive cannot be completed: ") + zip->GetLastErrorMessage();
    }
    delete zip;
    if (!written) {
        KelvoError(out + ": " + error);
        return KELVO_EXIT_USAGE;
    }
    return KELVO_EXIT_OK;
}
