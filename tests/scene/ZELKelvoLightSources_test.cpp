#include "ZELSceneTestSupport.h"
#include "ZELTestProcess.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZEL3DLightSourceRep.h>

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <new>
#include <string>

// While set, the nothrow allocation of the framework's objects gives null: the state of a host
// that has run out of memory.
static std::atomic<bool> refuseNothrowAllocation{false};

// Replaces the global nothrow operator new for the whole test program, not only for this test
// file. With the flag down it forwards to the throwing form, so the memory it hands out can be
// freed by the ordinary operator delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (refuseNothrowAllocation) {
        return nullptr;
    }
    // The function is noexcept, so a std::bad_alloc that left it would end the program; it becomes
    // the null that callers of the nothrow form test for.
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

using Gen = ZELKelvoLightGeneratorServices;
using Tr = ZELKelvoLightTranslatorServices;

// Holds the one reference that a reader or a test made, and gives it up at the end.
struct LightHolder {
    // The reader writes straight into this field through its address. A pointer already standing
    // here would be overwritten without a Release, so each holder takes one light only.
    ZEL3DLightSourceRep* light = nullptr;
    LightHolder() = default;
    // Copying is off because two holders of one pointer would release the same reference twice.
    LightHolder(const LightHolder&) = delete;
    LightHolder& operator=(const LightHolder&) = delete;
    ~LightHolder() {
        // The pointer is still null when a test ends before it has made or received a light.
        if (light != nullptr) {
            light->Release();
        }
    }
};

// One light as plain numbers, initialised by position: the braces in Light and in the round trip
// table follow this order, so a field moved here has to move there too. The type is an int so that
// a row can hold a number such as 2, which the writer does not know.
struct LightValues {
    int type;
    float ambient[3];
    float diffuse[3];
    float specular[3];
    ZELMathPointf position;
    ZELMathDirectionf direction;
    float outerAngle;
    float exponent;
    float attenuations[3];
    int isOn;
};

// Assigns the components one by one, so the vector is stored as given and not scaled to length 1
// here.
ZELMathDirectionf Direction(float x, float y, float z) {
    ZELMathDirectionf direction;
    direction.x = x;
    direction.y = y;
    direction.z = z;
    return direction;
}

// Sets each part that Describe prints, so a filled light keeps nothing of a new one. The cast lets
// a type outside the known kinds reach the writer.
void Fill(ZEL3DLightSourceRep& light, const LightValues& values) {
    light.SetType(static_cast<ZELLightSourceType>(values.type));
    light.SetColorParameters(values.ambient, values.diffuse, values.specular);
    light.SetLocationParameters(values.position, values.direction);
    light.SetSpotLightParameters(values.outerAngle, values.exponent);
    light.SetAttenuationParameters(values.attenuations[0], values.attenuations[1],
                                   values.attenuations[2]);
    light.isOn = values.isOn;
}

// Reads the light back through its getters into one string, so a failed comparison shows the whole
// light. Floats appear with up to nine significant digits, 0.1f as 0.100000001, which is enough to
// tell any two floats apart. The spot and attenuation groups have to stay last, because one reader
// test cuts the text at the word spot.
std::string Describe(const ZEL3DLightSourceRep& light) {
    float a[3], d[3], s[3];
    light.GetColorParameters(a, d, s);
    ZELMathPointf p;
    ZELMathDirectionf v;
    light.GetLocationParameters(p, v);
    float angle = 0, exponent = 0, c = 0, l = 0, q = 0;
    light.GetSpotLightParameters(angle, exponent);
    light.GetAttenuationParameters(c, l, q);
    return "type " + std::to_string(light.GetType()) + " on " + std::to_string(light.isOn) +
           " colours " + FloatsText({a[0], a[1], a[2], d[0], d[1], d[2], s[0], s[1], s[2]}) +
           " position " + FloatsText({p.x, p.y, p.z}) + " direction " +
           FloatsText({v.x, v.y, v.z}) + " spot " + FloatsText({angle, exponent}) +
           " attenuations " + FloatsText({c, l, q});
}

// A light of type and outer angle, on, at (1, 2, 3), shining along (0, 0, -1), with the
// attenuations 1, 0.5 and 0.1.
LightValues Light(int type, float outerAngle) {
    return {type,
            {0.1f, 0.2f, 0.3f},
            {1, 1, 1},
            {0, 0.5f, 1},
            {1, 2, 3},
            Direction(0, 0, -1),
            outerAngle,
            0,
            {1, 0.5f, 0.1f},
            1};
}

// The parsed element goes out of scope on return, so what the tests see afterwards must have been
// taken over into the light itself.
long Read(const std::string& xml, LightHolder& holder) {
    ZELLightXmlElement root = ParseXml(xml);
    return Tr::TranslateKelvoLightSource(root.GetItf(), &holder.light);
}

// ---- Writer -----------------------------------------------------------------------------------

TEST(LightSourceWriter, WritesEachKindWithItsOwnParts) {
    // NaN compares unequal to 180 and is neither above nor below it, so it falls into no kind,
    // like an angle that is too large.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // The texts are empty because a colour element carries its numbers in attributes; the next
    // test looks at those.
    const TextPairs colours = {{"Ambient", ""}, {"Diffuse", ""}, {"Specular", ""}};
    // Numbers are written with up to ten significant digits: the float nearest 0.1 is
    // 0.10000000149..., which gives 0.1000000015.
    const TextPairs attenuations = {{"constanteAttenuation", "1"},
                                    {"linearAttenuation", "0.5"},
                                    {"quadraticAttenuation", "0.1000000015"}};
    // Takes head by value, so the shared colours and attenuations stay as they are for the other
    // rows.
    auto plus = [](TextPairs head, const TextPairs& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    struct Case {
        const char* kind;
        LightValues light;
        TextPairs attributes;
        TextPairs children;
    };
    // Type and outer angle together choose the kind. Type 0 is directional even with an angle of
    // 45, and it then writes no outerAngle; type 1 is a point light at 180 and a spot light at 45.
    const Case cases[] = {
        {"directional",
         Light(0, 45),
         {{"active", "true"}, {"xsi:type", "DirectionalLightSourceType"}},
         plus(colours, {{"Direction", "0 0 -1"}})},
        {"point", Light(1, 180),
         plus({{"active", "true"}, {"xsi:type", "PointLightSourceType"}}, attenuations),
         plus(colours, {{"Position", "1 2 3"}})},
        {"spot", Light(1, 45),
         plus({{"active", "true"}, {"xsi:type", "SpotLightSourceType"}, {"outerAngle", "45"}},
              attenuations),
         plus(colours, {{"Position", "1 2 3"}, {"Direction", "0 0 -1"}})},
        // No kind: the common part only.
        {"angle above 180", Light(1, 180.5f), {{"active", "true"}}, colours},
        {"angle not a number", Light(1, notANumber), {{"active", "true"}}, colours},
        {"unknown type", Light(2, 45), {{"active", "true"}}, colours},
    };
    for (const Case& c : cases) {
        LightHolder holder;
        holder.light = new (nullptr, nullptr, 0) ZEL3DLightSourceRep;
        // Fill dereferences the light, so the test has to stop here if there is none.
        ASSERT_NE(holder.light, nullptr);
        Fill(*holder.light, c.light);
        ZELLightXmlElement element;
        ASSERT_EQ(Gen::CreateKelvoLightSource(holder.light, "Light", element), S_OK) << c.kind;
        EXPECT_STREQ(element.GetItf()->GetName().ConvertToChar(), "Light") << c.kind;
        EXPECT_EQ(AttributesOf(element.GetItf()), c.attributes) << c.kind;
        EXPECT_EQ(ChildTextsOf(element.GetItf()), c.children) << c.kind;
    }
}

// The table above compares only the texts of the children, which are empty for colours, so this
// test looks at the attributes of the first and the third child, Ambient and Specular. The type is
// named RGBAColorType, yet only red, green and blue are written.
TEST(LightSourceWriter, ColoursAreColourElementsAndOffIsFalse) {
    LightHolder holder;
    holder.light = new (nullptr, nullptr, 0) ZEL3DLightSourceRep;
    ASSERT_NE(holder.light, nullptr);
    LightValues values = Light(0, 180);
    values.isOn = 0;
    Fill(*holder.light, values);
    ZELLightXmlElement element;
    ASSERT_EQ(Gen::CreateKelvoLightSource(holder.light, "Light", element), S_OK);
    EXPECT_STREQ(element.GetAttribute(ACTIVE_S).ConvertToChar(), "false");
    const std::vector<ZELLightXmlElementItf*> children = ChildrenOf(element.GetItf());
    // The indexes 0 and 2 below need at least three children.
    ASSERT_GE(children.size(), 3u);
    EXPECT_EQ(
        AttributesOf(children[0]),
        (TextPairs{
            {"xsi:type", "RGBAColorType"}, {"red", "0.1"}, {"green", "0.2"}, {"blue", "0.3"}}));
    EXPECT_EQ(
        AttributesOf(children[2]),
        (TextPairs{{"xsi:type", "RGBAColorType"}, {"red", "0"}, {"green", "0.5"}, {"blue", "1"}}));
}

// The light is checked before the element is touched, so the name, the attributes and the children
// all stay empty.
TEST(LightSourceWriter, RefusesANullLight) {
    ZELLightXmlElement element;
    EXPECT_EQ(Gen::CreateKelvoLightSource(nullptr, "Light", element), E_INVALIDARG);
    EXPECT_EQ(element.GetItf()->GetName().GetLengthInChar(), 0);
    EXPECT_EQ(element.GetItf()->GetAttributeCount(), 0);
    EXPECT_EQ(element.GetItf()->GetChildCount(), 0);
}

// Only the type is set here. The outer angle is still a new light's 180, the value that makes a
// positional light a point light and not a spot.
TEST(LightSourceWriter, ANewPositionalLightIsAPointLight) {
    LightHolder holder;
    holder.light = new (nullptr, nullptr, 0) ZEL3DLightSourceRep;
    ASSERT_NE(holder.light, nullptr);
    holder.light->SetType(ZELPositionalLight);
    ZELLightXmlElement element;
    ASSERT_EQ(Gen::CreateKelvoLightSource(holder.light, "Light", element), S_OK);
    EXPECT_STREQ(element.GetAttribute(XSI_TYPE_S).ConvertToChar(), "PointLightSourceType");
}

// ---- Reader -----------------------------------------------------------------------------------

TEST(LightSourceReader, ReadsEachKind) {
    // Decimal text becomes the nearest float, so red='0.1' shows up as 0.100000001 in the
    // described light.
    const std::string colours = "<Ambient red='0.1' green='0.2' blue='0.3'/>"
                                "<Diffuse red='1' green='1' blue='1'/>"
                                "<Specular red='0' green='0.5' blue='1'/>";
    struct Case {
        std::string xml;
        const char* light;
    };
    // Where an element is silent, or its kind ignores a part, the values of a new light show
    // through: spot 180 0 and attenuations 1 0 0. A Direction is scaled to length 1: 0 3 4 has the
    // length 5 and becomes 0 0.6 0.8, up to float rounding.
    const Case cases[] = {
        {"<L active='true' xsi:type='SpotLightSourceType' outerAngle='30'"
         " constanteAttenuation='2' linearAttenuation='0.5' quadraticAttenuation='0.25'>" +
             colours + "<Position>1 2 3</Position><Direction>0 0 -1</Direction></L>",
         "type 1 on 1 colours 0.100000001 0.200000003 0.300000012 1 1 1 0 0.5 1 position 1 2 3 "
         "direction 0 0 -1 spot 30 0 attenuations 2 0.5 0.25"},
        // A point light keeps the spot parameters of a new light, so it is written back as one.
        {"<L active='true' xsi:type='PointLightSourceType' constanteAttenuation='1'"
         " linearAttenuation='0' quadraticAttenuation='0.1000000015'>" +
             colours + "<Position>1 2 3</Position><Direction>0 1 0</Direction></L>",
         "type 1 on 1 colours 0.100000001 0.200000003 0.300000012 1 1 1 0 0.5 1 position 1 2 3 "
         "direction 0 1 0 spot 180 0 attenuations 1 0 0.100000001"},
        // A directional light passes its Position over and takes no attenuation.
        {"<L active='true' xsi:type='DirectionalLightSourceType' constanteAttenuation='5'>" +
             colours + "<Position>1 2 3</Position><Direction>0 3 4</Direction></L>",
         "type 0 on 1 colours 0.100000001 0.200000003 0.300000012 1 1 1 0 0.5 1 position 0 0 0 "
         "direction 0 0.600000024 0.800000012 spot 180 0 attenuations 1 0 0"},
        // No xsi:type reads as directional; without colours and Direction come the zeros and
        // (1, 0, 0).
        {"<L><Position>1 2 3</Position></L>",
         "type 0 on 0 colours 0 0 0 0 0 0 0 0 0 position 0 0 0 direction 1 0 0 spot 180 0 "
         "attenuations 1 0 0"},
        // An unknown type is directional too; a later child overwrites an earlier one.
        {"<L xsi:type='AreaLightSourceType'><Direction>0 1 0</Direction>"
         "<Direction>0 0 1</Direction><Other/></L>",
         "type 0 on 0 colours 0 0 0 0 0 0 0 0 0 position 0 0 0 direction 0 0 1 spot 180 0 "
         "attenuations 1 0 0"},
    };
    for (const Case& c : cases) {
        LightHolder holder;
        ASSERT_EQ(Read(c.xml, holder), S_OK) << c.xml;
        ASSERT_NE(holder.light, nullptr);
        EXPECT_EQ(Describe(*holder.light), c.light) << c.xml;
    }
}

// Case and spaces count, the number 1 is not accepted, and a missing attribute leaves the light
// off just as an empty one does.
TEST(LightSourceReader, OnlyTheExactTextTrueTurnsTheLightOn) {
    const struct {
        const char* xml;
        int isOn;
    } cases[] = {
        {"<L active='true'/>", 1},
        {"<L active='True'/>", 0},
        {"<L active='TRUE'/>", 0},
        {"<L active='1'/>", 0},
        {"<L active=' true'/>", 0},
        {"<L active=''/>", 0},
        {"<L/>", 0},
    };
    for (const auto& c : cases) {
        LightHolder holder;
        ASSERT_EQ(Read(c.xml, holder), S_OK) << c.xml;
        EXPECT_EQ(holder.light->isOn, c.isOn) << c.xml;
    }
}

TEST(LightSourceReader, MissingOrNonNumericNumbersKeepTheNewLightsValues) {
    // Each missing attenuation and a missing outer angle take the new light's value
    // (attenuations 1, 0, 0, angle 180), never a neighbouring attribute's number.
    const struct {
        const char* xml;
        const char* spotAndAttenuations;
    } cases[] = {
        {"<L xsi:type='SpotLightSourceType' constanteAttenuation='3' linearAttenuation='2'"
         " quadraticAttenuation='0.5'/>",
         "spot 180 0 attenuations 3 2 0.5"},
        {"<L xsi:type='SpotLightSourceType' constanteAttenuation='3' quadraticAttenuation='7'"
         " outerAngle='abc'/>",
         "spot 180 0 attenuations 3 0 7"},
        {"<L xsi:type='PointLightSourceType' constanteAttenuation='x' linearAttenuation='2'/>",
         "spot 180 0 attenuations 1 2 0"},
        {"<L xsi:type='SpotLightSourceType' outerAngle='-10' quadraticAttenuation=''/>",
         "spot -10 0 attenuations 1 0 0"},
    };
    // An outer angle of -10 is taken over unchanged, so the reader sets no lower bound at 0. Text
    // that is not a number, and empty text, count as missing.
    for (const auto& c : cases) {
        LightHolder holder;
        ASSERT_EQ(Read(c.xml, holder), S_OK) << c.xml;
        // Only the end of the description matters here: from the word spot on it holds the two
        // spot parameters and the three attenuations.
        const std::string described = Describe(*holder.light);
        EXPECT_EQ(described.substr(described.find("spot")), c.spotAndAttenuations) << c.xml;
    }
}

// The failing children are a Diffuse without green, a Position with two numbers and an empty
// Direction. The first element also has a good Ambient and active='true', and neither reaches the
// light, so values are applied only once the children have been read. A caller has to release the
// light after E_FAIL as well.
TEST(LightSourceReader, ABadChildFailsButTheCallerGetsTheLight) {
    const char* const elements[] = {
        "<L xsi:type='PointLightSourceType' active='true'>"
        "<Ambient red='1' green='1' blue='1'/><Diffuse red='1' blue='1'/></L>",
        "<L xsi:type='SpotLightSourceType'><Position>1 2</Position></L>",
        "<L><Direction/></L>",
    };
    for (const char* xml : elements) {
        LightHolder holder;
        EXPECT_EQ(Read(xml, holder), E_FAIL) << xml;
        ASSERT_NE(holder.light, nullptr) << xml;
        // Only the type is set; the rest is still a new light's.
        LightHolder fresh;
        // A second new light of the same type serves as the expected value, so the test does not
        // repeat the default numbers.
        fresh.light = new (nullptr, nullptr, 0) ZEL3DLightSourceRep;
        fresh.light->SetType(holder.light->GetType());
        EXPECT_EQ(Describe(*holder.light), Describe(*fresh.light)) << xml;
    }
    // A Position is not read for a directional light, so it cannot fail one.
    LightHolder holder;
    EXPECT_EQ(Read("<L><Position>1 2</Position></L>", holder), S_OK);
}

// The two refusals differ in what they can touch: without an output pointer there is nothing to
// write to, and with a null element the caller's pointer keeps its value.
TEST(LightSourceReader, RefusesNullArguments) {
    ZELLightXmlElement root = ParseXml("<L/>");
    EXPECT_EQ(Tr::TranslateKelvoLightSource(root.GetItf(), nullptr), E_INVALIDARG);
    LightHolder previous;
    previous.light = new (nullptr, nullptr, 0) ZEL3DLightSourceRep;
    // The reader gets a copy of the pointer, so whatever it writes there, previous still releases
    // the light that the test made.
    ZEL3DLightSourceRep* light = previous.light;
    EXPECT_EQ(Tr::TranslateKelvoLightSource(nullptr, &light), E_INVALIDARG);
    EXPECT_EQ(light, previous.light);
}

TEST(LightSourceReader, NoMemoryGivesOutOfMemoryAndANullLight) {
    if (!ZELReplacedOperatorNewReachesLibraries()) {
        GTEST_SKIP() << "the operator new replaced here does not serve the library's allocations "
                        "(each Windows DLL keeps its own)";
    }
    ZELLightXmlElement root = ParseXml("<L xsi:type='PointLightSourceType' active='true'/>");
    LightHolder previous;
    previous.light = new (nullptr, nullptr, 0) ZEL3DLightSourceRep;
    ZEL3DLightSourceRep* light = previous.light;
    refuseNothrowAllocation = true;
    const long result = Tr::TranslateKelvoLightSource(root.GetItf(), &light);
    refuseNothrowAllocation = false;
    EXPECT_EQ(result, E_OUTOFMEMORY);
    EXPECT_EQ(light, nullptr);
}

// PartlyReadableNode stands in for the root and gives null for chosen children; its last argument
// says whether the position moves on after such a null. The light reader still returns S_OK in
// both cases, while the viewpoint readers fail on a null child.
TEST(LightSourceReader, AChildThatCannotBeHadIsPassedOver) {
    ZELLightXmlElement root =
        ParseXml("<L><Ambient red='1' green='0' blue='0'/><Direction>0 1 0</Direction></L>");
    const std::vector<ZELLightXmlElementItf*> children = ChildrenOf(root.GetItf());

    // Where the position moves on, the children after it are still read.
    PartlyReadableNode movingOn(root.GetItf(), {nullptr, children[0], nullptr, children[1]}, true);
    LightHolder read;
    ASSERT_EQ(Tr::TranslateKelvoLightSource(&movingOn, &read.light), S_OK);
    const std::string described = Describe(*read.light);
    EXPECT_NE(described.find("colours 1 0 0 "), std::string::npos) << described;
    EXPECT_NE(described.find("direction 0 1 0 "), std::string::npos) << described;

    // Where it stays, the scan ends there instead of asking for the same child for ever.
    PartlyReadableNode stuck(root.GetItf(), {children[0], nullptr, children[1]}, false);
    LightHolder partial;
    ASSERT_EQ(Tr::TranslateKelvoLightSource(&stuck, &partial.light), S_OK);
    // One request gives Ambient and one gives null. A third would mean that the scan went on
    // although the position no longer moves.
    EXPECT_LE(stuck.requests, 2);
    // The Direction 0 1 0 lies behind the null and is not reached, so the light gets 1 0 0, the
    // direction used when an element has none.
    EXPECT_NE(Describe(*partial.light).find("direction 1 0 0 "), std::string::npos);
}

// ---- Round trips through XML text -------------------------------------------------------------

TEST(LightSourceRoundTrip, EveryLightReadsBackTheSame) {
    // What the element does not carry is left at a new light's values: the position and the
    // attenuations of a directional light, the direction of a point light, the spot
    // parameters of a point light and the second spot parameter of a spot.
    const LightValues lights[] = {
        {0, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {0, 0, 0}, Direction(0, 0, -1), 180, 0, {1, 0, 0}, 1},
        {0,
         {0.25f, 0.5f, 0.75f},
         {0.1f, 0.2f, 0.3f},
         {1, 0, 0},
         {0, 0, 0},
         Direction(1, 0, 0),
         180,
         0,
         {1, 0, 0},
         0},
        {1,
         {0.5f, 0.5f, 0.5f},
         {1, 1, 1},
         {0, 0, 0},
         {1.5f, -2, 1e6f},
         Direction(1, 0, 0),
         180,
         0,
         {1, 0.5f, 0.1f},
         1},
        {1,
         {0, 0, 0},
         {0.9f, 0.8f, 0.7f},
         {1, 1, 1},
         {-0.1f, 0.2f, 3},
         Direction(0, -1, 0),
         45,
         0,
         {0.1f, 0.01f, 0.001f},
         1},
        {1,
         {0, 0, 0},
         {1, 1, 1},
         {1, 1, 1},
         {0, 0, 0},
         Direction(1, 0, 0),
         0.785f,
         0,
         {1, 0, 0},
         0},
    };
    // The rows are two directional lights, one point light and two spots; among the positional
    // ones the angle 180 marks the point light. Describe compares all values, so a row has to hold
    // a new light's value wherever the element carries none.
    for (const LightValues& values : lights) {
        LightHolder written;
        written.light = new (nullptr, nullptr, 0) ZEL3DLightSourceRep;
        ASSERT_NE(written.light, nullptr);
        Fill(*written.light, values);
        ZELLightXmlElement element;
        ASSERT_EQ(Gen::CreateKelvoLightSource(written.light, "Light", element), S_OK);
        LightHolder read;
        // The result of ThroughXmlText is used within this one expression, so no pointer from
        // GetItf is kept after it.
        ASSERT_EQ(Tr::TranslateKelvoLightSource(ThroughXmlText(element).GetItf(), &read.light),
                  S_OK);
        ASSERT_NE(read.light, nullptr);
        // Exact equality is possible because ten significant digits are enough to find the same
        // float again: 0.1000000015 reads back as 0.1f.
        EXPECT_EQ(Describe(*read.light), Describe(*written.light));
    }
}

} // namespace
