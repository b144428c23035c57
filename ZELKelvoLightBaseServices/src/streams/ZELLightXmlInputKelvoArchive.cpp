#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELLightXmlInputKelvoArchive.h>
#include <ZELPlatform/ZELResult.h>
#include <ZELPlatform/ZELSysZipFile.h>

#include <cstdio>
#include <cstring>
#include <new>

// The entry name a document path names: what follows its last ":" and, when the path holds the
// file extension followed by "#", ends with that extension (the "#" and the identifier after it
// name a part of the document, not the entry).
ZELUnicodeString ZELLightXmlInputKelvoArchive::EntryNameOf(const ZELUnicodeString& documentPath) {
    const int colon =
        documentPath.SearchSubString(ZELUnicodeString(":"), 0, ZELUnicodeString::SearchLast);
    const int marker =
        documentPath.SearchSubString(FILE_EXTENSION_S + "#", 0, ZELUnicodeString::SearchLast);
    if (marker == -1) {
        return documentPath.SubString(colon + 1, documentPath.GetLengthInChar() - colon - 1);
    }
    return documentPath.SubString(colon + 1,
                                  marker - colon - 1 + FILE_EXTENSION_S.GetLengthInChar());
}

ZELLightXmlInputKelvoArchive::ZELLightXmlInputKelvoArchive(const ZELUnicodeString& archivePath,
                                                           const ZELUnicodeString& documentPath)
    : archivePath_(archivePath), documentPath_(documentPath), zipFile_(nullptr), ownsZip_(true),
      entryNames_(nullptr), entrySizes_(nullptr), entryCount_(0), buffer_(nullptr), bufferSize_(0),
      readPosition_(0), lastReason_(ZELSysZipReasonNone), lastSystemError_(0),
      maxEntrySize_(UINT32_MAX) {}

ZELLightXmlInputKelvoArchive::ZELLightXmlInputKelvoArchive(ZELSysZipFile* zipFile,
                                                           ZELUnicodeString* entryNames,
                                                           unsigned long long* entrySizes,
                                                           unsigned int entryCount,
                                                           const ZELUnicodeString& documentPath)
    : documentPath_(documentPath), zipFile_(zipFile), ownsZip_(false), entryNames_(entryNames),
      entrySizes_(entrySizes), entryCount_(entryCount), buffer_(nullptr), bufferSize_(0),
      readPosition_(0), lastReason_(ZELSysZipReasonNone), lastSystemError_(0),
      maxEntrySize_(UINT32_MAX) {}

ZELLightXmlInputKelvoArchive::~ZELLightXmlInputKelvoArchive() {
    if (ownsZip_) {
        delete zipFile_;
        ReleaseOwnedList();
    }
    zipFile_ = nullptr;
    ReleaseBuffer();
}

void ZELLightXmlInputKelvoArchive::ReleaseBuffer() noexcept {
    delete[] buffer_;
    buffer_ = nullptr;
    bufferSize_ = 0;
    readPosition_ = 0;
}

void ZELLightXmlInputKelvoArchive::ReleaseOwnedList() noexcept {
    delete[] entryNames_;
    delete[] entrySizes_;
    entryNames_ = nullptr;
    entrySizes_ = nullptr;
    entryCount_ = 0;
}

void ZELLightXmlInputKelvoArchive::SetMaxEntrySize(unsigned long long maxSize) noexcept {
    maxEntrySize_ =
        maxSize == 0 || maxSize > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(maxSize);
}

int ZELLightXmlInputKelvoArchive::Fail(int result, ZELSysZipReason reason,
                                       const char* text) noexcept {
    lastError_ = text;
    lastReason_ = reason;
    lastSystemError_ = 0;
    return result;
}

int ZELLightXmlInputKelvoArchive::FailFromZip(int result) noexcept {
    Fail(result, zipFile_->GetLastErrorReason(), zipFile_->GetLastErrorMessage());
    lastSystemError_ = zipFile_->GetLastSystemError();
    return result;
}

int ZELLightXmlInputKelvoArchive::Open() {
    ReleaseBuffer();
    lastError_ = "";
    lastReason_ = ZELSysZipReasonNone;
    lastSystemError_ = 0;
    if (zipFile_ == nullptr) {
        // The zip form has nothing to read from; an object made here would belong to no one.
        if (!ownsZip_) {
            return Fail(0, ZELSysZipReasonWrongState, "no zip file");
        }
        zipFile_ = new (std::nothrow) ZELSysZipFile;
        if (zipFile_ == nullptr) {
            return Fail(0, ZELSysZipReasonOutOfMemory, "out of memory");
        }
    }
    if (ownsZip_) {
        // Every Open reads the archive afresh, with the entries it has now.
        zipFile_->Close();
        ReleaseOwnedList();
        if (zipFile_->OpenZip(&archivePath_, ZELSysZipRead) < 0) {
            return FailFromZip(0);
        }
        // Listing an open archive fails only for want of memory, which the zip file, whose
        // listing changes nothing in it, does not record.
        if (zipFile_->ListEntries(entryNames_, entrySizes_, entryCount_) < 0) {
            return Fail(0, ZELSysZipReasonOutOfMemory, "out of memory");
        }
    }

    ZELUnicodeString entryName = EntryNameOf(documentPath_);
    // The zip file's own index finds the entry; the list, which is in archive order, gives its
    // size. A list that is not the archive's is searched through.
    unsigned int recorded = 0;
    const bool indexed = zipFile_->FindEntry(entryName, &recorded) == S_OK;
    if (entryNames_ == nullptr || entrySizes_ == nullptr || !indexed) {
        return Fail(0, ZELSysZipReasonNoSuchEntry, "no such entry");
    }
    unsigned int listed = recorded;
    if (listed >= entryCount_ || entryNames_[listed] != entryName) {
        listed = 0;
        while (listed < entryCount_ && entryNames_[listed] != entryName) {
            ++listed;
        }
        if (listed == entryCount_) {
            return Fail(0, ZELSysZipReasonNoSuchEntry, "no such entry");
        }
    }
    const unsigned long long size = entrySizes_[listed];
    if (size == 0) {
        return Fail(0, ZELSysZipReasonEntryEmpty, "entry is empty");
    }
    if (size > maxEntrySize_) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "entry is larger than %lu bytes",
                      static_cast<unsigned long>(maxEntrySize_));
        return Fail(0, ZELSysZipReasonEntryTooLarge, reason);
    }
    // Method and encryption are refused before the size is weighed against the stored data.
    if (zipFile_->OpenFileInZip(&entryName, 0, 0) < 0) {
        return FailFromZip(0);
    }
    // A listed size that the entry's data cannot yield is refused before anything is allocated.
    if (size > zipFile_->GetEntryReadLimit(recorded)) {
        zipFile_->CloseFileInZip();
        return Fail(0, ZELSysZipReasonEntryTooLarge,
                    "entry is larger than its stored data can yield");
    }
    char* buffer = new (std::nothrow) char[static_cast<std::size_t>(size)];
    if (buffer == nullptr) {
        zipFile_->CloseFileInZip();
        return Fail(0, ZELSysZipReasonOutOfMemory, "out of memory");
    }
    std::size_t delivered = 0;
    if (zipFile_->ReadBufferInZip(buffer, static_cast<std::size_t>(size), &delivered) < 0) {
        FailFromZip(-1);
        zipFile_->CloseFileInZip();
        delete[] buffer;
        return -1;
    }
    // A failed checksum means the bytes are not the document's: none of them is handed out.
    if (zipFile_->CloseFileInZip() < 0 || delivered == 0) {
        if (delivered == 0) {
            Fail(0, ZELSysZipReasonEntryEmpty, "entry is empty");
        } else {
            FailFromZip(0);
        }
        delete[] buffer;
        return 0;
    }
    buffer_ = buffer;
    // An entry shorter than listed hands out only what it delivered.
    bufferSize_ = static_cast<std::uint32_t>(delivered);
    return 1;
}

unsigned int ZELLightXmlInputKelvoArchive::Read(char* buffer, unsigned int size) {
    if (buffer == nullptr || size == 0 || readPosition_ == bufferSize_) {
        return 0;
    }
    const std::uint32_t available = bufferSize_ - readPosition_;
    const std::uint32_t chunk = size < available ? size : available;
    // A chunk never ends on the first byte of a UTF-8 sequence (above 0xC0), unless it holds
    // nothing else: then it goes whole, so that Read never returns 0 before the end.
    std::uint32_t length = chunk;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(buffer_ + readPosition_);
    while (length > 0 && bytes[length - 1] > 0xC0) {
        --length;
    }
    if (length == 0) {
        length = chunk;
    }
    std::memcpy(buffer, bytes, length);
    readPosition_ += length;
    return length;
}

int ZELLightXmlInputKelvoArchive::Close() {
    if (!ownsZip_) {
        return 1;
    }
    if (zipFile_ == nullptr) {
        return 0;
    }
    return zipFile_->Close() < 0 ? 0 : 1;
}
