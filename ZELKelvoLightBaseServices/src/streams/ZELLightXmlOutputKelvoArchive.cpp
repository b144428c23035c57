/*
 * Writes one named entry at a time into a zip file that it is handed and does not delete.
 * SetFileToWrite names the entry, Open starts it, Write adds bytes as often as needed and Close
 * ends it. Open and Close return 1 or 0, Write the length it was given or -1; a failing zip call
 * leaves its message in lastError_.
 */
#include <ZELKelvoLightBaseServices/ZELKelvoCompressionLevel.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlOutputKelvoArchive.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <cstddef>
#include <cstdio>

ZELLightXmlOutputKelvoArchive::ZELLightXmlOutputKelvoArchive(ZELSysZipFile*& zipFile)
    : zipFile_(zipFile) {}

ZELLightXmlOutputKelvoArchive::~ZELLightXmlOutputKelvoArchive() {
    zipFile_ = nullptr;
}

void ZELLightXmlOutputKelvoArchive::SetFileToWrite(const ZELUnicodeString& name) {
    entryName_ = name;
}

int ZELLightXmlOutputKelvoArchive::Fail(const char* reason) noexcept {
    lastError_ = reason;
    // The 0 is the failure result of Open and Close. Write drops it and returns -1, because 0 is
    // its success for an empty buffer.
    return 0;
}

int ZELLightXmlOutputKelvoArchive::Open() {
    if (zipFile_ == nullptr) {
        return Fail("no zip file");
    }
    const int level = ZELKelvoCompressionLevel();
    if (level < -1 || level > 9) {
        char reason[96];
        std::snprintf(reason, sizeof reason,
                      "compression level %d (COMPRESSION_LEVEL) is out of range -1 to 9", level);
        return Fail(reason);
    }
    if (zipFile_->OpenFileInZip(&entryName_, level, 0) < 0) {
        return Fail(zipFile_->GetLastErrorMessage());
    }
    lastError_ = "";
    return 1;
}

int ZELLightXmlOutputKelvoArchive::Write(char* buffer, int length) {
    // A negative length widened to a size would ask the zip file to read far past the buffer.
    if (zipFile_ == nullptr || length < 0 || (buffer == nullptr && length != 0)) {
        return -1;
    }
    if (zipFile_->AddBufferInZip(buffer, static_cast<std::size_t>(length)) < 0) {
        Fail(zipFile_->GetLastErrorMessage());
        return -1;
    }
    return length;
}

int ZELLightXmlOutputKelvoArchive::Close() {
    if (zipFile_ == nullptr) {
        return Fail("no zip file");
    }
    return zipFile_->CloseFileInZip() < 0 ? Fail(zipFile_->GetLastErrorMessage()) : 1;
}
