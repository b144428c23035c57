// A host writing a coordinate element into a tree and reading it back.
#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELMathPointf.h>

#include <cstdio>

int main() {
    ZELLightXmlElement position;
    ZELKelvoLightGeneratorServices::CreateKelvo3DPoint(ZELMathPointf(1.0f, 2.5f, -3.0f), POSITION_S,
                                                       position);
    ZELMathPointf back;
    long result = ZELKelvoLightTranslatorServices::TranslateKelvo3DPoint(position.GetItf(), back);
    std::printf("%s = \"%s\" -> (%g, %g, %g)\n", position.GetItf()->GetName().ConvertToChar(),
                position.GetItf()->GetValue().ConvertToChar(), back.x, back.y, back.z);
    return result == S_OK && back.y == 2.5f ? 0 : 1;
}
