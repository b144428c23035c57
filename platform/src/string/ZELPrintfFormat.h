#ifndef ZELPrintfFormat_h
#define ZELPrintfFormat_h

// The library's own printf for the formats that BuildFromNum takes: literal text and %% around
// one conversion with flags, width and precision given as digits. It gives the bytes that a
// C99 printf gives in the "C" locale (long taken as 64 bits), on every platform and in every
// locale, without the C library's printf.

#include <cstddef>
#include <cstdint>

namespace ZELPrintfFormat {

enum class Outcome {
    Written,    // the text is in the output
    NotAFormat, // the format holds no conversion of the value's kind, or more than one
    TooLong,    // the text would be longer than the output's limit
    NoMemory    // a block for a long text could not be had
};

// The text of one formatting: in the local buffer when it fits, else in a block from malloc
// (followed by a zero) that the caller may take over.
class Output {
public:
    static constexpr std::size_t kLocalSize = 256;

    // limit: the most bytes a text may have.
    explicit Output(std::size_t limit) noexcept : limit_(limit) {}
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    const char* Data() const noexcept { return block_ != nullptr ? block_ : local_; }
    std::size_t Size() const noexcept { return size_; }
    // The most bytes a text may have.
    std::size_t Limit() const noexcept { return limit_; }
    // The block holding a long text, now the caller's; null for a text in the local buffer.
    char* TakeBlock() noexcept;

    // Makes room for byteCount bytes and a zero and returns where they go; null when the text
    // is longer than the limit or memory cannot be had (the outcome then says which).
    char* Prepare(std::size_t byteCount, Outcome& outcome) noexcept;

private:
    std::size_t limit_;
    std::size_t size_ = 0;
    char* block_ = nullptr;
    char local_[kLocalSize];
};

// Writes the integer argument with a format of d i o u x X: the argument (an int or unsigned
// int widened without change of value) is converted, as C converts it, to the type that the
// conversion and its length modifier name (hh: char, h: short, none: int, l and ll: 64 bits).
// Returns Written, or the reason there is no text.
Outcome FormatInteger(const char* format, std::int64_t argument, Output& output) noexcept;

// Writes value with a format of f F e E g G a A (with or without l). Returns Written, or the
// reason there is no text.
Outcome FormatFloating(const char* format, double value, Output& output) noexcept;

} // namespace ZELPrintfFormat

#endif
