#ifndef ZELTemporaryFileTable_h
#define ZELTemporaryFileTable_h

// The table behind ZELRemoveTemporaryFiles: the paths of the temporary files being written.
//
// A temporary is registered before the file is made and forgotten after it is renamed or
// removed, so that no moment exists at which the file is there and the table does not know it.
// A writer goes: slot = Register(path); make the file; Made(slot) (or Forget(slot) when it could
// not be made); ...; rename or remove; Forget(slot).

// What Register returns when the process is ending: a signal's handler has removed the
// temporaries, and no new one may be made.
constexpr int kZELTemporaryFilesEnding = -2;

// Records path (UTF-8) as a temporary about to be made by the calling thread. Returns its slot;
// -1 when the table is full or the path too long for a slot (the file is then written all the
// same, only not removed on a signal); kZELTemporaryFilesEnding when the process is ending.
int ZELRegisterTemporaryFile(const char* path) noexcept;

// Records that the temporary of slot exists now. Returns true; false when the process is ending
// and the file must be removed by its writer (a signal's handler gave up waiting for it); -1 is
// taken as made.
bool ZELTemporaryFileMade(int slot) noexcept;

// Forgets the temporary in slot (after it was renamed or removed, or could not be made); -1 and
// kZELTemporaryFilesEnding are ignored.
void ZELForgetTemporaryFile(int slot) noexcept;

#endif
