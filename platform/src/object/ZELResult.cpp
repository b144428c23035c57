/*
 * Looks a result code up in a table expanded from ZEL_RESULT_CODES and gives its name or meaning,
 * or null for a code not listed.
 */
#include <ZELPlatform/ZELResult.h>

namespace {

struct ResultEntry {
    long value;
    const char* name;
    const char* meaning;
};

// The cast through 32 bits gives a code such as 0x80004005 the value -2147467259 even where long
// has 64 bits.
#define ZEL_RESULT_ENTRY(value, name, meaning)                                                     \
    {static_cast<long>(static_cast<std::int32_t>(value)), #name, meaning},
const ResultEntry kResults[] = {ZEL_RESULT_CODES(ZEL_RESULT_ENTRY)};
#undef ZEL_RESULT_ENTRY

// Of entries with equal values, the first listed wins.
const ResultEntry* Find(long result) {
    for (const ResultEntry& entry : kResults) {
        if (entry.value == result) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

const char* ZELResultName(long result) noexcept {
    const ResultEntry* const entry = Find(result);
    return entry != nullptr ? entry->name : nullptr;
}

const char* ZELResultMeaning(long result) noexcept {
    const ResultEntry* const entry = Find(result);
    return entry != nullptr ? entry->meaning : nullptr;
}
