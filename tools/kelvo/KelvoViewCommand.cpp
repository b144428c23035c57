// kelvo view: one self-contained HTML page that shows an archive in any browser, from the disk,
// with no server and no network: the viewer page with the archive's glTF export in it.

#include "KelvoArchiveReader.h"
#include "KelvoCommands.h"
#include "KelvoFiles.h"
#include "KelvoGltfExport.h"
#include "KelvoViewerPage.h"

#include <cstdio>
#include <cstring>

const char* const KELVO_VIEW_USAGE =
    "usage: kelvo view ARCHIVE -o OUT.html [--max-entry-size BYTES]\n\n"
    "Writes one HTML file that shows ARCHIVE in a browser, opened from the disk: three.js and\n"
    "the archive's glTF export (as kelvo export makes it) are inside it. It opens on the\n"
    "archive's default view; drag to orbit, wheel to zoom; the product structure is a list\n"
    "whose entries highlight their part when clicked. Problems of the export are reported as\n"
    "by kelvo export (exit status 1).\n\n" KELVO_MAX_ENTRY_SIZE_USAGE;

namespace {

std::string Base64(const std::string& bytes) {
    static const char* const alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned int word = (static_cast<unsigned char>(bytes[i]) << 16) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                                  static_cast<unsigned char>(bytes[i + 2]);
        text += alphabet[(word >> 18) & 63];
        text += alphabet[(word >> 12) & 63];
        text += alphabet[(word >> 6) & 63];
        text += alphabet[word & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const unsigned int word = (static_cast<unsigned char>(bytes[i]) << 16) |
                                  (two ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0);
        text += alphabet[(word >> 18) & 63];
        text += alphabet[(word >> 12) & 63];
        text += two ? alphabet[(word >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::string HtmlText(const std::string& text) {
    std::string html;
    for (const char c : text) {
        switch (c) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        default:
            html += c;
        }
    }
    return html;
}

// page with the first occurrence of marker replaced by text; false when it has none.
bool Fill(std::string& page, const char* marker, const std::string& text) {
    const std::size_t at = page.find(marker);
    if (at == std::string::npos) {
        return false;
    }
    page.replace(at, std::strlen(marker), text);
    return true;
}

} // namespace

int KelvoViewCommand(const std::vector<std::string>& arguments) {
    KelvoArguments parsed;
    std::string error;
    if (!KelvoParseArguments(arguments, {"-o", "--max-entry-size"}, {"-o", "--max-entry-size"},
                             parsed, error)) {
        return KelvoUsageError(KELVO_VIEW_USAGE, error);
    }
    std::string out;
    if (parsed.positional.size() != 1 || !parsed.Has("-o", &out) || out.empty()) {
        return KelvoUsageError(KELVO_VIEW_USAGE, "view takes ARCHIVE and -o OUT.html");
    }
    KelvoArchiveReader limits;
    if (!KelvoTakeMaxEntrySize(parsed, limits, error)) {
        return KelvoUsageError(KELVO_VIEW_USAGE, error);
    }
    std::size_t size = 0;
    const unsigned char* bytes = KelvoViewerPage(size);
    if (size == 0) {
        KelvoError("this kelvo was built without its viewer page (it needs Node.js and `npm ci` "
                   "in viewer/ before the build)");
        return KELVO_EXIT_USAGE;
    }
    KelvoGltfOptions options;
    options.maxEntrySize = limits.MaxEntrySize();
    std::string glb;
    std::string report;
    const int result = KelvoExportGlb(parsed.positional[0], glb, options, report, error);
    std::fputs(report.c_str(), stderr);
    if (result == 2) {
        KelvoError(error);
        return KELVO_EXIT_USAGE;
    }
    std::string page(reinterpret_cast<const char*>(bytes), size);
    std::string title = parsed.positional[0];
    const std::size_t slash = title.find_last_of("/\\");
    if (slash != std::string::npos) {
        title.erase(0, slash + 1);
    }
    // The title first: the model's base64 never holds the title's marker, a file name might.
    if (!Fill(page, KELVO_VIEWER_TITLE, HtmlText(title)) ||
        !Fill(page, KELVO_VIEWER_MODEL, Base64(glb))) {
        KelvoError("the viewer page has no place for the model");
        return KELVO_EXIT_USAGE;
    }
    if (!KelvoWriteFile(out, page, error)) {
        KelvoError(error);
        return KELVO_EXIT_USAGE;
    }
    return result == 1 ? KELVO_EXIT_PROBLEMS : KELVO_EXIT_OK;
}
