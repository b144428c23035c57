#ifndef ZELTemporaryFileTable_h
#define ZELTemporaryFileTable_h

// The table behind ZELRemoveTemporaryFiles: the paths of the temporary files being written.

// Records path (UTF-8) as a temporary being written. Returns its slot; -1 when the table is full
// or the path too long for a slot (the file is then written all the same, only not removed on a
// signal).
int ZELRegisterTemporaryFile(const char* path) noexcept;

// Forgets the temporary in slot (after it was renamed or removed); -1 is ignored.
void ZELForgetTemporaryFile(int slot) noexcept;

#endif
