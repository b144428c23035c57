// The helpers every command shares: messages, arguments, files and the preamble of the commands
// over one archive.

#include "KelvoCommands.h"
#include "KelvoArchiveReader.h"

#include <ZELKelvoLightBaseServices/ZELKelvoCompressionLevel.h>
#include <ZELPlatform/ZELGetEnv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

void KelvoError(const std::string& message) {
    std::fprintf(stderr, "kelvo: %s\n", message.c_str());
}

bool KelvoWantsHelp(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            return true;
        }
    }
    return false;
}

int KelvoPrintUsage(const char* usage) {
    std::fputs(usage, stdout);
    return KELVO_EXIT_OK;
}

int KelvoUsageError(const char* usage, const std::string& message) {
    KelvoError(message);
    // "usage: kelvo NAME ...": the command's name is the third word of its usage.
    const std::string text = usage;
    const std::string head = "usage: kelvo ";
    std::string command;
    if (text.compare(0, head.size(), head) == 0) {
        command = text.substr(head.size(), text.find_first_of(" \n", head.size()) - head.size());
    }
    std::fprintf(stderr, "Try 'kelvo %s%s--help' for more information.\n", command.c_str(),
                 command.empty() ? "" : " ");
    return KELVO_EXIT_USAGE;
}

void KelvoWarnOfCompressionLevelText() {
    const char* text = ZELGetEnv("COMPRESSION_LEVEL");
    if (text == nullptr) {
        return;
    }
    // The library reads the text as atoi does: blanks, a sign, digits, and nothing after them
    // counts. Only a text that is one whole number says what it means.
    const char* at = text;
    while (*at == ' ' || (*at >= '\t' && *at <= '\r')) {
        ++at;
    }
    if (*at == '-' || *at == '+') {
        ++at;
    }
    const char* digits = at;
    while (*at >= '0' && *at <= '9') {
        ++at;
    }
    if (at != digits && *at == '\0') {
        return;
    }
    const int level = ZELKelvoCompressionLevelOfText(text);
    KelvoError(std::string("warning: COMPRESSION_LEVEL '") + text +
               "' is not a whole number; it is read as " + std::to_string(level) +
               (level == 0 ? " (entries are stored uncompressed)" : ""));
}

bool KelvoArguments::Has(const std::string& flag, std::string* value) const {
    for (const auto& [name, text] : flags) {
        if (name == flag) {
            if (value != nullptr) {
                *value = text;
            }
            return true;
        }
    }
    return false;
}

bool KelvoParseArguments(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& flagNames,
                         const std::vector<std::string>& valueFlags, KelvoArguments& parsed,
                         std::string& error) {
    auto listed = [](const std::vector<std::string>& names, const std::string& name) {
        for (const std::string& candidate : names) {
            if (candidate == name) {
                return true;
            }
        }
        return false;
    };
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // A lone "-" and anything not starting with "-" are operands (paths, names).
        if (argument.size() < 2 || argument[0] != '-') {
            parsed.positional.push_back(argument);
            continue;
        }
        if (!listed(flagNames, argument)) {
            error = "unknown option '" + argument + "'";
            return false;
        }
        if (parsed.Has(argument)) {
            error = "option '" + argument + "' given twice";
            return false;
        }
        std::string value;
        if (listed(valueFlags, argument)) {
            if (index + 1 == arguments.size()) {
                error = "option '" + argument + "' needs a value";
                return false;
            }
            value = arguments[++index];
        }
        parsed.flags.emplace_back(argument, value);
    }
    return true;
}

bool KelvoWholeNumberFlag(const KelvoArguments& parsed, const std::string& flag, long minimum,
                          long maximum, long& value, std::string& error) {
    std::string text;
    if (!parsed.Has(flag, &text)) {
        return true;
    }
    errno = 0;
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || number < minimum || number > maximum) {
        error = flag + " takes a whole number from " + std::to_string(minimum) + " to " +
                std::to_string(maximum) + ", not '" + text + "'";
        return false;
    }
    value = number;
    return true;
}

bool KelvoOpenArchiveCommand(const std::vector<std::string>& arguments, const char* command,
                             const char* usage, const std::vector<std::string>& flagNames,
                             const std::vector<std::string>& valueFlags, KelvoArguments& parsed,
                             KelvoArchiveReader& archive) {
    std::string error;
    if (!KelvoParseArguments(arguments, flagNames, valueFlags, parsed, error)) {
        KelvoUsageError(usage, error);
        return false;
    }
    if (parsed.positional.size() != 1) {
        KelvoUsageError(usage, std::string(command) + " takes one ARCHIVE");
        return false;
    }
    if (!archive.Open(parsed.positional[0], error)) {
        KelvoError(error);
        return false;
    }
    return true;
}

std::string KelvoIndent(int depth) {
    constexpr int MAX_INDENT_DEPTH = 40;
    if (depth <= MAX_INDENT_DEPTH) {
        return std::string(static_cast<std::size_t>(2 * depth), ' ');
    }
    return std::string(2 * MAX_INDENT_DEPTH, ' ') + "[" + std::to_string(depth) + "] ";
}

bool KelvoTakeMaxEntrySize(const KelvoArguments& parsed, KelvoArchiveReader& archive,
                           std::string& error) {
    std::string text;
    if (!parsed.Has("--max-entry-size", &text)) {
        return true;
    }
    unsigned long long value = 0;
    bool valid = !text.empty() && text.size() <= 10;
    for (const char c : text) {
        valid = valid && c >= '0' && c <= '9';
        value = value * 10 + static_cast<unsigned long long>(c - '0');
    }
    if (!valid || value < 1 || value > KELVO_LARGEST_MAX_ENTRY_SIZE) {
        error = "--max-entry-size takes a whole number of bytes from 1 to 4294967295, not '" +
                text + "'";
        return false;
    }
    archive.SetMaxEntrySize(value);
    return true;
}

unsigned int KelvoReportDuplicateNames(const KelvoArchiveReader& archive) {
    const std::vector<std::string> warnings = archive.DirectoryWarnings();
    for (const std::string& warning : warnings) {
        KelvoError(archive.Path() + ": the zip directory: " + warning);
    }
    const auto duplicates = archive.DuplicateNames();
    for (const auto& [name, copies] : duplicates) {
        KelvoError(archive.Path() + ": duplicate entry name " + KelvoJsonString(name) + " (" +
                   std::to_string(copies) +
                   " entries): only the first is read, other tools may read another");
    }
    return static_cast<unsigned int>(warnings.size() + duplicates.size());
}

bool KelvoEntryTime(unsigned long& time, std::string& error) {
    const char* text = ZELGetEnv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == '\0') {
        time = static_cast<unsigned long>(std::time(nullptr));
        return true;
    }
    // After 1980-01-01, the first time a zip entry can carry, and within 32 bits.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || errno != 0 || *text < '0' || *text > '9' || value < 315532800ull ||
        value > 4294967295ull) {
        error = std::string("SOURCE_DATE_EPOCH takes seconds since 1970 from 315532800 "
                            "(1980) to 4294967295, not '") +
                text + "'";
        return false;
    }
    time = static_cast<unsigned long>(value);
    return true;
}
