#include "xml/ZELLightXmlParse.h"

#include <ZELPlatform/ZELResult.h>

#include "xml/ZELLightXmlArena.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace ZELLightXmlParse {

namespace {

using ZELLightXmlScan::kBufferPadding;

// The largest text the reader takes (4 GiB, less where memory is smaller): offsets into it
// fit 32 bits.
constexpr std::size_t kLargestText = static_cast<std::size_t>(
    std::min<std::uint64_t>(std::uint64_t{1} << 32, static_cast<std::size_t>(-1) / 2));
constexpr std::size_t kFirstReadSize = 64 * 1024;
// The largest text that shares its allocation with the arena of its tree.
constexpr std::size_t kSharedTextLimit = 32 * 1024;

} // namespace

void SetResult(ZELLightXmlParseResult* result, ZELLightXmlParseResult::Status status,
               const char* description) noexcept {
    if (result != nullptr) {
        result->status = status;
        result->line = 0;
        result->column = 0;
        std::snprintf(result->description, sizeof result->description, "%s", description);
    }
}

long CodeOf(ZELLightXmlParseResult::Status status) noexcept {
    switch (status) {
    case ZELLightXmlParseResult::Ok:
        return S_OK;
    case ZELLightXmlParseResult::OutOfMemory:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}

char* Gather(ZELLightXmlInputStream& stream, std::size_t* size,
             ZELLightXmlParseResult& result) noexcept {
    if (stream.Open() != 1) {
        SetResult(&result, ZELLightXmlParseResult::StreamFailed, "the stream cannot be opened");
        return nullptr;
    }
    // The chunks go straight into one growing buffer, which the tree then keeps.
    std::size_t capacity = kFirstReadSize;
    std::size_t used = 0;
    char* buffer = ZELLightXmlTextBuffer::Allocate(capacity + kBufferPadding);
    const auto fail = [&](ZELLightXmlParseResult::Status status, const char* description) {
        ZELLightXmlTextBuffer::Free(buffer);
        stream.Close();
        SetResult(&result, status, description);
        return nullptr;
    };
    if (buffer == nullptr) {
        return fail(ZELLightXmlParseResult::OutOfMemory, "out of memory");
    }
    for (;;) {
        if (used == capacity) {
            if (capacity == kLargestText) {
                char probe;
                if (stream.Read(&probe, 1) == 0) {
                    break;
                }
                return fail(ZELLightXmlParseResult::TooLarge, "the text is larger than 4 GiB");
            }
            capacity = capacity > kLargestText / 2 ? kLargestText : capacity * 2;
            char* grown = ZELLightXmlTextBuffer::Resize(buffer, capacity + kBufferPadding);
            if (grown == nullptr) {
                return fail(ZELLightXmlParseResult::OutOfMemory, "out of memory");
            }
            buffer = grown;
        }
        const std::size_t room = std::min<std::size_t>(capacity - used, UINT_MAX);
        const unsigned int got = stream.Read(buffer + used, static_cast<unsigned int>(room));
        if (got == 0) {
            break;
        }
        used += std::min<std::size_t>(got, room); // a stream that claims more gets no more
    }
    if (stream.Close() != 1) {
        ZELLightXmlTextBuffer::Free(buffer);
        SetResult(&result, ZELLightXmlParseResult::StreamFailed, "the stream failed");
        return nullptr;
    }
    *size = used;
    return buffer;
}

char* BufferFor(const char* text, std::size_t byteCount, ZELLightXmlParseResult& result) noexcept {
    if (text == nullptr && byteCount != 0) {
        SetResult(&result, ZELLightXmlParseResult::StreamFailed, "no text");
        return nullptr;
    }
    if (byteCount > kLargestText) {
        SetResult(&result, ZELLightXmlParseResult::TooLarge, "the text is larger than 4 GiB");
        return nullptr;
    }
    // A small text shares its allocation with the tree's arena. A larger one does not: C
    // allocators map allocations from about 128 KiB on afresh, and the arena's first block would
    // then be faulted in page by page for every document.
    const std::size_t room =
        byteCount <= kSharedTextLimit
            ? ZELLightXmlArena::RoomFor(ZELLightXmlArena::FirstBlockForText(byteCount))
            : 0;
    char* buffer = ZELLightXmlTextBuffer::Allocate(byteCount + kBufferPadding, room);
    if (buffer == nullptr) {
        SetResult(&result, ZELLightXmlParseResult::OutOfMemory, "out of memory");
        return nullptr;
    }
    return buffer;
}

bool HasDuplicateNamesSorted(std::size_t count, const char** names,
                             const char** duplicate) noexcept {
    const char** sorted = names;
    std::sort(sorted, sorted + count, [](const char* a, const char* b) {
        const int order = std::strcmp(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    for (std::size_t i = 1; i < count && *duplicate == nullptr; ++i) {
        if (std::strcmp(sorted[i - 1], sorted[i]) == 0) {
            *duplicate = sorted[i];
        }
    }
    return *duplicate != nullptr;
}

} // namespace ZELLightXmlParse
