/*
 * Checks both directions of material exchange: the generator turns a ZELGraphicMaterial into an
 * XML element, and the translator builds a material from such an element. The basic tests cover
 * colours and coefficients; the texture tests add dimension, function, wrapping and the choice of
 * the texture object. Round trips pass through ThroughXmlText, so the reader works on text that
 * was written out and parsed again. Ownership is tested too: materials end with Release, textures
 * with Destroy, and hold counts show who still keeps a texture.
 */
#include "ZELKelvoAppearanceTestSupport.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELGraphicMaterial.h>
#include <ZELPlatform/ZELPixelImage.h>
#include <ZELPlatform/ZELTexturePixelImage.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

using appearance_test::Attribute;
using appearance_test::AttributeNames;
using appearance_test::ChildrenOf;
using appearance_test::CountedTexture;
using appearance_test::HoldsOf;
using appearance_test::Text;
using appearance_test::ThroughXmlText;
using Gen = ZELKelvoLightGeneratorServices;
using Tr = ZELKelvoLightTranslatorServices;
using Bytes = std::vector<unsigned char>;

namespace {

ZELGraphicMaterial* SampleMaterial() {
    const float ambient[3] = {0.2f, 0.2f, 0.2f};
    const float diffuse[3] = {0.5f, 0.25f, 1.0f};
    const float specular[3] = {1.0f, 0.75f, 0.0f};
    return new ZELGraphicMaterial(ambient, diffuse, specular, 0.25f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f);
}

// Copies width * height * bytes per pixel, so a 2 by 1 RGB image gives 6 bytes; this counts on
// rows without padding. An image without readable pixels gives an empty vector, which compares
// unequal to any non-empty expectation instead of crashing.
Bytes PixelsOf(const ZELPixelImage& image) {
    int width = 0, height = 0;
    image.GetSize(width, height);
    const unsigned char* pixels = image.GetPixelsToRead();
    const auto count = static_cast<std::size_t>(width * height * image.GetbytesPerPixel());
    return pixels != nullptr ? Bytes(pixels, pixels + count) : Bytes();
}

// A material element that carries only a reflectivity, for the texture choice.
ZELLightXmlElement MaterialWithReflectivity(const char* reflectivity) {
    // No colours and no other coefficients are set, so the reader fills those in with its defaults
    // and only the reflectivity steers which texture the material gets.
    ZELLightXmlElement element;
    element.SetName("Material");
    element.AddAttribute(REFLECTIVITY_COEF_S, reflectivity);
    return element;
}

// Compares the attribute names as an ordered list, so a moved, missing or extra attribute fails
// even when every value is right. The type comes first, then the coefficients, with the colours as
// child elements.
TEST(ZELKelvoBasicMaterial, WritesColoursThenCoefficientsInOrder) {
    ZELGraphicMaterial* material = SampleMaterial();
    ASSERT_NE(nullptr, material);
    ZELLightXmlElement element;
    ASSERT_EQ(S_OK, Gen::CreateKelvoBasicMaterialType(material, "Material", element));
    const ZELLightXmlElementItf* node = element.GetItf();
    EXPECT_EQ("Material", Text(node->GetName()));
    EXPECT_EQ(
        (std::vector<std::string>{"xsi:type", "ambientCoef", "diffuseCoef", "specularCoef",
                                  "specularExponent", "transparencyCoef", "reflectivityCoef"}),
        AttributeNames(node));
    EXPECT_EQ("BasicMaterialType", Attribute(node, "xsi:type"));
    EXPECT_EQ("1", Attribute(node, "ambientCoef"));
    EXPECT_EQ("1", Attribute(node, "diffuseCoef"));
    EXPECT_EQ("1", Attribute(node, "specularCoef"));
    EXPECT_EQ("0.25", Attribute(node, "specularExponent"));
    EXPECT_EQ("0.5", Attribute(node, "transparencyCoef"));
    EXPECT_EQ("0", Attribute(node, "reflectivityCoef"));

    const auto colors = ChildrenOf(node);
    ASSERT_EQ(3u, colors.size());
    const char* names[] = {"Ambient", "Diffuse", "Specular"};
    // Each colour has a different green, so two colours swapped under the right names would show.
    // The 0.2 also checks number formatting: the float nearest to 0.2 has to be written as the
    // short text, not with its further digits.
    const char* greens[] = {"0.2", "0.25", "0.75"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(names[i], Text(colors[i]->GetName()));
        EXPECT_EQ((std::vector<std::string>{"xsi:type", "red", "green", "blue"}),
                  AttributeNames(colors[i]));
        EXPECT_EQ(greens[i], Attribute(colors[i], "green"));
    }
    material->Release();

    // With no material the generator must fail before it touches the element, so even the name
    // given in the call is not set.
    ZELLightXmlElement untouched;
    EXPECT_EQ(E_INVALIDARG, Gen::CreateKelvoBasicMaterialType(nullptr, "Material", untouched));
    EXPECT_TRUE(untouched.GetItf()->GetName().IsEmpty());
}

TEST(ZELKelvoBasicMaterial, ReadsBackWhatWasWrittenThroughXml) {
    ZELGraphicMaterial* written = SampleMaterial();
    ASSERT_NE(nullptr, written);
    // The sample's reflectivity of 0 is also what the reader assumes for an absent attribute. With
    // 0.125 a lost attribute shows up, and the value is exact in binary, so the comparison can be
    // exact.
    written->SetCoefficient(ZELReflectivityCoefficient, 0.125f);
    ZELLightXmlElement element;
    ASSERT_EQ(S_OK, Gen::CreateKelvoBasicMaterialType(written, "Material", element));
    const ZELLightXmlElement parsed = ThroughXmlText(element);

    ZELGraphicMaterial* read = nullptr;
    ASSERT_EQ(S_OK, Tr::TranslateKelvoBasicMaterial(parsed.GetItf(), &read));
    ASSERT_NE(nullptr, read);
    for (int type = 0; type < 3; ++type) {
        // The two sets start with different values, 0 and -1, so a GetColor that left its outputs
        // alone would fail the comparison instead of passing by accident.
        float r1 = 0, g1 = 0, b1 = 0, r2 = -1, g2 = -1, b2 = -1;
        written->GetColor(static_cast<ZELColorType>(type), r1, g1, b1);
        read->GetColor(static_cast<ZELColorType>(type), r2, g2, b2);
        EXPECT_EQ(r1, r2);
        EXPECT_EQ(g1, g2);
        EXPECT_EQ(b1, b2);
    }
    for (int type = 0; type < 6; ++type) {
        const auto coefficient = static_cast<ZELCoefficientType>(type);
        EXPECT_EQ(written->GetCoefficient(coefficient), read->GetCoefficient(coefficient));
    }
    EXPECT_TRUE(read->IsAKindOf("ZELGraphicMaterial"));
    written->Release();
    read->Release();
}

// Two ambient colours are given with an unknown colour between them. The later ambient one must
// win, the unknown name must be passed over, and the colours and coefficients not given must take
// their defaults.
TEST(ZELKelvoBasicMaterial, ReadsDefaultsForWhatIsAbsentAndTheLastColourOfAName) {
    ZELLightXmlElement element;
    element.SetName("Material");
    ZELLightXmlElement first, other, second;
    // The children are added while still empty and filled in below. The test therefore relies on
    // the parent seeing changes made to a child after AddChild.
    element.AddChild(first);
    element.AddChild(other);
    element.AddChild(second);
    Gen::CreateKelvoRGBColor(0.5f, 0.5f, 0.5f, AMBIENT_S, first);
    Gen::CreateKelvoRGBColor(1.0f, 1.0f, 1.0f, "Emissive", other);
    Gen::CreateKelvoRGBColor(0.25f, 0.0f, 1.0f, AMBIENT_S, second);

    ZELGraphicMaterial* read = nullptr;
    ASSERT_EQ(S_OK, Tr::TranslateKelvoBasicMaterial(element.GetItf(), &read));
    ASSERT_NE(nullptr, read);
    float red = -1, green = -1, blue = -1;
    read->GetColor(ZELAmbientColor, red, green, blue);
    EXPECT_EQ(0.25f, red);
    EXPECT_EQ(0.0f, green);
    EXPECT_EQ(1.0f, blue);
    for (ZELColorType type : {ZELDiffuseColor, ZELSpecularColor}) {
        read->GetColor(type, red, green, blue);
        // The variables still hold the ambient colour, 0.25 + 0 + 1 = 1.25, when the loop starts,
        // so a sum of 0 shows that GetColor really wrote black for an absent colour.
        EXPECT_EQ(0.0f, red + green + blue);
    }
    EXPECT_EQ(1.0f, read->GetCoefficient(ZELAmbientCoefficient));
    EXPECT_EQ(1.0f, read->GetCoefficient(ZELDiffuseCoefficient));
    EXPECT_EQ(1.0f, read->GetCoefficient(ZELSpecularCoefficient));
    EXPECT_EQ(0.5859f, read->GetCoefficient(ZELSpecularExponent));
    EXPECT_EQ(0.0f, read->GetCoefficient(ZELTransparencyCoefficient));
    EXPECT_EQ(0.0f, read->GetCoefficient(ZELReflectivityCoefficient));
    read->Release();

    // A live material stands in the output beforehand. A failing call must neither replace nor
    // release it, which the comparison and the single Release afterwards depend on.
    ZELGraphicMaterial* untouched = SampleMaterial();
    ZELGraphicMaterial* out = untouched;
    EXPECT_EQ(E_INVALIDARG, Tr::TranslateKelvoBasicMaterial(nullptr, &out));
    EXPECT_EQ(untouched, out);
    EXPECT_EQ(E_INVALIDARG, Tr::TranslateKelvoBasicMaterial(element.GetItf(), nullptr));
    untouched->Release();
}

// Coefficient texts beyond the float range round as IEEE rounding does (a plain cast of such
// a double is undefined).
TEST(ZELKelvoBasicMaterial, CoefficientsBeyondTheFloatRangeRoundToTheNearest) {
    // The last case is the border of rounding: 3.4028235e38 read as a double lies slightly above
    // FLT_MAX, but closer to it than to the next step a float would take, so it must become
    // FLT_MAX and not infinity. The tiny values must become zero and keep their sign.
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char* text;
        float expected;
    } cases[] = {{"1e300", infinity}, {"-1e300", -infinity}, {"inf", infinity},
                 {"1e-300", 0.0f},    {"-1e-300", -0.0f},    {"3.4028235e38", FLT_MAX}};
    for (const auto& c : cases) {
        ZELLightXmlElement element;
        element.SetName("Material");
        element.AddAttribute(AMBIENT_COEF_S, c.text);
        element.AddAttribute(REFLECTIVITY_COEF_S, c.text);
        ZELGraphicMaterial* read = nullptr;
        ASSERT_EQ(S_OK, Tr::TranslateKelvoBasicMaterial(element.GetItf(), &read));
        for (ZELCoefficientType type : {ZELAmbientCoefficient, ZELReflectivityCoefficient}) {
            EXPECT_EQ(c.expected, read->GetCoefficient(type)) << c.text;
            // Zero and minus zero compare equal, so the sign of the -1e-300 case needs a check of
            // its own.
            EXPECT_EQ(std::signbit(c.expected), std::signbit(read->GetCoefficient(type))) << c.text;
        }
        read->Release();
    }
    // NaN has a case of its own because it is unequal to itself, and the EXPECT_EQ of the loop
    // above could not pass for it.
    ZELLightXmlElement element;
    element.SetName("Material");
    element.AddAttribute(DIFFUSE_COEF_S, "nan");
    ZELGraphicMaterial* read = nullptr;
    ASSERT_EQ(S_OK, Tr::TranslateKelvoBasicMaterial(element.GetItf(), &read));
    EXPECT_TRUE(std::isnan(read->GetCoefficient(ZELDiffuseCoefficient)));
    read->Release();
}

// A texture with a width or height of 1 is written as 1D and then has no wrappingModeT, although a
// T wrapping is set on the material. The edge and border variants of clamping both become CLAMP,
// and a function value without a text leaves its attribute out.
TEST(ZELKelvoTextureMaterial, WritesDimensionFunctionAndWrappingByTheTextureShape) {
    const struct {
        int width;
        int height;
        ZELTextureFunction function;
        ZELTextureWrapping wrapS;
        ZELTextureWrapping wrapT;
        const char* dimension;
        const char* functionText; // null: no textureFunction
        const char* wrapSText;
        const char* wrapTText; // null: no wrappingModeT
    } cases[] = {
        {1, 256, ZELTextureDecal, ZELTextureRepeat, ZELTextureRepeat, "1D", "DECAL", "REPEAT",
         nullptr},
        {256, 1, ZELTextureBlend, ZELTextureClamp, ZELTextureRepeat, "1D", "BLEND", "CLAMP",
         nullptr},
        {256, 256, ZELTextureReplace, ZELTextureClampToEdge, ZELTextureRepeat, "2D", "REPLACE",
         "CLAMP", "REPEAT"},
        {2, 2, static_cast<ZELTextureFunction>(4), ZELTextureRepeat, ZELTextureClampToBorder, "2D",
         nullptr, "REPEAT", "CLAMP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dimension);
        const Bytes pixels(static_cast<std::size_t>(c.width * c.height * 3), 7);
        auto* texture =
            new ZELTexturePixelImage(c.width, c.height, ZELPixelFormatRGB, pixels.data());
        ZELGraphicMaterial* material = SampleMaterial();
        material->SetTextureImage(texture);
        // The test drops its own hold once the material has taken one; done before
        // SetTextureImage, this would delete the texture too early. The material's Release at the
        // end of the loop then frees both.
        texture->Destroy();
        material->SetTextureFunction(c.function);
        material->SetTextureWrapping(ZELComposanteS, c.wrapS);
        material->SetTextureWrapping(ZELComposanteT, c.wrapT);

        ZELLightXmlElement element;
        ASSERT_EQ(S_OK, Gen::CreateKelvoTextureMaterialType(material, "Material", "tex1", element));
        const ZELLightXmlElementItf* node = element.GetItf();
        // The optional names are appended in the order the writer must use, since the comparison
        // is by position. It also tells an absent attribute from an empty one, which the value
        // checks below cannot do because both read as an empty text.
        std::vector<std::string> names{"xsi:type",         "ambientCoef",      "diffuseCoef",
                                       "specularCoef",     "specularExponent", "transparencyCoef",
                                       "reflectivityCoef", "texture",          "textureDimension"};
        if (c.functionText != nullptr) {
            names.push_back("textureFunction");
        }
        names.push_back("wrappingModeS");
        if (c.wrapTText != nullptr) {
            names.push_back("wrappingModeT");
        }
        EXPECT_EQ(names, AttributeNames(node));
        EXPECT_EQ("TextureMaterialType", Attribute(node, "xsi:type"));
        EXPECT_EQ("tex1", Attribute(node, "texture"));
        EXPECT_EQ(c.dimension, Attribute(node, "textureDimension"));
        EXPECT_EQ(c.functionText != nullptr ? c.functionText : "",
                  Attribute(node, "textureFunction"));
        EXPECT_EQ(c.wrapSText, Attribute(node, "wrappingModeS"));
        EXPECT_EQ(c.wrapTText != nullptr ? c.wrapTText : "", Attribute(node, "wrappingModeT"));
        EXPECT_EQ(3u, ChildrenOf(node).size());
        material->Release();
    }
}

// The writer notices the missing texture only when it needs the texture's size. On E_FAIL the
// element already holds the type, the texture name, the coefficients and the three colours, so a
// caller must not take it for untouched, unlike after E_INVALIDARG.
TEST(ZELKelvoTextureMaterial, WriterWithoutTextureFailsAfterTheBasicPart) {
    ZELGraphicMaterial* material = SampleMaterial();
    ZELLightXmlElement element;
    EXPECT_EQ(E_FAIL, Gen::CreateKelvoTextureMaterialType(material, "Material", "tex", element));
    EXPECT_EQ("TextureMaterialType", Attribute(element.GetItf(), "xsi:type"));
    EXPECT_EQ("tex", Attribute(element.GetItf(), "texture"));
    EXPECT_EQ("1", Attribute(element.GetItf(), "ambientCoef"));
    EXPECT_FALSE(element.GetItf()->HasAttribute(TEXTURE_DIMENSION_S));
    EXPECT_EQ(3u, ChildrenOf(element.GetItf()).size());
    material->Release();

    ZELLightXmlElement untouched;
    EXPECT_EQ(E_INVALIDARG, Gen::CreateKelvoTextureMaterialType(nullptr, "M", "t", untouched));
    EXPECT_EQ(0, untouched.GetItf()->GetAttributeCount());
}

// The trip loses detail on purpose of the format's texts: both clamp variants are written as CLAMP
// and come back as plain ZELTextureClamp. The expected values therefore stand in separate fields
// and are not compared with the written material.
TEST(ZELKelvoTextureMaterial, ReadsBackFunctionAndWrappingThroughXml) {
    const struct {
        ZELTextureFunction function;
        ZELTextureWrapping wrapS;
        ZELTextureWrapping wrapT;
        ZELTextureFunction readFunction;
        ZELTextureWrapping readS;
        ZELTextureWrapping readT;
    } cases[] = {
        {ZELTextureDecal, ZELTextureClamp, ZELTextureRepeat, ZELTextureDecal, ZELTextureClamp,
         ZELTextureRepeat},
        {ZELTextureReplace, ZELTextureClampToEdge, ZELTextureClampToBorder, ZELTextureReplace,
         ZELTextureClamp, ZELTextureClamp},
        // A function without a text is not written and reads as the default.
        {static_cast<ZELTextureFunction>(4), ZELTextureRepeat, ZELTextureClamp, ZELTextureModulate,
         ZELTextureRepeat, ZELTextureClamp},
    };
    const Bytes pixels(4 * 4 * 3, 9);
    for (const auto& c : cases) {
        auto* texture = new ZELTexturePixelImage(4, 4, ZELPixelFormatRGB, pixels.data());
        ZELGraphicMaterial* written = SampleMaterial();
        written->SetTextureImage(texture);
        written->SetTextureFunction(c.function);
        written->SetTextureWrapping(ZELComposanteS, c.wrapS);
        written->SetTextureWrapping(ZELComposanteT, c.wrapT);
        ZELLightXmlElement element;
        ASSERT_EQ(S_OK, Gen::CreateKelvoTextureMaterialType(written, "M", "t", element));
        const ZELLightXmlElement parsed = ThroughXmlText(element);

        ZELGraphicMaterial* read = nullptr;
        // The sample's reflectivity is 0, so the reader keeps this very texture object and adds a
        // hold, which the pointer comparison and the count of 3 rely on.
        ASSERT_EQ(S_OK, Tr::TranslateKelvoTextureMaterial(parsed.GetItf(), texture, &read));
        ASSERT_NE(nullptr, read);
        EXPECT_EQ(c.readFunction, read->GetTextureFunction());
        EXPECT_EQ(c.readS, read->GetTextureWrapping(ZELComposanteS));
        EXPECT_EQ(c.readT, read->GetTextureWrapping(ZELComposanteT));
        EXPECT_EQ(0.25f, read->GetCoefficient(ZELSpecularExponent));
        EXPECT_EQ(texture, read->GetTextureImage());
        EXPECT_EQ(3, HoldsOf(texture)); // ours, the written material's, the read one's
        written->Release();
        read->Release();
        EXPECT_EQ(1, HoldsOf(texture));
        texture->Destroy();
    }
}

// Texts are matched exactly: the lower-case decal and the unknown MIRROR are ignored, leaving
// modulate and repeat, and the read still succeeds. The valid CLAMP beside them is still applied,
// to the T direction.
TEST(ZELKelvoTextureMaterial, ReadsOtherTextsAsNothingSet) {
    ZELLightXmlElement element = MaterialWithReflectivity("0");
    element.AddAttribute(TEXTURE_FUNCTION_S, "decal");
    element.AddAttribute(WRAPPING_MODE_S_S, "MIRROR");
    element.AddAttribute(WRAPPING_MODE_W_S, "CLAMP");
    const unsigned char pixel[3] = {1, 2, 3};
    ZELPixelImage image(1, 1, ZELPixelFormatRGB, pixel);
    ZELGraphicMaterial* read = nullptr;
    ASSERT_EQ(S_OK, Tr::TranslateKelvoTextureMaterial(element.GetItf(), &image, &read));
    EXPECT_EQ(ZELTextureModulate, read->GetTextureFunction());
    EXPECT_EQ(ZELTextureRepeat, read->GetTextureWrapping(ZELComposanteS));
    EXPECT_EQ(ZELTextureClamp, read->GetTextureWrapping(ZELComposanteT));
    read->Release();
}

// The texture choice of the reader, with the holds it leaves: a shared caller's texture gains
// exactly the material's hold; a new texture has only the material's hold.
TEST(ZELKelvoTextureMaterial, ChoosesSharedCopiedOrAlphaTextureAndBalancesHolds) {
    // Indexed by the format value, so the rows must stay in the order of the enumerators: L, LA,
    // RGB, RGBA. Each row holds two pixels of 1, 2, 3 or 4 bytes.
    const Bytes sourceOf[4] = {
        {10, 40}, {10, 11, 40, 41}, {10, 20, 30, 40, 50, 60}, {10, 20, 30, 31, 40, 50, 60, 61}};
    const struct {
        const char* name;
        bool callerTexture; // else a plain ZELPixelImage
        ZELPixelImageFormat format;
        // The expected alpha is the low byte of 255 times this, cut to an integer. So 0.5 gives
        // 127.5 and 127; -0.5 gives -127, whose low byte is 129; 1.004 gives 256, whose low byte
        // is 0. Where that byte is 0, or the value is NaN, no alpha is added.
        const char* reflectivity;
        // True when the material must keep the caller's own object; false when it must hold a
        // newly made texture, even if the pixels are the same.
        bool shared;
        ZELPixelImageFormat textureFormat;
        Bytes texturePixels; // empty: the source's pixels
    } cases[] = {
        {"reflectivity 0 shares a texture",
         true,
         ZELPixelFormatRGB,
         "0",
         true,
         ZELPixelFormatRGB,
         {}},
        {"reflectivity 0 copies a plain image",
         false,
         ZELPixelFormatRGB,
         "0",
         false,
         ZELPixelFormatRGB,
         {}},
        {"reflectivity 1 adds alpha 255 to RGB",
         true,
         ZELPixelFormatRGB,
         "1",
         false,
         ZELPixelFormatRGBA,
         {10, 20, 30, 255, 40, 50, 60, 255}},
        {"alpha is added to a plain RGB image",
         false,
         ZELPixelFormatRGB,
         "1",
         false,
         ZELPixelFormatRGBA,
         {10, 20, 30, 255, 40, 50, 60, 255}},
        {"an LA texture keeps its alpha", true, ZELPixelFormatLA, "1", true, ZELPixelFormatLA, {}},
        {"an RGBA texture keeps its alpha",
         true,
         ZELPixelFormatRGBA,
         "1",
         true,
         ZELPixelFormatRGBA,
         {}},
        {"a plain RGBA image is copied",
         false,
         ZELPixelFormatRGBA,
         "1",
         false,
         ZELPixelFormatRGBA,
         {}},
        {"above 1 the alpha byte is 0",
         true,
         ZELPixelFormatRGB,
         "1.004",
         true,
         ZELPixelFormatRGB,
         {}},
        {"an L image becomes LA",
         false,
         ZELPixelFormatL,
         "0.5",
         false,
         ZELPixelFormatLA,
         {10, 127, 40, 127}},
        {"NaN gives no alpha", true, ZELPixelFormatRGB, "nan", true, ZELPixelFormatRGB, {}},
        {"a negative product keeps its low byte",
         false,
         ZELPixelFormatRGB,
         "-0.5",
         false,
         ZELPixelFormatRGBA,
         {10, 20, 30, 129, 40, 50, 60, 129}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& source = sourceOf[c.format];
        ZELPixelImage plain(2, 1, c.format, source.data());
        // Made with new because its last Destroy deletes it. The plain image lives on the stack
        // instead, and the reader must copy it, since a material could outlive it.
        CountedTexture* counted =
            c.callerTexture ? new CountedTexture(2, 1, c.format, source.data()) : nullptr;
        ZELPixelImage* image = c.callerTexture ? static_cast<ZELPixelImage*>(counted) : &plain;
        const ZELLightXmlElement element = MaterialWithReflectivity(c.reflectivity);

        ZELGraphicMaterial* material = nullptr;
        ASSERT_EQ(S_OK, Tr::TranslateKelvoTextureMaterial(element.GetItf(), image, &material));
        ASSERT_NE(nullptr, material);
        ZELTexturePixelImage* texture = material->GetTextureImage();
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.shared, texture == image);
        // A shared texture has the test's hold and the material's; a new one has the material's
        // alone, so a count of 2 there would be a leak by the reader.
        EXPECT_EQ(c.shared ? 2 : 1, HoldsOf(texture));
        if (counted != nullptr && !c.shared) {
            EXPECT_EQ(1, HoldsOf(counted));
        }
        EXPECT_EQ(c.textureFormat, texture->GetFormat());
        int width = 0, height = 0;
        texture->GetSize(width, height);
        EXPECT_EQ(2, width);
        EXPECT_EQ(1, height);
        EXPECT_EQ(c.texturePixels.empty() ? source : c.texturePixels, PixelsOf(*texture));

        // The texture may belong to the material alone, so everything about it is checked before
        // this point. Afterwards the caller's texture must be alive with one hold, and its Destroy
        // must return 0 and bring the live count back to 0 for the next case.
        material->Release();
        if (counted != nullptr) {
            EXPECT_EQ(1, CountedTexture::Live());
            EXPECT_EQ(1, HoldsOf(counted));
            EXPECT_EQ(0, counted->Destroy());
        }
        EXPECT_EQ(0, CountedTexture::Live());
    }
}

TEST(ZELKelvoTextureMaterial, RefusesBadArgumentsAndUnreadableImagesBeforeMakingAnything) {
    // A host image whose pixels are not the size of its format.
    class LyingImage : public ZELPixelImage {
    public:
        using ZELPixelImage::ZELPixelImage;
        // The image says RGB, which takes 3 bytes per pixel, but reports 5. The reader must notice
        // the contradiction and return E_INVALIDARG instead of walking the pixels by either
        // number.
        int GetbytesPerPixel() const override { return 5; }
        int GetBitsPerPixel() const override { return 40; }
    };
    const unsigned char pixel[3] = {1, 2, 3};
    LyingImage lying(1, 1, ZELPixelFormatRGB, pixel);
    ZELPixelImage good(1, 1, ZELPixelFormatRGB, pixel);
    const ZELLightXmlElement element = MaterialWithReflectivity("1");

    ZELGraphicMaterial* sentinel = SampleMaterial();
    ZELGraphicMaterial* out = sentinel;
    EXPECT_EQ(E_INVALIDARG, Tr::TranslateKelvoTextureMaterial(element.GetItf(), &lying, &out));
    EXPECT_EQ(sentinel, out);
    EXPECT_EQ(E_INVALIDARG, Tr::TranslateKelvoTextureMaterial(nullptr, &good, &out));
    EXPECT_EQ(E_INVALIDARG, Tr::TranslateKelvoTextureMaterial(element.GetItf(), nullptr, &out));
    EXPECT_EQ(E_INVALIDARG, Tr::TranslateKelvoTextureMaterial(element.GetItf(), &good, nullptr));
    EXPECT_EQ(sentinel, out);
    sentinel->Release();
}

} // namespace
