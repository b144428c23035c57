#ifndef ZELFuzzSupport_h
#define ZELFuzzSupport_h

// What the fuzz targets share: the check that aborts on a violated property, a reader of the
// fuzzer's bytes, an input stream that hands its bytes out in chunks of chosen sizes, the XML
// text of a tree, a comparison of two trees and a walk over every element. Walks and
// comparisons use their own stacks, so that a tree of any depth is handled.

#include <ZELPlatform/ZELLightXmlElementItf.h>
#include <ZELPlatform/ZELLightXmlInputStream.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Aborts with the place and the text of the property when it does not hold.
#define ZEL_FUZZ_CHECK(condition)                                                                  \
    ((condition) ? static_cast<void>(0) : zel_fuzz::Violation(#condition, __FILE__, __LINE__))

namespace zel_fuzz {

[[noreturn]] inline void Violation(const char* property, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, property);
    std::abort();
}

// Takes the fuzzer's bytes from the front: single bytes for choices, the rest as the payload.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) noexcept : data_(data), size_(size) {}

    // The next byte, or 0 when none is left.
    std::uint8_t TakeByte() noexcept {
        if (size_ == 0) {
            return 0;
        }
        --size_;
        return *data_++;
    }
    // Up to count bytes from the front.
    std::vector<std::uint8_t> TakeBytes(std::size_t count) {
        const std::size_t taken = count < size_ ? count : size_;
        std::vector<std::uint8_t> bytes(data_, data_ + taken);
        data_ += taken;
        size_ -= taken;
        return bytes;
    }
    const char* RestText() const noexcept { return reinterpret_cast<const char*>(data_); }
    std::size_t RestSize() const noexcept { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The bytes up to the first zero byte, followed by a zero: what an operation taking a
// zero-terminated string sees of the input.
inline std::string ZeroTerminated(const char* data, std::size_t size) {
    const void* zero = std::memchr(data, 0, size);
    const std::size_t length =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - data) : size;
    return std::string(data, length);
}

// An input stream over borrowed bytes whose Read returns chunks of the listed sizes in turn
// (each at most what the reader asked for); it counts its calls so that a reader that opens it
// twice or never closes it shows.
class ChunkedInputStream : public ZELLightXmlInputStream {
public:
    ChunkedInputStream(const char* data, std::size_t size, std::vector<unsigned int> chunks)
        : data_(data), size_(size), chunks_(std::move(chunks)) {
        if (chunks_.empty()) {
            chunks_.push_back(4096);
        }
    }

    int Open() override {
        ++opens_;
        position_ = 0;
        return 1;
    }
    unsigned int Read(char* buffer, unsigned int size) override {
        ZEL_FUZZ_CHECK(opens_ == 1 && closes_ == 0);
        ZEL_FUZZ_CHECK(buffer != nullptr);
        std::size_t chunk = chunks_[next_++ % chunks_.size()];
        chunk = chunk < size ? chunk : size;
        chunk = chunk < size_ - position_ ? chunk : size_ - position_;
        std::memcpy(buffer, data_ + position_, chunk);
        position_ += chunk;
        return static_cast<unsigned int>(chunk);
    }
    int Close() override {
        ++closes_;
        return 1;
    }

    int Opens() const noexcept { return opens_; }
    int Closes() const noexcept { return closes_; }

private:
    const char* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::vector<unsigned int> chunks_;
    std::size_t next_ = 0;
    int opens_ = 0;
    int closes_ = 0;
};

// The chunk sizes that a byte stands for: mostly small (1 to 128 bytes, to cut every token
// somewhere), sometimes large (up to 8 KiB).
inline unsigned int ChunkSizeOf(std::uint8_t byte) noexcept {
    return byte < 128 ? byte + 1u : (byte - 127u) * 64u;
}

// The XML text of the tree below root, written with the given indent; result receives the
// writer's code.
inline std::string WriteTree(const ZELLightXmlElementItf* root, int indent, long* result) {
    ZELLightXmlMemoryOutputStream stream;
    *result = ZELLightXmlWriter::Write(root, stream, indent);
    return std::string(stream.GetBuffer(), stream.GetLength());
}

inline bool SameStrings(const ZELUnicodeString& a, const ZELUnicodeString& b) {
    return a.GetLengthInByte() == b.GetLengthInByte() &&
           std::memcmp(a.ConvertToChar(), b.ConvertToChar(),
                       static_cast<std::size_t>(a.GetLengthInByte())) == 0;
}

// True when both trees have the same names, values and attributes (in order) and the same
// children, all the way down.
inline bool SameTree(const ZELLightXmlElementItf* a, const ZELLightXmlElementItf* b) {
    std::vector<std::pair<const ZELLightXmlElementItf*, const ZELLightXmlElementItf*>> pending;
    pending.emplace_back(a, b);
    while (!pending.empty()) {
        const auto [left, right] = pending.back();
        pending.pop_back();
        if (left == nullptr || right == nullptr) {
            return left == right;
        }
        if (!SameStrings(left->GetName(), right->GetName()) ||
            !SameStrings(left->GetValue(), right->GetValue()) ||
            left->GetAttributeCount() != right->GetAttributeCount() ||
            left->GetChildCount() != right->GetChildCount()) {
            return false;
        }
        for (int i = 0; i < left->GetAttributeCount(); ++i) {
            if (!SameStrings(left->GetAttributeName(i), right->GetAttributeName(i)) ||
                !SameStrings(left->GetAttributeValue(i), right->GetAttributeValue(i))) {
                return false;
            }
        }
        ZELXmlPosition leftPosition = left->GetFirstChildPosition();
        ZELXmlPosition rightPosition = right->GetFirstChildPosition();
        while (leftPosition != 0 && rightPosition != 0) {
            pending.emplace_back(left->GetNextChild(leftPosition),
                                 right->GetNextChild(rightPosition));
        }
        if (leftPosition != rightPosition) {
            return false;
        }
    }
    return true;
}

// Calls visit on root and the elements below it, in document order, at most limit of them.
template <typename Visit>
void ForEachElement(ZELLightXmlElementItf* root, std::size_t limit, Visit visit) {
    std::vector<std::pair<ZELLightXmlElementItf*, ZELXmlPosition>> path;
    std::size_t visited = 0;
    if (root == nullptr || limit == 0) {
        return;
    }
    visit(root);
    ++visited;
    path.emplace_back(root, root->GetFirstChildPosition());
    while (!path.empty() && visited < limit) {
        auto& [element, position] = path.back();
        if (position == 0) {
            path.pop_back();
            continue;
        }
        ZELLightXmlElementItf* child = element->GetNextChild(position);
        ZEL_FUZZ_CHECK(child != nullptr);
        visit(child);
        ++visited;
        path.emplace_back(child, child->GetFirstChildPosition());
    }
}

} // namespace zel_fuzz

#endif
