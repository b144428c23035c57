#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayInputStream.h>
#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayOutputStream.h>
#include <ZELPlatform/ZELIXMLPPOutputSource.h>
#include <ZELPlatform/ZELMetaClass.h>
#include <ZELPlatform/ZELResult.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// A block that copying would free twice: the stream refuses to be copied.
static_assert(!std::is_copy_constructible_v<ZELKelvoByteArrayOutputStream>);
static_assert(!std::is_copy_assignable_v<ZELKelvoByteArrayOutputStream>);

std::vector<unsigned char> Pattern(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>('a' + i % 26);
    }
    return bytes;
}

struct GrowthCase {
    unsigned int capacity;
    std::vector<unsigned int> writes;
    unsigned int expectedCapacity;
};

TEST(ZELKelvoByteArrayOutputStream, GrowsByDoublingAndKeepsRoomForTheZero) {
    const GrowthCase cases[] = {
        {1024, {1023}, 1024},           // exactly room for the trailing zero
        {1024, {1024}, 2048},           // filling the block doubles it
        {1024, {1000, 24}, 2048},       //
        {1024, {1000, 24, 2000}, 4096}, // 1024 + 2000 is not below 2048
        {1024, {5000}, 8192},           // one write, three doublings
        {0, {0}, 1},                    // capacity 0 is taken as 1
        {0, {1}, 2},                    //
        {1, {5, 0, 3}, 16},             //
    };
    for (const GrowthCase& growth : cases) {
        ZELKelvoByteArrayOutputStream stream(growth.capacity);
        std::string expected;
        for (unsigned int length : growth.writes) {
            std::vector<unsigned char> bytes = Pattern(length);
            ASSERT_EQ(stream.Write(bytes.data(), length), S_OK);
            expected.append(bytes.begin(), bytes.end());
            ASSERT_EQ(stream.GetLength(), expected.size());
            EXPECT_EQ(stream.GetBuffer()[stream.GetLength()], 0) << "no trailing zero";
        }
        EXPECT_EQ(stream.GetCapacity(), growth.expectedCapacity) << growth.capacity;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.GetBuffer()), stream.GetLength()),
                  expected);
        // The new halves are cleared: everything after the content is zero.
        for (unsigned int i = stream.GetLength(); i < stream.GetCapacity(); ++i) {
            ASSERT_EQ(stream.GetBuffer()[i], 0) << i;
        }
    }
}

TEST(ZELKelvoByteArrayOutputStream, EmptyWriteStoresTheZeroAtThePosition) {
    ZELKelvoByteArrayOutputStream stream;
    unsigned char abc[] = {'a', 'b', 'c'};
    ASSERT_EQ(stream.Write(abc, 3), S_OK);
    stream.GetBuffer()[3] = 'x';
    EXPECT_EQ(stream.Write(abc, 0), S_OK);
    EXPECT_EQ(stream.Write(nullptr, 0), S_OK);
    EXPECT_EQ(stream.GetLength(), 3u);
    EXPECT_EQ(stream.GetBuffer()[3], 0);
}

TEST(ZELKelvoByteArrayOutputStream, ResetClearsTheBlockAndKeepsIt) {
    ZELKelvoByteArrayOutputStream stream;
    std::vector<unsigned char> bytes = Pattern(1500);
    ASSERT_EQ(stream.Write(bytes.data(), 1500), S_OK);
    const unsigned char* block = stream.GetBuffer();
    stream.Reset();
    EXPECT_EQ(stream.GetLength(), 0u);
    EXPECT_EQ(stream.GetCapacity(), 2048u);
    for (unsigned int i = 0; i < stream.GetCapacity(); ++i) {
        ASSERT_EQ(stream.GetBuffer()[i], 0) << i;
    }
    ASSERT_EQ(stream.Write(bytes.data(), 5), S_OK);
    EXPECT_EQ(stream.GetLength(), 5u);
    EXPECT_EQ(stream.GetBuffer(), block);
}

TEST(ZELKelvoByteArrayOutputStream, WritesThatCannotFitAppendNothing) {
    ZELKelvoByteArrayOutputStream stream(16);
    unsigned char bytes[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    ASSERT_EQ(stream.Write(bytes, 10), S_OK);
    // Neither write is read from: the size check comes first.
    EXPECT_EQ(stream.Write(bytes, UINT32_MAX - 9), E_FAIL);  // position + length passes 32 bits
    EXPECT_EQ(stream.Write(bytes, UINT32_MAX - 10), E_FAIL); // no capacity can double to it
    EXPECT_EQ(stream.Write(bytes, 0x80000000u), E_FAIL);
    EXPECT_EQ(stream.Write(nullptr, 4), E_INVALIDARG);
    EXPECT_EQ(stream.GetLength(), 10u);
    EXPECT_EQ(stream.GetCapacity(), 16u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(stream.GetBuffer())), "0123456789");
}

TEST(ZELKelvoByteArrayOutputStream, MetaClassAndInterface) {
    ZELKelvoByteArrayOutputStream* stream = new ZELKelvoByteArrayOutputStream;
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(stream->IsA(), "ZELKelvoByteArrayOutputStream");
    EXPECT_TRUE(stream->IsAKindOf("ZELKelvoByteArrayOutputStream"));
    EXPECT_FALSE(stream->IsAKindOf("ZELKelvoByteArrayInputStream"));
    EXPECT_EQ(ZELKelvoByteArrayOutputStream::CreateItself(), nullptr);
    const ZELMetaClass* meta = ZELKelvoByteArrayOutputStream::MetaObject();
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(meta->GetFrameworkName(), "ZELKelvoBaseServices");
    EXPECT_NE(meta->GetClassId(), ZELKelvoByteArrayInputStream::ClassId());

    ZELIXMLPPOutputSource_var handle(stream);
    ASSERT_NE(handle, nullptr);
    unsigned char bytes[] = {'x', 'y'};
    EXPECT_EQ(handle->Write(bytes, 2), S_OK);
    EXPECT_EQ(stream->GetLength(), 2u);
    stream->Release();
    EXPECT_EQ(handle->Write(bytes, 2), S_OK); // the tie still holds the stream
    // A tie of one stream kind refuses the other kind of stream.
    ZELKelvoByteArrayInputStream* input = new ZELKelvoByteArrayInputStream(bytes, 2);
    EXPECT_EQ(CreateTIEZELIXMLPPOutputSourceZELKelvoByteArrayOutputStream(input, input), nullptr);
    EXPECT_EQ(ZELIXMLPPOutputSource_var(input), nullptr);
    input->Release();
}

} // namespace
