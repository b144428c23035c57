#include <ZELPlatform/ZELTemporaryFiles.h>

void ZELRemoveTemporaryFiles() noexcept {}
