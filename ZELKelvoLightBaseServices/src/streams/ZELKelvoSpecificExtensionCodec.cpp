/*
 * Converts an extension between its text and its binary XML form, in memory. Both directions run
 * through one template, which wraps the caller's bytes in an input stream, lets the codec write to
 * a growing output stream, and copies the result into a new array. That array passes to the
 * caller, while both streams are released before the return.
 */
#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayInputStream.h>
#include <ZELKelvoLightBaseServices/ZELKelvoByteArrayOutputStream.h>
#include <ZELKelvoLightBaseServices/ZELKelvoSpecificExtensionCodec.h>
#include <ZELPlatform/ZELBinaryXmlCodec.h>
#include <ZELPlatform/ZELIXMLInputStream.h>
#include <ZELPlatform/ZELIXMLPPOutputSource.h>
#include <ZELPlatform/ZELResult.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

using CodecOperation = long (*)(const ZELIXMLInputStream_var&, const ZELUnicodeString&,
                                const ZELIXMLPPOutputSource_var&);

// Runs the codec operation from the zero-terminated input to a new zero-terminated array.
template <class Byte>
long Convert(const void* input, Byte*& output, const ZELUnicodeString& name,
             CodecOperation operation) {
    // An empty name is refused before any stream is made, and output is then left as it was.
    if (input == nullptr || name.GetLengthInChar() == 0) {
        return E_INVALIDARG;
    }
    // The input ends at its first zero byte, for binary input as well as for text.
    const std::size_t length = std::strlen(static_cast<const char*>(input));
    // The input stream counts in 32 bits: a longer input would be cut, not read.
    if (length > UINT32_MAX) {
        return E_FAIL;
    }
    // The input stream only reads the bytes it is given.
    unsigned char* bytes = static_cast<unsigned char*>(const_cast<void*>(input));
    ZELKelvoByteArrayInputStream* inputStream =
        new ZELKelvoByteArrayInputStream(bytes, static_cast<unsigned int>(length));
    ZELKelvoByteArrayOutputStream* outputStream = new ZELKelvoByteArrayOutputStream(1024);
    // Stays E_FAIL unless every step down to the final copy succeeds, so the failing branches
    // below need no code of their own.
    long result = E_FAIL;
    if (inputStream != nullptr && outputStream != nullptr) {
        // The handles give the codec the interface view of each stream. The raw pointers are kept
        // beside them, since the length and bytes are read through the component itself.
        const ZELIXMLInputStream_var inputHandle(inputStream);
        const ZELIXMLPPOutputSource_var outputHandle(outputStream);
        if (inputHandle != nullptr && outputHandle != nullptr &&
            operation(inputHandle, name, outputHandle) >= 0) {
            const std::uint32_t written = outputStream->GetLength();
            // The result is handed on as a signed 32-bit count: 2 GiB or more cannot be.
            if (written != 0 && written <= INT32_MAX) {
                // One byte more than written holds the ending zero: 5 bytes give an array of 6
                // with output[5] set to 0. The limit above also keeps written + 1 from wrapping.
                // When memory runs out, output becomes null.
                output = new (std::nothrow) Byte[written + 1];
                if (output != nullptr) {
                    std::memcpy(output, outputStream->GetBuffer(), written);
                    output[written] = 0;
                    result = S_OK;
                }
            }
        }
    }
    // Released only after the copy, because GetBuffer is read from this stream.
    if (outputStream != nullptr) {
        outputStream->Release();
    }
    if (inputStream != nullptr) {
        inputStream->Release();
    }
    return result;
}

} // namespace

// On success the caller owns binary and frees it with delete[].
long ZELKelvoSpecificExtensionCodec::EncodeSpecificExtension(const char* text,
                                                             unsigned char*& binary,
                                                             const ZELUnicodeString& name) {
    return Convert(text, binary, name, &ZELBinaryXmlCodec::Encode);
}

// The same path with the codec's Decode; text is likewise a new[] array that the caller owns.
long ZELKelvoSpecificExtensionCodec::DecodeSpecificExtension(const unsigned char* binary,
                                                             char*& text,
                                                             const ZELUnicodeString& name) {
    return Convert(binary, text, name, &ZELBinaryXmlCodec::Decode);
}
