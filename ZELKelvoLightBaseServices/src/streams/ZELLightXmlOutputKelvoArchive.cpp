/*
 * Writes one named entry at a time into a zip file that the caller supplies and that must already
 * be open for writing: SetFileToWrite, Open, any number of Write calls, then Close.
 */
#include <ZELKelvoLightBaseServices/ZELLightXmlOutputKelvoArchive.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include "streams/ZELKelvoCompressionLevel.h"

#include <cstddef>

ZELLightXmlOutputKelvoArchive::ZELLightXmlOutputKelvoArchive(ZELSysZipFile*& zipFile)
    : zipFile_(zipFile) {}

ZELLightXmlOutputKelvoArchive::~ZELLightXmlOutputKelvoArchive() {
    zipFile_ = nullptr;
}

// Takes effect at the next Open, which passes the name on.
void ZELLightXmlOutputKelvoArchive::SetFileToWrite(const ZELUnicodeString& name) {
    entryName_ = name;
}

int ZELLightXmlOutputKelvoArchive::Open() {
    if (zipFile_ == nullptr) {
        return 0;
    }
    return zipFile_->OpenFileInZip(&entryName_, ZELKelvoCompressionLevel, 0) < 0 ? 0 : 1;
}

// Returns the full length on success, so 0 means an empty write and -1 a failure.
int ZELLightXmlOutputKelvoArchive::Write(char* buffer, int length) {
    // A negative length widened to a size would ask the zip file to read far past the buffer.
    if (zipFile_ == nullptr || length < 0 || (buffer == nullptr && length != 0)) {
        return -1;
    }
    return zipFile_->AddBufferInZip(buffer, static_cast<std::size_t>(length)) < 0 ? -1 : length;
}

// Ends the current entry only; the zip file itself stays open for further entries.
int ZELLightXmlOutputKelvoArchive::Close() {
    if (zipFile_ == nullptr) {
        return 0;
    }
    return zipFile_->CloseFileInZip() < 0 ? 0 : 1;
}
