#ifndef ZELUserNameText_h
#define ZELUserNameText_h

// What the halves of the user-name service share: a name handed over in the form the caller
// keeps. ZELUserNamePosix.cpp and ZELUserNameWindows.cpp are the halves.

#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <utility>

// Sets name from a zero-terminated UTF-16 (or Windows wide) text. Returns S_OK; E_FAIL, name
// unchanged, for an empty or unusable text.
template <typename Char> long ZELDeliverUserName(const Char* text, ZELUnicodeString& name) {
    ZELUnicodeString built;
    if (text[0] == 0 || built.BuildFromWChar(text) == 0) {
        return E_FAIL;
    }
    name = std::move(built);
    return S_OK;
}

#endif
