// The results, the version, the calling thread's message and zk_free.

#include "ZKCommon.h"
#include "ZKThreadMessage.h"

#include <ZELPlatform/ZELResult.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The header's codes are the table's: every code of the table has its ZK_ value.
constexpr long kHeaderCodes[] = {ZK_S_OK,         ZK_S_FALSE,   ZK_S_ATTRIBUTE_MISSING, ZK_E_FAIL,
                                 ZK_E_INVALIDARG, ZK_E_NOTIMPL, ZK_E_OUTOFMEMORY};
// A constexpr loop, so the static_asserts below can call it during compilation.
constexpr bool InHeader(long code) {
    for (const long known : kHeaderCodes) {
        if (known == code) {
            return true;
        }
    }
    return false;
}
// The cast brings a table value to signed 32 bits before it widens to long; where long has 64
// bits, a value above INT32_MAX would otherwise stay positive and match nothing.
#define ZK_CHECK_CODE(value, name, meaning)                                                        \
    static_assert(InHeader(static_cast<std::int32_t>(value)), #name " has no ZK_ code");
// Expands to one assertion per table row. The count below covers the other direction: 0 +1 +1 ...
// must equal the seven header codes, so adding a code on one side alone stops the build.
ZEL_RESULT_CODES(ZK_CHECK_CODE)
#undef ZK_CHECK_CODE
#define ZK_COUNT_CODE(value, name, meaning) +1
static_assert(sizeof kHeaderCodes / sizeof kHeaderCodes[0] == 0 ZEL_RESULT_CODES(ZK_COUNT_CODE),
              "the header has a code that the table does not");
#undef ZK_COUNT_CODE
// The checks above compare only sets of values, so two swapped codes would pass them; this ties
// the failures to their names.
static_assert(ZK_E_FAIL == E_FAIL && ZK_E_INVALIDARG == E_INVALIDARG &&
                  ZK_E_OUTOFMEMORY == E_OUTOFMEMORY && ZK_E_NOTIMPL == E_NOTIMPL,
              "the header's failures are not the table's");

} // namespace

namespace zk {

// Pieces are copied straight into the thread's buffer from its start, so no piece may be a view of
// that same message.
int Fail(const char* function, int code, std::initializer_list<std::string_view> pieces) noexcept {
    char* const lastError = ThreadMessage(true);
    if (lastError == nullptr) {
        return code; // the code still tells the failure
    }
    std::size_t used = 0;
    const auto append = [&used, lastError](std::string_view piece) {
        // One byte stays reserved for the terminator, so used never exceeds kMessageSize - 1.
        const std::size_t room = kMessageSize - 1 - used;
        std::size_t take = std::min(room, piece.size());
        if (take < piece.size()) {
            // Cut before a continuation byte's lead, so the message stays UTF-8.
            while (take > 0 && (static_cast<unsigned char>(piece[take]) & 0xC0) == 0x80) {
                --take;
            }
        }
        std::memcpy(lastError + used, piece.data(), take);
        used += take;
    };
    append(function);
    append(": ");
    for (const std::string_view piece : pieces) {
        append(piece);
    }
    lastError[used] = '\0';
    return code;
}

bool IsUtf8(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t at = 0; at < size;) {
        const unsigned char lead = bytes[at];
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // least is the smallest value that needs this many bytes; anything below it is an overlong
        // form.
        std::size_t length;
        std::uint32_t least;
        std::uint32_t value;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, least = 0x80, value = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, least = 0x800, value = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, least = 0x10000, value = lead & 0x07u;
        } else {
            return false;
        }
        // Tested before the continuation bytes are read, so a sequence cut off by the end of the
        // text is refused, not read past.
        if (size - at < length) {
            return false;
        }
        for (std::size_t next = 1; next < length; ++next) {
            const unsigned char byte = bytes[at + next];
            if ((byte & 0xC0) != 0x80) {
                return false;
            }
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            value = (value << 6) | (byte & 0x3Fu);
        }
        // Examples refused here: C0 80 (value 0, below 0x80), ED A0 80 (0xD800) and F4 90 80 80
        // (0x110000).
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

// The null test must come first, because making a string_view from text measures its length.
int CheckText(const char* function, const char* text, const char* what) noexcept {
    if (text == nullptr) {
        return Fail(function, ZK_E_INVALIDARG, {what, " is NULL"});
    }
    if (!IsUtf8(text)) {
        return Fail(function, ZK_E_INVALIDARG, {what, " is not valid UTF-8"});
    }
    return ZK_S_OK;
}

int MakeText(const char* function, const char* text, ZELUnicodeString& out) noexcept {
    // The string's constructor gives an empty string when it cannot have its memory.
    out = text;
    // Reads *text, so text must already have passed CheckText. An empty result is a failure only
    // when the source was not empty.
    if (out.IsEmpty() && *text != '\0') {
        return Fail(function, ZK_E_OUTOFMEMORY, {"out of memory"});
    }
    return ZK_S_OK;
}

int HostFailure(const char* function, const std::string& error) noexcept {
    const std::string_view text = error;
    const std::string_view suffix = ": out of memory";
    // substr(2) drops ": ", matching the bare phrase. The longer form must end with the whole
    // suffix: "a.zip: out of memory" counts, "ran out of memory" does not. The size test keeps the
    // subtraction from wrapping.
    const bool ranOut =
        text == suffix.substr(2) ||
        (text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix);
    return Fail(function, ranOut ? ZK_E_OUTOFMEMORY : ZK_E_FAIL, {error});
}

char* CopyOut(const void* data, std::size_t size) noexcept {
    // For this size, size + 1 would wrap to 0.
    if (size == static_cast<std::size_t>(-1)) {
        return nullptr;
    }
    char* copy = static_cast<char*>(std::malloc(size + 1));
    if (copy != nullptr) {
        // Lets data be null when size is 0; the result is then an empty string in its own memory.
        if (size != 0) {
            std::memcpy(copy, data, size);
        }
        copy[size] = '\0';
    }
    return copy;
}

std::string_view Number(unsigned long long value, char (&buffer)[24]) noexcept {
    // The result's error is not examined because it cannot occur: the largest 64-bit value has 20
    // digits and the buffer holds 24. No zero byte is written, so use the returned view, and only
    // while buffer lives.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

} // namespace zk

extern "C" {

const char* zk_version(void) {
    return ZK_VERSION_TEXT;
}

const char* zk_result_name(int code) {
    return ZELResultName(code);
}

const char* zk_result_meaning(int code) {
    return ZELResultMeaning(code);
}

const char* zk_last_error(void) {
    const char* message = zk::ThreadMessage(false);
    // A thread without a message gets "", so callers need no null check.
    return message != nullptr ? message : "";
}

// Pairs with the malloc in CopyOut and zk_archive_read; freeing here uses the library's own C
// runtime, which may differ from the caller's. Null is accepted.
void zk_free(void* memory) {
    std::free(memory);
}

} // extern "C"
