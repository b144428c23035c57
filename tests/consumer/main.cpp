// A host writing a coordinate element into a tree and reading it back, and naming the version
// it was built with.
#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoVersion.h>
#include <ZELPlatform/ZELMathPointf.h>

#include <cstdio>
#include <cstring>

static_assert(ZEL_KELVO_VERSION_MAJOR >= 1, "the version header gives the major version");

int main() {
    ZELLightXmlElement position;
    ZELKelvoLightGeneratorServices::CreateKelvo3DPoint(ZELMathPointf(1.0f, 2.5f, -3.0f), POSITION_S,
                                                       position);
    ZELMathPointf back;
    long result = ZELKelvoLightTranslatorServices::TranslateKelvo3DPoint(position.GetItf(), back);
    std::printf("%s = \"%s\" -> (%g, %g, %g)\n", position.GetItf()->GetName().ConvertToChar(),
                position.GetItf()->GetValue().ConvertToChar(), back.x, back.y, back.z);
    std::printf("built with %s\n", ZEL_KELVO_VERSION_STRING);
    return result == S_OK && back.y == 2.5f && std::strchr(ZEL_KELVO_VERSION_STRING, '.') ? 0 : 1;
}
