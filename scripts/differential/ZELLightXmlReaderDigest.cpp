// What the tree reader makes of documents, one line per read: the result code, the status, the
// line and column of a refusal and a 64-bit digest of the whole tree (names, lines, attributes
// in order, values, children). Built against two builds of the library, it shows where they
// differ: xml_reader_differential.sh runs it on both and compares the lines.
//
//   ZELLightXmlReaderDigest [--mutations N] [--seed S] [--shard I/N] [--dump D:K] LISTFILE
//
// LISTFILE names one document per line. Every document is read as it is, and those of at most
// 64 KiB are read again N times mutated (bytes flipped, markup inserted, slices removed or
// repeated, the end cut), the same mutations for the same seed. --shard reads every N-th
// document from the I-th; --dump D:K writes the K-th mutation of the D-th document (from 0, with
// the same seed) to standard output instead of reading anything. Two generated documents stand
// first: the benchmark's shapes (a million coordinate elements; the format-shaped document).
#include "ZELFormatShapedText.h"

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELLightXmlReader.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Digest {
    std::uint64_t value = 1469598103934665603ull;
    void Bytes(const void* data, std::size_t length) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < length; ++i) {
            value = (value ^ bytes[i]) * 1099511628211ull;
        }
    }
    void Number(std::uint64_t number) { Bytes(&number, sizeof number); }
    void Text(const ZELUnicodeString& text) {
        const std::size_t length = static_cast<std::size_t>(text.GetLengthInByte());
        Number(length);
        Bytes(text.ConvertToChar(), length);
    }
};

// The digest of the tree below root, walked with a stack of its own (trees may be deep).
std::uint64_t TreeDigest(const ZELLightXmlElementItf* root) {
    Digest digest;
    std::vector<const ZELLightXmlElementItf*> stack{root};
    while (!stack.empty()) {
        const ZELLightXmlElementItf* node = stack.back();
        stack.pop_back();
        digest.Text(node->GetName());
        digest.Number(static_cast<std::uint64_t>(node->GetLine()));
        digest.Number(static_cast<std::uint64_t>(node->GetAttributeCount()));
        for (int i = 0; i < node->GetAttributeCount(); ++i) {
            digest.Text(node->GetAttributeName(i));
            digest.Text(node->GetAttributeValue(i));
        }
        digest.Text(node->GetValue());
        digest.Number(static_cast<std::uint64_t>(node->GetChildCount()));
        std::vector<const ZELLightXmlElementItf*> children;
        ZELXmlPosition position = node->GetFirstChildPosition();
        while (position != 0) {
            children.push_back(node->GetNextChild(position));
        }
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return digest.value;
}

void Report(const std::string& name, const std::string& text) {
    ZELLightXmlElement root;
    ZELLightXmlParseResult result;
    const long code = ZELLightXmlReader::ReadBuffer(text.data(), text.size(), root, &result);
    const unsigned long long digest = code == 0 ? TreeDigest(root.GetItf()) : 0;
    std::printf("%s %ld %d %d %d %016llx\n", name.c_str(), code, static_cast<int>(result.status),
                result.line, result.column, digest);
}

struct Random {
    std::uint64_t state;
    std::uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    std::size_t Below(std::size_t bound) { return bound == 0 ? 0 : Next() % bound; }
};

// Pieces of markup that mutations insert: the bytes where the readers' paths part.
const char* const kInserts[] = {
    "<",     ">",        "/",        "&",         ";",          "\"",        "'",
    "=",     " ",        "\r",       "\n",        "\r\n",       "\t",        "<a>",
    "</a>",  "<a/>",     "<!--",     "-->",       "--",         "<![CDATA[", "]]>",
    "<?",    "?>",       "<?pi x?>", "<!DOCTYPE", "&amp;",      "&lt;",      "&#32;",
    "&#10;", "&#13;",    "&#x9;",    "&#0;",      "&#x110000;", "&#60;",     "&#;",
    "&quot", "&apos;",   "<!",       "<![",       "[",          "\xC3\xA9",  "\xEF\xBB\xBF",
    "\x80",  "\xE4\xB8", "a=\"1\"",  " b='<'",    "xml",        "\x01",      "\xFF\xFE",
};

std::string Mutated(const std::string& text, Random& random) {
    std::string out = text;
    const std::size_t edits = 1 + random.Below(4);
    for (std::size_t e = 0; e < edits; ++e) {
        const std::size_t at = random.Below(out.size() + 1);
        switch (random.Below(6)) {
        case 0: // flip a byte
            if (!out.empty()) {
                out[random.Below(out.size())] ^= static_cast<char>(1u << random.Below(8));
            }
            break;
        case 1: // a random byte
            if (!out.empty()) {
                out[random.Below(out.size())] = static_cast<char>(random.Below(256));
            }
            break;
        case 2:
        case 3: // markup inserted
            out.insert(at, kInserts[random.Below(sizeof kInserts / sizeof kInserts[0])]);
            break;
        case 4: { // a slice removed or repeated
            const std::size_t length = random.Below(std::min<std::size_t>(64, out.size() - at) + 1);
            if (random.Below(2) == 0) {
                out.erase(at, length);
            } else {
                out.insert(at, out.substr(at, length));
            }
            break;
        }
        default: // the end cut
            out.resize(at);
            break;
        }
    }
    return out;
}

std::string PositionsShape() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Positions>";
    for (int i = 0; i < 1000000; ++i) {
        text += "<Position>1.5 2.25 -3</Position>";
    }
    return text + "</Positions>\n";
}

} // namespace

int main(int argc, char** argv) {
    std::size_t mutations = 0;
    std::uint64_t seed = 1;
    std::size_t shard = 0;
    std::size_t shards = 1;
    long dump = -1;
    std::size_t dumped = 0;
    const char* list = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--mutations" && i + 1 < argc) {
            mutations = std::strtoul(argv[++i], nullptr, 10);
        } else if (option == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (option == "--shard" && i + 1 < argc) {
            std::sscanf(argv[++i], "%zu/%zu", &shard, &shards);
        } else if (option == "--dump" && i + 1 < argc) {
            std::sscanf(argv[++i], "%zu:%ld", &dumped, &dump);
        } else {
            list = argv[i];
        }
    }
    std::ifstream names(list != nullptr ? list : "");
    if (!names || shards == 0) {
        std::fprintf(stderr,
                     "usage: %s [--mutations N] [--seed S] [--shard I/N] [--dump D:K] "
                     "LISTFILE\n",
                     argv[0]);
        return 2;
    }
    if (shard == 0 && dump < 0) {
        Report("shape:positions", PositionsShape());
        Report("shape:format", ZELFormatShapedText());
    }
    std::string name;
    for (std::size_t index = 0; std::getline(names, name); ++index) {
        if (dump >= 0 ? index != dumped : index % shards != shard) {
            continue;
        }
        std::ifstream file(name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        Random random{seed * 0x9E3779B97F4A7C15ull + index * 0xBF58476D1CE4E5B9ull + 1};
        if (dump >= 0) {
            for (long k = 0; k < dump; ++k) {
                Mutated(text, random);
            }
            const std::string out = Mutated(text, random);
            std::fwrite(out.data(), 1, out.size(), stdout);
            return 0;
        }
        Report(name, text);
        if (text.size() > 64 * 1024) {
            continue;
        }
        for (std::size_t k = 0; k < mutations; ++k) {
            Report(name + "#" + std::to_string(k), Mutated(text, random));
        }
    }
    return 0;
}
