// Every reader of the Kelvo format over trees parsed from any bytes: the input is read as XML
// and each reader runs on each element (the first 64, in document order: further elements
// rarely bring a kind not seen yet, and each costs every reader). What readers create is
// released.
//
// What must hold:
// - a reader returns one of the codes it documents; an object it creates is there exactly when
//   it says so; a child it finds is a direct child of the element;
// - what a reader of exact values (colours, render styles, materials, pixel images) reads,
//   written with the matching writer and read again, writes the same element again: reading
//   loses nothing that writing keeps.
#include "ZELFuzzSupport.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZEL2DViewpoint.h>
#include <ZELPlatform/ZEL3DLightSourceRep.h>
#include <ZELPlatform/ZEL3DViewpoint.h>
#include <ZELPlatform/ZELGraphicMaterial.h>
#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELMathAxis.h>
#include <ZELPlatform/ZELMathDirection.h>
#include <ZELPlatform/ZELMathDirectionf.h>
#include <ZELPlatform/ZELMathPlane.h>
#include <ZELPlatform/ZELMathPoint.h>
#include <ZELPlatform/ZELMathPoint2D.h>
#include <ZELPlatform/ZELMathPoint2Df.h>
#include <ZELPlatform/ZELMathPointf.h>
#include <ZELPlatform/ZELMathTransformation.h>
#include <ZELPlatform/ZELMathVector.h>
#include <ZELPlatform/ZELMathVector2D.h>
#include <ZELPlatform/ZELMathVector2Df.h>
#include <ZELPlatform/ZELMathVectorf.h>
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELRawCollint.h>

#include <initializer_list>

namespace {

using Translator = ZELKelvoLightTranslatorServices;
using Generator = ZELKelvoLightGeneratorServices;

// Elements looked at per input.
constexpr std::size_t elementsLooked = 64;

// The long codes are compared one by one, so an empty list would allow nothing. At the calls the
// braced list stands inside this function's own parentheses, which keeps its commas from splitting
// the argument of the ZEL_FUZZ_CHECK macro.
bool OneOf(long result, std::initializer_list<long> allowed) {
    for (const long code : allowed) {
        if (result == code) {
            return true;
        }
    }
    return false;
}

// Compares addresses, not content: an equal copy of a child, or an element further down, does not
// count. GetNextChild moves the position on, and position 0 ends the walk, so a parent without
// children gives false at once.
bool IsChildOf(const ZELLightXmlElementItf* child, const ZELLightXmlElementItf* parent) {
    ZELXmlPosition position = parent->GetFirstChildPosition();
    while (position != 0) {
        if (parent->GetNextChild(position) == child) {
            return true;
        }
    }
    return false;
}

// The element's text written by write, compared with the text that writing what read gives
// back from it yields.
template <typename Write, typename ReadBack> void CheckRewrite(Write write, ReadBack readBack) {
    ZELLightXmlElement first;
    // A write that returns anything but S_OK ends the check without a violation. The lambdas below
    // rely on this: they return a failure code when the element holds nothing the reader takes.
    if (write(first) != S_OK) {
        return;
    }
    ZELLightXmlElement second;
    // From here on failure is a violation, because what the matching writer has just written must
    // be readable. The comparison is between two written trees, not with the parsed element, so
    // whatever the reader skipped there does not matter.
    ZEL_FUZZ_CHECK(readBack(first.GetItf(), second) == S_OK);
    ZEL_FUZZ_CHECK(zel_fuzz::SameTree(first.GetItf(), second.GetItf()));
}

// One fixed name for every written element: SameTree compares names too, so both sides of a
// rewrite must be given the same one. The static is built once and the reference stays valid
// between inputs.
const ZELUnicodeString& ElementName() {
    static const ZELUnicodeString name("Element");
    return name;
}

void CheckAttributesAndSearches(ZELLightXmlElementItf* element) {
    // The element's own first attribute is preferred, so that the lookups meet a value that came
    // from the input. Without attributes ID_S asks for one that is not there.
    const ZELUnicodeString name =
        element->GetAttributeCount() > 0 ? element->GetAttributeName(0) : ID_S;
    int integer = 0;
    float single = 0;
    double number = 0;
    ZEL_FUZZ_CHECK(OneOf(Translator::GetAttributeValue(element, name, integer), {S_OK, 2}));
    ZEL_FUZZ_CHECK(OneOf(Translator::GetAttributeValue(element, name, single), {S_OK, 2}));
    ZEL_FUZZ_CHECK(OneOf(Translator::GetAttributeValue(element, name, number), {S_OK, 2}));

    // These names stay in use only for an element without children. IsChildOf is then false for
    // whatever a search finds, so S_FALSE with a null pointer is the one outcome that passes.
    ZELUnicodeString childName("Missing");
    ZELUnicodeString childType("MissingType");
    ZELXmlPosition position = element->GetFirstChildPosition();
    if (position != 0) {
        const ZELLightXmlElementItf* last = nullptr;
        while (position != 0) {
            // Ends at the last child, so a search has to get past the earlier siblings unless one
            // of them matches first. The test above guarantees at least one round, which is why
            // last is not null afterwards.
            last = element->GetNextChild(position);
        }
        childName = last->GetName();
        childType = last->GetAttribute(XSI_TYPE_S);
    }
    // Name and value come from the element itself, so a search that wrongly tested the element as
    // well as its children could return it, and IsChildOf would reject that.
    const ZELUnicodeString& value = element->GetAttribute(name);
    ZELLightXmlElementItf* found = nullptr;
    // The search runs while the argument is evaluated, so found already holds its answer when the
    // body reads it through the reference. Setting it back to null matters for the next search: a
    // pointer left over from a hit would contradict a following S_FALSE.
    auto checkFound = [&](long result) {
        ZEL_FUZZ_CHECK(OneOf(result, {S_OK, S_FALSE}));
        ZEL_FUZZ_CHECK((result == S_OK) == (found != nullptr));
        ZEL_FUZZ_CHECK(found == nullptr || IsChildOf(found, element));
        found = nullptr;
    };
    checkFound(Translator::GetChildNodeFromName(element, childName, &found));
    checkFound(Translator::GetChildNodeFromType(element, childType, &found));
    checkFound(Translator::GetChildNodeFromAttributeValue(element, name, value, &found));
    checkFound(
        Translator::GetChildNodeFromNameAndAttributeValue(element, childName, name, value, &found));
    checkFound(
        Translator::GetChildNodeFromTypeAndAttributeValue(element, childType, name, value, &found));

    ZELRawCollint list;
    // The value is arbitrary text, and still no failure code is accepted here.
    ZEL_FUZZ_CHECK(Translator::TranslateIntegerList(element->GetValue(), list) == S_OK);
}

void CheckGeometry(ZELLightXmlElementItf* element) {
    ZELMathPoint2D point2D;
    ZELMathPoint2Df point2Df;
    ZELMathVector2D vector2D;
    ZELMathVector2Df vector2Df;
    ZELMathPoint point;
    ZELMathPointf pointf;
    ZELMathVector vector;
    ZELMathVectorf vectorf;
    ZELMathDirection direction;
    ZELMathDirectionf directionf;
    // A braced list is evaluated in full, left to right, before the loop starts: all ten readers
    // run before the first result is checked. The type of the second argument picks the overload.
    for (const long result : {Translator::TranslateKelvo2DPoint(element, point2D),
                              Translator::TranslateKelvo2DPoint(element, point2Df),
                              Translator::TranslateKelvo2DVector(element, vector2D),
                              Translator::TranslateKelvo2DVector(element, vector2Df),
                              Translator::TranslateKelvo3DPoint(element, point),
                              Translator::TranslateKelvo3DPoint(element, pointf),
                              Translator::TranslateKelvo3DVector(element, vector),
                              Translator::TranslateKelvo3DVector(element, vectorf),
                              Translator::TranslateKelvo3DVector(element, direction),
                              Translator::TranslateKelvo3DVector(element, directionf)}) {
        ZEL_FUZZ_CHECK(OneOf(result, {S_OK, E_FAIL}));
    }
    // The matrix and viewpoint writers take what the readers made, whatever it is.
    ZELMathAxis axis;
    ZELMathTransformation transformation;
    ZELMathPlane plane;
    ZEL2DViewpoint viewpoint2D;
    ZEL3DViewpoint viewpoint3D;
    // These three results get names because the writers below may only run on an object whose
    // reader returned S_OK; the plane and the 2D viewpoint are read and not written.
    const long axisRead = Translator::TranslateKelvo4x3Matrix(element, axis);
    const long transformationRead = Translator::TranslateKelvo4x3Matrix(element, transformation);
    const long viewpointRead = Translator::TranslateKelvo3DViewpoint(element, viewpoint3D);
    for (const long result : {axisRead, transformationRead, viewpointRead,
                              Translator::TranslateKelvoPlane(element, plane),
                              Translator::TranslateKelvo2DViewpoint(element, viewpoint2D)}) {
        ZEL_FUZZ_CHECK(OneOf(result, {S_OK, E_FAIL}));
    }
    // One output element for each writer, so that none starts from what another has filled. Only
    // the returned code is checked, not the written content.
    ZELLightXmlElement written[3];
    if (axisRead == S_OK) {
        ZEL_FUZZ_CHECK(OneOf(Generator::CreateKelvo4x3Matrix(axis, ElementName(), written[0]),
                             {S_OK, E_FAIL}));
    }
    if (transformationRead == S_OK) {
        ZEL_FUZZ_CHECK(
            OneOf(Generator::CreateKelvo4x3Matrix(transformation, ElementName(), written[1]),
                  {S_OK, E_FAIL}));
    }
    if (viewpointRead == S_OK) {
        ZEL_FUZZ_CHECK(
            OneOf(Generator::CreateKelvo3DViewpoint(viewpoint3D, ElementName(), written[2]),
                  {S_OK, E_FAIL}));
    }
}

void CheckColours(ZELLightXmlElementItf* element) {
    int red = 0, green = 0, blue = 0, alpha = 0;
    float r = 0, g = 0, b = 0, a = 0;
    const long rgbaInt = Translator::TranslateKelvoRGBAColor(element, red, green, blue, alpha);
    const long rgbaFloat = Translator::TranslateKelvoRGBAColor(element, r, g, b, a);
    // The integer and the float reader must agree on whether the element is a colour. The single
    // test of rgbaFloat further down therefore covers the integer rewrite as well.
    ZEL_FUZZ_CHECK(OneOf(rgbaInt, {S_OK, E_FAIL}) && rgbaFloat == rgbaInt);
    // The RGB readers get the same variables as the RGBA readers before them. The rewrites below
    // start from whatever these calls leave in red, green, blue and r, g, b, with alpha and a from
    // the RGBA readers.
    ZEL_FUZZ_CHECK(
        OneOf(Translator::TranslateKelvoRGBColor(element, red, green, blue), {S_OK, E_FAIL}));
    ZEL_FUZZ_CHECK(OneOf(Translator::TranslateKelvoRGBColor(element, r, g, b), {S_OK, E_FAIL}));
    if (rgbaFloat == S_OK) {
        CheckRewrite(
            [&](ZELLightXmlElement& out) {
                return Generator::CreateKelvoRGBAColor(r, g, b, a, ElementName(), out);
            },
            [](ZELLightXmlElementItf* in, ZELLightXmlElement& out) {
                // This lambda captures nothing and starts from zeros, so the second element can
                // only hold what was read from the first. A failed read is returned as it is and
                // makes CheckRewrite abort.
                float r2 = 0, g2 = 0, b2 = 0, a2 = 0;
                const long read = Translator::TranslateKelvoRGBAColor(in, r2, g2, b2, a2);
                return read != S_OK
                           ? read
                           : Generator::CreateKelvoRGBAColor(r2, g2, b2, a2, ElementName(), out);
            });
        CheckRewrite(
            [&](ZELLightXmlElement& out) {
                return Generator::CreateKelvoRGBAColor(red, green, blue, alpha, ElementName(), out);
            },
            [](ZELLightXmlElementItf* in, ZELLightXmlElement& out) {
                int r2 = 0, g2 = 0, b2 = 0, a2 = 0;
                const long read = Translator::TranslateKelvoRGBAColor(in, r2, g2, b2, a2);
                return read != S_OK
                           ? read
                           : Generator::CreateKelvoRGBAColor(r2, g2, b2, a2, ElementName(), out);
            });
    }

    unsigned int style = 0;
    // Unlike a colour, a render style must be read with S_OK from any element, so the rewrite
    // needs no condition.
    ZEL_FUZZ_CHECK(Translator::TranslateKelvoRenderStyle(element, style) == S_OK);
    CheckRewrite(
        [&](ZELLightXmlElement& out) {
            return Generator::CreateKelvoRenderStyle(style, ElementName(), out);
        },
        [](ZELLightXmlElementItf* in, ZELLightXmlElement& out) {
            unsigned int again = 0;
            Translator::TranslateKelvoRenderStyle(in, again);
            return Generator::CreateKelvoRenderStyle(again, ElementName(), out);
        });
}

// Reads a light source, releasing what the reader created whatever it returned.
long ReadLight(ZELLightXmlElementItf* element, ZELLightXmlElement* rewritten) {
    ZEL3DLightSourceRep* light = nullptr;
    const long result = Translator::TranslateKelvoLightSource(element, &light);
    ZEL_FUZZ_CHECK(OneOf(result, {S_OK, E_FAIL, E_OUTOFMEMORY}));
    // S_OK promises an object and E_OUTOFMEMORY promises none, but E_FAIL may come with either.
    // That is why the release below depends on the pointer and not on the result.
    ZEL_FUZZ_CHECK(result != S_OK || light != nullptr);
    ZEL_FUZZ_CHECK(result != E_OUTOFMEMORY || light == nullptr);
    // Stays E_FAIL when the read fails, so a caller that asked for a rewrite sees a failed write,
    // even after E_OUTOFMEMORY. The writer has to run before the release, while the light still
    // exists.
    long written = E_FAIL;
    if (result == S_OK && rewritten != nullptr) {
        written = Generator::CreateKelvoLightSource(light, ElementName(), *rewritten);
    }
    if (light != nullptr) {
        light->Release();
    }
    return rewritten != nullptr ? written : result;
}

// The image chooses the reader: null for the basic material, otherwise the texture material. It
// remains the caller's and is not destroyed here. The result is the writer's code when rewritten
// is given, otherwise the reader's.
long ReadMaterial(ZELLightXmlElementItf* element, ZELPixelImage* image,
                  ZELLightXmlElement* rewritten) {
    ZELGraphicMaterial* material = nullptr;
    const long result = image == nullptr
                            ? Translator::TranslateKelvoBasicMaterial(element, &material)
                            : Translator::TranslateKelvoTextureMaterial(element, image, &material);
    ZEL_FUZZ_CHECK(OneOf(result, {S_OK, E_FAIL, E_OUTOFMEMORY}));
    ZEL_FUZZ_CHECK(result != S_OK || material != nullptr);
    long written = E_FAIL;
    if (result == S_OK && rewritten != nullptr) {
        written = Generator::CreateKelvoBasicMaterialType(material, ElementName(), *rewritten);
    }
    if (material != nullptr) {
        material->Release();
    }
    return rewritten != nullptr ? written : result;
}

long ReadImage(ZELLightXmlElementItf* element, ZELLightXmlElement* rewritten,
               ZELPixelImage** kept) {
    ZELPixelImage* image = nullptr;
    const long result = Translator::TranslateKelvoPixelImage(element, &image);
    ZEL_FUZZ_CHECK(OneOf(result, {S_OK, E_FAIL, E_OUTOFMEMORY}));
    // Stricter than for lights and materials: an image that comes with a failure code is a
    // violation too.
    ZEL_FUZZ_CHECK((result == S_OK) == (image != nullptr));
    long written = E_FAIL;
    // Both sizes stay 0 without an image. An image of 0 by 5, for example, skips the writer,
    // leaves written at E_FAIL and so ends CheckRewrite early.
    int width = 0;
    int height = 0;
    if (image != nullptr) {
        image->GetSize(width, height);
    }
    // An image without pixels is written with an empty "Pixels" child, which the format does
    // not read back: only images with pixels must survive the round.
    if (result == S_OK && rewritten != nullptr && width > 0 && height > 0) {
        written = Generator::CreateKelvoPixelImage(image, ElementName(), 7, *rewritten);
    }
    // Each image gets exactly one owner. The caller's slot takes it only while empty; an image
    // read when the slot is full, or without a slot, is destroyed here.
    if (image != nullptr && kept != nullptr && *kept == nullptr) {
        *kept = image;
    } else if (image != nullptr) {
        image->Destroy();
    }
    return rewritten != nullptr ? written : result;
}

void CheckCreatingReaders(ZELLightXmlElementItf* element, ZELPixelImage*& firstImage) {
    // A light's direction is made a unit vector, in single precision, at every reading, which
    // may move its last digits: what is read is written again, not compared.
    ZELLightXmlElement light;
    ZEL_FUZZ_CHECK(OneOf(ReadLight(element, &light), {S_OK, E_FAIL}));

    // Return values can be dropped here because ReadMaterial checks the codes and the object
    // itself. The rewrite after it reads the element afresh instead of sharing a material.
    ReadMaterial(element, nullptr, nullptr);
    CheckRewrite([&](ZELLightXmlElement& out) { return ReadMaterial(element, nullptr, &out); },
                 [](ZELLightXmlElementItf* in, ZELLightXmlElement& out) {
                     return ReadMaterial(in, nullptr, &out);
                 });
    // Four pixels of three bytes make the 12 bytes. The array is static, so it outlives the image
    // built on it; materials made with that image are released inside ReadMaterial, before the
    // image goes out of scope.
    static const unsigned char pixels[2 * 2 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ZELPixelImage small(2, 2, ZELPixelFormatRGB, pixels);
    ReadMaterial(element, &small, nullptr);
    // At this point firstImage can only come from an earlier element, since the read that may fill
    // it follows below. An element is therefore never textured with an image first kept from
    // itself.
    if (firstImage != nullptr) {
        ReadMaterial(element, firstImage, nullptr);
    }

    ReadImage(element, nullptr, &firstImage);
    // No slot is passed, so the images of both reads are destroyed inside ReadImage and firstImage
    // is left alone.
    CheckRewrite([&](ZELLightXmlElement& out) { return ReadImage(element, &out, nullptr); },
                 [](ZELLightXmlElementItf* in, ZELLightXmlElement& out) {
                     return ReadImage(in, &out, nullptr);
                 });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ZELLightXmlElement root;
    // Input that is not accepted as XML has no tree to check. The size is passed along because the
    // fuzzer's bytes need not end in a zero.
    if (ZELLightXmlReader::ReadBuffer(reinterpret_cast<const char*>(data), size, root) != S_OK) {
        return 0;
    }
    // Starts at null for every input, so no image carries over and an input behaves the same when
    // replayed alone.
    ZELPixelImage* firstImage = nullptr;
    // The walk keeps positions inside the tree while the checks run, so they must leave the
    // element's children as they are. The root counts towards the limit: at most 63 elements below
    // it are visited.
    zel_fuzz::ForEachElement(root.GetItf(), elementsLooked, [&](ZELLightXmlElementItf* element) {
        CheckAttributesAndSearches(element);
        CheckGeometry(element);
        CheckColours(element);
        CheckCreatingReaders(element, firstImage);
    });
    // Only after the walk, because every later element may still use the kept image as a texture.
    if (firstImage != nullptr) {
        firstImage->Destroy();
    }
    return 0;
}
