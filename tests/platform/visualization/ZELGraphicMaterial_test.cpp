/*
 * Checks a material's colours, coefficients, defaults and type names, and the hold it keeps on its
 * texture. Materials and textures are counted objects made with new: a material goes at its last
 * Release, a texture at its last Destroy. The texture test follows the count through setting,
 * replacing and releasing, so both sides' holds must balance.
 */
#include <ZELPlatform/ZELGraphicMaterial.h>
#include <ZELPlatform/ZELTexturePixelImage.h>

#include <gtest/gtest.h>

namespace {

TEST(ZELGraphicMaterial, KeepsColoursAndCoefficientsInConstructorOrder) {
    const float ambient[3] = {0.1f, 0.2f, 0.3f};
    const float specular[3] = {0.7f, 0.8f, 0.9f};
    ZELGraphicMaterial* material =
        new ZELGraphicMaterial(ambient, nullptr, specular, 4.0f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f);
    // The nine arguments carry distinct coefficients, so two stored in swapped places would be
    // caught.
    ASSERT_NE(nullptr, material);
    float red = -1, green = -1, blue = -1;
    EXPECT_EQ(S_OK, material->GetColor(ZELAmbientColor, red, green, blue));
    EXPECT_EQ(0.3f, blue);
    EXPECT_EQ(S_OK, material->GetColor(ZELDiffuseColor, red, green, blue));
    // A null colour pointer gives black. The variables still hold the ambient colour here, so the
    // zero sum also proves that they were written.
    EXPECT_EQ(0.0f, red + green + blue);
    EXPECT_EQ(S_OK, material->GetColor(ZELSpecularColor, red, green, blue));
    EXPECT_EQ(0.7f, red);
    EXPECT_EQ(4.0f, material->GetCoefficient(ZELSpecularExponent));
    EXPECT_EQ(0.5f, material->GetCoefficient(ZELAmbientCoefficient));
    EXPECT_EQ(0.6f, material->GetCoefficient(ZELDiffuseCoefficient));
    EXPECT_EQ(0.7f, material->GetCoefficient(ZELSpecularCoefficient));
    EXPECT_EQ(0.8f, material->GetCoefficient(ZELTransparencyCoefficient));
    EXPECT_EQ(0.9f, material->GetCoefficient(ZELReflectivityCoefficient));

    // Enumerator values outside the range are refused, and red keeps the 0.7 of the specular read.
    EXPECT_EQ(E_INVALIDARG, material->GetColor(static_cast<ZELColorType>(3), red, green, blue));
    EXPECT_EQ(0.7f, red);
    EXPECT_EQ(E_INVALIDARG, material->SetCoefficient(static_cast<ZELCoefficientType>(6), 1.0f));
    EXPECT_EQ(0.0f, material->GetCoefficient(static_cast<ZELCoefficientType>(-1)));
    EXPECT_EQ(E_INVALIDARG,
              material->SetTextureWrapping(static_cast<ZELComposanteName>(2), ZELTextureClamp));

    EXPECT_STREQ("ZELGraphicMaterial", material->IsA());
    EXPECT_TRUE(material->IsAKindOf("ZELGraphicMaterial"));
    EXPECT_TRUE(material->IsAKindOf("ZELBaseUnknown"));
    EXPECT_EQ(0u, material->Release());
}

TEST(ZELGraphicMaterial, DefaultsAreThoseOfAMaterialWithoutSettings) {
    ZELGraphicMaterial* material = new ZELGraphicMaterial;
    EXPECT_EQ(1.0f, material->GetCoefficient(ZELAmbientCoefficient));
    EXPECT_EQ(0.5859f, material->GetCoefficient(ZELSpecularExponent));
    EXPECT_EQ(0.0f, material->GetCoefficient(ZELReflectivityCoefficient));
    EXPECT_EQ(nullptr, material->GetTextureImage());
    EXPECT_EQ(ZELTextureModulate, material->GetTextureFunction());
    EXPECT_EQ(ZELTextureRepeat, material->GetTextureWrapping(ZELComposanteT));
    material->Release();
}

TEST(ZELGraphicMaterial, HoldsItsTextureOnceAndGivesItUp) {
    const unsigned char pixel[3] = {1, 2, 3};
    auto* first = new ZELTexturePixelImage(1, 1, ZELPixelFormatRGB, pixel);
    auto* second = new ZELTexturePixelImage(1, 1, ZELPixelFormatRGB, pixel);
    // Reads the count without changing it: AddReference returns the new count, so one less is the
    // count before, and Destroy takes the probe's own hold back. With two holds it sees 3, returns
    // 2 and leaves 2.
    auto holds = [](ZELTexturePixelImage* texture) {
        const int count = texture->AddReference() - 1;
        texture->Destroy();
        return count;
    };
    ZELGraphicMaterial* material = new ZELGraphicMaterial;
    material->SetTextureImage(first);
    // One hold belongs to the creator and one to the material.
    EXPECT_EQ(2, holds(first));
    material->SetTextureImage(first); // setting the same image again keeps one hold
    EXPECT_EQ(2, holds(first));
    material->SetTextureImage(second);
    EXPECT_EQ(1, holds(first));
    EXPECT_EQ(2, holds(second));
    EXPECT_EQ(second, material->GetTextureImage());
    // Releasing the material must drop its hold on the second texture, which leaves the creator's.
    material->Release();
    EXPECT_EQ(1, holds(second));
    EXPECT_EQ(0, first->Destroy());
    EXPECT_EQ(0, second->Destroy());
}

} // namespace
