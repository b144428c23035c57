#include "KelvoCommands.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>

#include <cstdio>

int KelvoVocabularyCommand(const std::vector<std::string>& arguments) {
    if (!arguments.empty()) {
        return KelvoUsageError("usage: kelvo vocabulary\n", "vocabulary takes no arguments");
    }
    int count = 0;
    const ZELKelvoLightConstant* table = ZELKelvoLightConstantTable(count);
    for (int index = 0; index < count; ++index) {
        std::printf("%s\t\"%s\"\n", table[index].name, table[index].text->ConvertToChar());
    }
    return KELVO_EXIT_OK;
}
