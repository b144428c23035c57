#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayInputStream.h>
#include <ZELPlatform/ZELIXMLInputStream.h>
#include <ZELPlatform/ZELMetaClass.h>
#include <ZELPlatform/ZELResult.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

unsigned char tenBytes[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

// What successive reads of size bytes give, until a read gives nothing.
std::vector<std::string> ReadAll(ZELKelvoByteArrayInputStream& stream, unsigned int size) {
    std::vector<std::string> reads;
    for (;;) {
        unsigned char buffer[16] = {};
        unsigned int count = 99;
        EXPECT_EQ(stream.Read(buffer, size, count), S_OK);
        reads.emplace_back(reinterpret_cast<char*>(buffer), count);
        if (count == 0) {
            return reads;
        }
    }
}

TEST(ZELKelvoByteArrayInputStream, ReadsFrontToBackThenNothing) {
    ZELKelvoByteArrayInputStream stream(tenBytes, sizeof tenBytes);
    EXPECT_EQ(ReadAll(stream, 4), (std::vector<std::string>{"0123", "4567", "89", ""}));
    EXPECT_EQ(ReadAll(stream, 4), (std::vector<std::string>{""}));
}

TEST(ZELKelvoByteArrayInputStream, EmptyOrNullBuffersReadNothing) {
    ZELKelvoByteArrayInputStream empty(tenBytes, 0);
    EXPECT_EQ(ReadAll(empty, 4), (std::vector<std::string>{""}));
    ZELKelvoByteArrayInputStream null(nullptr, 0);
    EXPECT_EQ(ReadAll(null, 4), (std::vector<std::string>{""}));
    // A null buffer with a length must not be read from.
    ZELKelvoByteArrayInputStream nullWithLength(nullptr, 5);
    EXPECT_EQ(ReadAll(nullWithLength, 4), (std::vector<std::string>{""}));
}

TEST(ZELKelvoByteArrayInputStream, NullTargetIsRefused) {
    ZELKelvoByteArrayInputStream stream(tenBytes, sizeof tenBytes);
    unsigned int count = 99;
    EXPECT_EQ(stream.Read(nullptr, 4, count), E_INVALIDARG);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(ReadAll(stream, 16), (std::vector<std::string>{"0123456789", ""}));
}

TEST(ZELKelvoByteArrayInputStream, ResetRestartsOnTheNewBuffer) {
    ZELKelvoByteArrayInputStream stream(tenBytes, sizeof tenBytes);
    ReadAll(stream, 4);
    unsigned char other[] = {'a', 'b', 'c'};
    stream.Reset(other, sizeof other);
    EXPECT_EQ(ReadAll(stream, 2), (std::vector<std::string>{"ab", "c", ""}));
}

TEST(ZELKelvoByteArrayInputStream, CopiesGoOnFromTheSamePositionIndependently) {
    ZELKelvoByteArrayInputStream stream(tenBytes, sizeof tenBytes);
    unsigned char buffer[3];
    unsigned int count = 0;
    stream.Read(buffer, 3, count);
    ZELKelvoByteArrayInputStream copy(stream);
    EXPECT_EQ(ReadAll(copy, 4), (std::vector<std::string>{"3456", "789", ""}));
    EXPECT_EQ(ReadAll(stream, 5), (std::vector<std::string>{"34567", "89", ""}));

    ZELKelvoByteArrayInputStream assigned(nullptr, 0);
    stream.Reset(tenBytes, sizeof tenBytes);
    stream.Read(buffer, 3, count);
    assigned = stream;
    EXPECT_EQ(ReadAll(assigned, 7), (std::vector<std::string>{"3456789", ""}));
    EXPECT_EQ(ReadAll(stream, 7), (std::vector<std::string>{"3456789", ""}));
}

TEST(ZELKelvoByteArrayInputStream, MetaClassAndInterface) {
    ZELKelvoByteArrayInputStream* stream =
        new ZELKelvoByteArrayInputStream(tenBytes, sizeof tenBytes);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(stream->IsA(), "ZELKelvoByteArrayInputStream");
    EXPECT_STREQ(ZELKelvoByteArrayInputStream::ClassName(), "ZELKelvoByteArrayInputStream");
    EXPECT_TRUE(stream->IsAKindOf("ZELKelvoByteArrayInputStream"));
    EXPECT_TRUE(stream->IsAKindOf("ZELBaseUnknown"));
    EXPECT_FALSE(stream->IsAKindOf("ZELKelvoByteArrayOutputStream"));
    EXPECT_EQ(ZELKelvoByteArrayInputStream::CreateItself(), nullptr);
    const ZELMetaClass* meta = ZELKelvoByteArrayInputStream::MetaObject();
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(stream->GetMetaObject(), meta);
    EXPECT_STREQ(meta->GetFrameworkName(), "ZELKelvoBaseServices");
    EXPECT_EQ(meta->GetObjectSize(), sizeof(ZELKelvoByteArrayInputStream));
    EXPECT_EQ(&ZELKelvoByteArrayInputStream::ClassId(), &meta->GetClassId());

    // The interface comes from the tie registered at load, which keeps the stream alive.
    ZELIXMLInputStream_var handle(stream);
    stream->Release();
    ASSERT_NE(handle, nullptr);
    unsigned char buffer[16] = {};
    unsigned int count = 0;
    EXPECT_EQ(handle->Read(buffer, 6, count), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "012345");
    EXPECT_EQ(CreateTIEZELIXMLInputStreamZELKelvoByteArrayInputStream(nullptr, nullptr), nullptr);
}

} // namespace
