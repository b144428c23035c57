/*
 * Keeps a process-wide list that pairs a component class and an interface with the function
 * creating the tie between them. A ZELFillDictionary object enters one pairing when constructed
 * and takes it out when destroyed. The two lookups, by interface id and by query name, share one
 * search that climbs from the given class to its bases. One mutex guards every access to the list.
 */
#include "object/ZELObjectRegistry.h"

#include <ZELPlatform/ZELFillDictionary.h>
#include <ZELPlatform/ZELMetaClass.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct DictionaryEntry {
    // Identifies the object that entered the pairing, so that only its destructor removes it.
    const ZELFillDictionary* owner;
    const ZELMetaClass* componentMeta;
    const ZELMetaClass* interfaceMeta;
    ZELTieCreateFunction createTie;
    // Only the pointer is kept, so the string must live as long as the entry.
    const char* queryName;
};

struct InterfaceDictionary {
    std::mutex guard;
    std::vector<DictionaryEntry> entries;
};

// Null only when memory for it could not be had. Never destroyed, like the meta-class registry.
InterfaceDictionary* Dictionary() {
    static InterfaceDictionary* const dictionary = new (std::nothrow) InterfaceDictionary;
    return dictionary;
}

// The creation function of the first entry, for the class or its nearest base, that matches.
template <class Matches>
ZELTieCreateFunction FindCreator(const ZELMetaClass* classMeta, Matches matches) noexcept {
    InterfaceDictionary* dictionary = Dictionary();
    if (dictionary == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(dictionary->guard);
    // Classes form the outer loop, so a pairing for the class itself wins over one for its base,
    // even if the base's was entered earlier.
    for (const ZELMetaClass* meta = classMeta; meta != nullptr; meta = meta->GetBase()) {
        for (const DictionaryEntry& entry : dictionary->entries) {
            if (entry.componentMeta == meta && matches(entry)) {
                // Only the pointer is returned; the creator runs after the lock is released.
                return entry.createTie;
            }
        }
    }
    return nullptr;
}

} // namespace

ZELFillDictionary::ZELFillDictionary(const ZELMetaClass* componentMeta,
                                     const ZELMetaClass* interfaceMeta,
                                     ZELTieCreateFunction createTie, const char* queryName,
                                     int replace) noexcept {
    InterfaceDictionary* dictionary = Dictionary();
    if (componentMeta == nullptr || interfaceMeta == nullptr || createTie == nullptr ||
        dictionary == nullptr) {
        return;
    }
    const DictionaryEntry entry{this, componentMeta, interfaceMeta, createTie,
                                queryName != nullptr ? queryName : interfaceMeta->GetClassName()};
    std::lock_guard<std::mutex> lock(dictionary->guard);
    for (DictionaryEntry& existing : dictionary->entries) {
        // A class and interface pair has at most one entry. Unless replace is 1, the earlier one
        // stays and this object owns nothing.
        if (existing.componentMeta == componentMeta && existing.interfaceMeta == interfaceMeta) {
            if (replace == 1) {
                // The owner changes too, so the previous object's destructor no longer finds an
                // entry to remove.
                existing = entry;
            }
            return;
        }
    }
    try {
        dictionary->entries.push_back(entry);
    } catch (...) {
        // Without memory the pairing stays out; IsEntered tells.
    }
}

ZELFillDictionary::~ZELFillDictionary() {
    InterfaceDictionary* dictionary = Dictionary();
    if (dictionary == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(dictionary->guard);
    for (auto entry = dictionary->entries.begin(); entry != dictionary->entries.end(); ++entry) {
        if (entry->owner == this) {
            dictionary->entries.erase(entry);
            // Erasing invalidates the iterator, and an object owns at most one entry, so the
            // search ends here.
            return;
        }
    }
}

// Can turn false later, when another object replaces the entry.
bool ZELFillDictionary::IsEntered() const noexcept {
    InterfaceDictionary* dictionary = Dictionary();
    if (dictionary == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(dictionary->guard);
    for (const DictionaryEntry& entry : dictionary->entries) {
        if (entry.owner == this) {
            return true;
        }
    }
    return false;
}

ZELTieCreateFunction ZELFindTieCreator(const ZELMetaClass* classMeta, const ZELIID& iid) noexcept {
    return FindCreator(classMeta, [&iid](const DictionaryEntry& entry) {
        return entry.interfaceMeta->GetClassId() == iid;
    });
}

// Matches the name given at entry, which may differ from the interface's class name.
ZELTieCreateFunction ZELFindTieCreator(const ZELMetaClass* classMeta, const char* name) noexcept {
    if (name == nullptr) {
        return nullptr;
    }
    return FindCreator(classMeta, [name](const DictionaryEntry& entry) {
        return std::strcmp(entry.queryName, name) == 0;
    });
}
