// PNG files of pixels, as kelvo image and the Python module's save_png write them.

#include "KelvoPng.h"

#include "ZELScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(KelvoWritePng, WritesEachChannelCountAndSaysWhyItCannot) {
    ScratchFolder scratch;
    // Sixteen bytes are enough for four channels; fewer channels use only the first 4, 8 or 12.
    const unsigned char pixels[2 * 2 * 4] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int channels = 1; channels <= 4; ++channels) {
        SCOPED_TRACE(channels);
        const std::string path = scratch.Path("image" + std::to_string(channels) + ".png");
        std::string error;
        // Starting from -1 shows that success sets the value to 0.
        int systemError = -1;
        ASSERT_TRUE(KelvoWritePng(path, 2, 2, channels, pixels, error, &systemError)) << error;
        EXPECT_EQ(systemError, 0);
        std::ifstream in(path, std::ios::binary);
        // Braces are needed: with parentheses this line would declare a function.
        const std::string bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
        EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
        // The colour type byte of the header: grey, grey and alpha, RGB, RGBA.
        const char colourTypes[] = {0, 4, 2, 6};
        // The colour type is at offset 25, after the signature (8), chunk length and type (8),
        // width and height (8) and bit depth (1).
        ASSERT_GT(bytes.size(), 25u);
        EXPECT_EQ(bytes[25], colourTypes[channels - 1]);
    }
    std::string error;
    int systemError = -1;
    // Five channels, a zero width and null pixels are each refused; the last two calls also leave
    // out the optional system error.
    EXPECT_FALSE(KelvoWritePng(scratch.Path("x.png"), 2, 2, 5, pixels, error, &systemError));
    EXPECT_EQ(error, "the image has no pixels to write");
    EXPECT_FALSE(KelvoWritePng(scratch.Path("x.png"), 0, 2, 3, pixels, error));
    EXPECT_FALSE(KelvoWritePng(scratch.Path("x.png"), 2, 2, 3, nullptr, error));
    // The arguments are good here, so the failure comes from the missing folder and has a system
    // error.
    EXPECT_FALSE(
        KelvoWritePng(scratch.Path("no/such/folder/x.png"), 2, 2, 3, pixels, error, &systemError));
    EXPECT_EQ(systemError, ENOENT) << error;
    EXPECT_NE(error.find("x.png: "), std::string::npos) << error;
}

} // namespace
