/*
 * A growable list of int in a malloc block that each list owns alone: copies duplicate the
 * entries, and moves hand the block over and leave the source empty. Running out of memory never
 * throws; the list keeps what it had.
 */
#include <ZELPlatform/ZELRawCollint.h>

#include <climits>
#include <cstdlib>
#include <cstring>

ZELRawCollint::ZELRawCollint() noexcept : items_(nullptr), count_(0), capacity_(0) {}

// Delegating first gives the assignment valid empty fields to read and free; if memory runs out,
// the copy stays empty.
ZELRawCollint::ZELRawCollint(const ZELRawCollint& other) : ZELRawCollint() {
    *this = other;
}

ZELRawCollint::ZELRawCollint(ZELRawCollint&& other) noexcept
    : items_(other.items_), count_(other.count_), capacity_(other.capacity_) {
    other.items_ = nullptr;
    other.count_ = 0;
    other.capacity_ = 0;
}

ZELRawCollint& ZELRawCollint::operator=(const ZELRawCollint& other) {
    if (this == &other) {
        return *this;
    }
    if (other.count_ > capacity_) {
        auto* items =
            static_cast<int*>(std::malloc(sizeof(int) * static_cast<std::size_t>(other.count_)));
        if (items == nullptr) {
            return *this; // no memory: the list keeps its entries
        }
        std::free(items_);
        items_ = items;
        capacity_ = other.count_;
    }
    // An empty source may have a null block, which memcpy must not be given even for zero bytes.
    if (other.count_ > 0) {
        std::memcpy(items_, other.items_, sizeof(int) * static_cast<std::size_t>(other.count_));
    }
    count_ = other.count_;
    return *this;
}

ZELRawCollint& ZELRawCollint::operator=(ZELRawCollint&& other) noexcept {
    if (this != &other) {
        std::free(items_);
        items_ = other.items_;
        count_ = other.count_;
        capacity_ = other.capacity_;
        other.items_ = nullptr;
        other.count_ = 0;
        other.capacity_ = 0;
    }
    return *this;
}

ZELRawCollint::~ZELRawCollint() {
    std::free(items_);
}

// Indexes start at 1, so index 1 reads items_[0]. Outside the range the result is 0, the same as a
// stored zero.
int ZELRawCollint::operator[](int index) const noexcept {
    return index >= 1 && index <= count_ ? items_[index - 1] : 0;
}

int ZELRawCollint::Append(int value) {
    if (count_ == capacity_) {
        if (capacity_ == INT_MAX) {
            return 0;
        }
        // Doubling keeps a run of appends linear.
        const int capacity = capacity_ < 8 ? 8 : capacity_ > INT_MAX / 2 ? INT_MAX : capacity_ * 2;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // allocated and still in use.
        void* items = std::realloc(items_, sizeof(int) * static_cast<std::size_t>(capacity));
        if (items == nullptr) {
            return 0;
        }
        items_ = static_cast<int*>(items);
        capacity_ = capacity;
    }
    items_[count_++] = value;
    return 1;
}
