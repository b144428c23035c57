#include <ZELPlatform/ZEL3DLightSourceRep.h>

#include <gtest/gtest.h>

namespace {

TEST(LightSourceRep, ANewLightBelongsToItsCreatorUntilTheLastRelease) {
    ZEL3DLightSourceRep* light = new (nullptr, nullptr, 0) ZEL3DLightSourceRep;
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->AddRef(), 2u);
    EXPECT_EQ(light->Release(), 1u);
    EXPECT_EQ(light->Release(), 0u); // gone: a leak or a double release shows under ASan
}

} // namespace
