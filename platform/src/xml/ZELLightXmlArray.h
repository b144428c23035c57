#ifndef ZELLightXmlArray_h
#define ZELLightXmlArray_h

// Internal: a growable array of trivially copyable items that reports failure instead of
// throwing. The walks over trees use it as their stack, so that depth costs heap, not stack.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

template <class Item> class ZELLightXmlArray {
    static_assert(std::is_trivially_copyable<Item>::value, "items are moved with memcpy");

public:
    ZELLightXmlArray() noexcept = default;
    ZELLightXmlArray(const ZELLightXmlArray&) = delete;
    ZELLightXmlArray& operator=(const ZELLightXmlArray&) = delete;
    ~ZELLightXmlArray() { std::free(items_); }

    // Adds item at the end. Returns false when memory cannot be had (array unchanged).
    bool Push(const Item& item) noexcept {
        Item* slot = Append();
        if (slot == nullptr) {
            return false;
        }
        std::memcpy(static_cast<void*>(slot), &item, sizeof(Item));
        return true;
    }
    // Adds an item at the end for the caller to fill in place (the hot loops of the parser
    // would otherwise build each item aside and copy it). Returns null when memory cannot be
    // had (array unchanged).
    Item* Append() noexcept {
        if (count_ == capacity_ && !Reserve(1)) {
            return nullptr;
        }
        return items_ + count_++;
    }
    // Makes room for count more items, which the caller may write at End() and then add with
    // Extend, for a loop that adds a few at a time. Returns false when memory cannot be had.
    bool Reserve(std::size_t count) noexcept {
        if (capacity_ - count_ >= count) {
            return true;
        }
        std::size_t capacity = capacity_ == 0 ? 64 : capacity_ * 2;
        while (capacity - count_ < count) {
            capacity *= 2;
        }
        if (capacity > static_cast<std::size_t>(-1) / sizeof(Item)) {
            return false;
        }
        void* grown = std::realloc(static_cast<void*>(items_), capacity * sizeof(Item));
        if (grown == nullptr) {
            return false;
        }
        items_ = static_cast<Item*>(grown);
        capacity_ = capacity;
        return true;
    }
    Item* End() noexcept { return items_ + count_; }
    void Extend(std::size_t count) noexcept { count_ += count; }
    void Pop() noexcept { --count_; }
    // Drops the items from index on.
    void Truncate(std::size_t index) noexcept { count_ = index; }
    // Drops every item, and gives the memory back when it holds more than keptBytes.
    void Clear(std::size_t keptBytes) noexcept {
        count_ = 0;
        if (capacity_ * sizeof(Item) > keptBytes) {
            std::free(items_);
            items_ = nullptr;
            capacity_ = 0;
        }
    }

    bool Empty() const noexcept { return count_ == 0; }
    std::size_t Size() const noexcept { return count_; }
    Item& Top() noexcept { return items_[count_ - 1]; }
    Item& operator[](std::size_t index) noexcept { return items_[index]; }
    const Item& operator[](std::size_t index) const noexcept { return items_[index]; }
    const Item* Data() const noexcept { return items_; }

private:
    Item* items_ = nullptr;
    std::size_t count_ = 0;
    std::size_t capacity_ = 0;
};

#endif
