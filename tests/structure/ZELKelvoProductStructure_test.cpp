#include "ZELKelvoStructureTestTree.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

typedef ZELKelvoLightGeneratorServices Generator;

// A parent that already holds one child, to show that the appending writers leave it alone.
ZELLightXmlElement ParentWithOneChild() {
    ZELLightXmlElement parent;
    ZELLightXmlElement existing;
    existing.SetName("Existing");
    parent.AddChild(existing);
    return parent;
}

TEST(ZELKelvoProductStructure, EntityAddsIdAndNameOnly) {
    struct Case {
        unsigned int id;
        const char* text;
    };
    const Case cases[] = {{0u, "0"}, {4294967295u, "4294967295"}};
    for (const Case& c : cases) {
        ZELLightXmlElement element;
        ASSERT_EQ(S_OK, Generator::CreateKelvoEntityType(element, "Part", c.id));
        EXPECT_EQ(TextPairs({{"id", c.text}, {"name", "Part"}}), AttributesOf(element.GetItf()));
        EXPECT_TRUE(element.GetItf()->GetName().IsEmpty());
        EXPECT_EQ(0, element.GetItf()->GetChildCount());
    }
}

TEST(ZELKelvoProductStructure, ReferenceRepeatsItsNameInPlmExternalId) {
    ZELLightXmlElement element;
    ASSERT_EQ(S_OK, Generator::CreateKelvoReferenceType(element, "Wheel", 7));
    EXPECT_EQ(TextPairs({{"id", "7"}, {"name", "Wheel"}}), AttributesOf(element.GetItf()));
    EXPECT_EQ(TextPairs({{"PLM_ExternalID", "Wheel"}}), ChildTextsOf(element.GetItf()));
    EXPECT_TRUE(element.GetItf()->GetName().IsEmpty());
}

// Both overloads of each instance writer, given aggregating id 1, instance-of 2 and id 3: the
// instance's own id comes last.
TEST(ZELKelvoProductStructure, InstanceWritersPutTheOwnIdLastAndLinkInOrder) {
    typedef std::function<long(ZELLightXmlElement&)> Writer;
    const Writer fillers[] = {
        [](ZELLightXmlElement& e) { return Generator::CreateKelvoInstanceType(e, "I", 1, 2u, 3); },
        [](ZELLightXmlElement& e) {
            return Generator::CreateKelvoInstanceType(e, "I", 1, ZELUnicodeString("2"), 3);
        },
    };
    for (const Writer& fill : fillers) {
        ZELLightXmlElement element;
        ASSERT_EQ(S_OK, fill(element));
        EXPECT_EQ(TextPairs({{"id", "3"}, {"name", "I"}}), AttributesOf(element.GetItf()));
        EXPECT_EQ(TextPairs({{"IsAggregatedBy", "1"}, {"IsInstanceOf", "2"}}),
                  ChildTextsOf(element.GetItf()));
        EXPECT_TRUE(element.GetItf()->GetName().IsEmpty());
    }

    const Writer appenders[] = {
        [](ZELLightXmlElement& p) {
            return Generator::CreateKelvoInstanceRepType(p, "IR", 1, 2u, 3);
        },
        [](ZELLightXmlElement& p) {
            return Generator::CreateKelvoInstanceRepType(p, "IR", 1, ZELUnicodeString("2"), 3);
        },
    };
    for (const Writer& append : appenders) {
        ZELLightXmlElement parent = ParentWithOneChild();
        ASSERT_EQ(S_OK, append(parent));
        const auto children = ChildrenOf(parent.GetItf());
        ASSERT_EQ(2u, children.size());
        EXPECT_EQ(TextPairs({{"Existing", ""}, {"InstanceRep", ""}}),
                  ChildTextsOf(parent.GetItf()));
        EXPECT_EQ(0, children[0]->GetChildCount());
        EXPECT_EQ(TextPairs({{"xsi:type", "InstanceRepType"}, {"id", "3"}, {"name", "IR"}}),
                  AttributesOf(children[1]));
        EXPECT_EQ(TextPairs({{"IsAggregatedBy", "1"}, {"IsInstanceOf", "2"}}),
                  ChildTextsOf(children[1]));
    }
}

TEST(ZELKelvoProductStructure, TextInstanceOfIsWrittenUnchangedEvenEmpty) {
    const char* texts[] = {"", "urn:part#12 <b>"};
    for (const char* text : texts) {
        ZELLightXmlElement element;
        ASSERT_EQ(S_OK, Generator::CreateKelvoInstanceType(element, "I", 4294967295u, text, 0));
        EXPECT_EQ(TextPairs({{"IsAggregatedBy", "4294967295"}, {"IsInstanceOf", text}}),
                  ChildTextsOf(element.GetItf()));

        ZELLightXmlElement parent;
        ASSERT_EQ(S_OK, Generator::CreateKelvoInstanceRepType(parent, "IR", 1, text, 3));
        EXPECT_EQ(TextPairs({{"IsAggregatedBy", "1"}, {"IsInstanceOf", text}}),
                  ChildTextsOf(ChildrenOf(parent.GetItf()).at(0)));
    }
}

TEST(ZELKelvoProductStructure, ShortReferenceRepHasNoVersionAndCallsAppendInOrder) {
    ZELLightXmlElement parent = ParentWithOneChild();
    ASSERT_EQ(S_OK, Generator::CreateKelvoReferenceRepType(parent, "Body", 10, "TESS", "a.3dt"));
    ASSERT_EQ(S_OK, Generator::CreateKelvoReferenceRepType(parent, "Lid", 11, "UVR", "b.uvr"));

    const auto children = ChildrenOf(parent.GetItf());
    ASSERT_EQ(3u, children.size());
    EXPECT_EQ("Existing", std::string(children[0]->GetName().ConvertToChar()));
    EXPECT_EQ(TextPairs({{"xsi:type", "ReferenceRepType"},
                         {"id", "10"},
                         {"name", "Body"},
                         {"format", "TESS"},
                         {"associatedFile", "a.3dt"}}),
              AttributesOf(children[1]));
    EXPECT_EQ(TextPairs({{"PLM_ExternalID", "Body"}}), ChildTextsOf(children[1]));
    EXPECT_EQ("ReferenceRep", std::string(children[2]->GetName().ConvertToChar()));
    EXPECT_EQ("11", std::string(children[2]->GetAttribute(ZELUnicodeString("id")).ConvertToChar()));
}

// The V_ children come all three or not at all.
TEST(ZELKelvoProductStructure, LongReferenceRepWritesClassificationOnlyWhenComplete) {
    struct Case {
        const char* discipline;
        const char* usage;
        const char* nature;
        bool written;
    };
    const Case cases[] = {
        {"Design", "3DRep", "Definition", true},
        {"", "3DRep", "Definition", false},
        {"Design", "", "Definition", false},
        {"Design", "3DRep", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.discipline) + "/" + c.usage + "/" + c.nature);
        ZELLightXmlElement parent;
        ASSERT_EQ(S_OK,
                  Generator::CreateKelvoReferenceRepType(parent, "Body", 10, "TESS", "2.2", "a.3dt",
                                                         c.discipline, c.usage, c.nature));
        const auto children = ChildrenOf(parent.GetItf());
        ASSERT_EQ(1u, children.size());
        EXPECT_EQ(TextPairs({{"xsi:type", "ReferenceRepType"},
                             {"id", "10"},
                             {"name", "Body"},
                             {"format", "TESS"},
                             {"version", "2.2"},
                             {"associatedFile", "a.3dt"}}),
                  AttributesOf(children[0]));
        TextPairs expected = {{"PLM_ExternalID", "Body"}};
        if (c.written) {
            expected.insert(
                expected.end(),
                {{"V_discipline", c.discipline}, {"V_usage", c.usage}, {"V_nature", c.nature}});
        }
        EXPECT_EQ(expected, ChildTextsOf(children[0]));
    }
}

TEST(ZELKelvoProductStructure, RepFormatHasOwnerButNeitherIdNorName) {
    ZELLightXmlElement parent = ParentWithOneChild();
    ASSERT_EQ(S_OK, Generator::CreateKelvoRepFormatType(parent, 4294967295u, "TESS", "a.3dt"));
    const auto children = ChildrenOf(parent.GetItf());
    ASSERT_EQ(2u, children.size());
    EXPECT_EQ("RepFormat", std::string(children[1]->GetName().ConvertToChar()));
    EXPECT_EQ(TextPairs({{"xsi:type", "RepFormatType"},
                         {"owner", "4294967295"},
                         {"format", "TESS"},
                         {"associatedFile", "a.3dt"}}),
              AttributesOf(children[1]));
    EXPECT_EQ(0, children[1]->GetChildCount());
}

// An element the tree refuses everything on: the identity writers do not report it, every
// writer that makes a link or a new child does.
TEST(ZELKelvoProductStructure, RefusedElementFailsExactlyTheWritersThatReportIt) {
    struct Case {
        const char* writer;
        long expected;
        std::function<long(ZELLightXmlElement&)> call;
    };
    const Case cases[] = {
        {"Entity", E_FAIL,
         [](ZELLightXmlElement& e) { return Generator::CreateKelvoEntityType(e, "N", 1); }},
        {"Reference", E_FAIL,
         [](ZELLightXmlElement& e) { return Generator::CreateKelvoReferenceType(e, "N", 1); }},
        {"Instance(id)", E_FAIL,
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvoInstanceType(e, "N", 1, 2u, 3);
         }},
        {"Instance(text)", E_FAIL,
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvoInstanceType(e, "N", 1, ZELUnicodeString("2"), 3);
         }},
        {"InstanceRep(id)", E_FAIL,
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvoInstanceRepType(e, "N", 1, 2u, 3);
         }},
        {"InstanceRep(text)", E_FAIL,
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvoInstanceRepType(e, "N", 1, ZELUnicodeString("2"), 3);
         }},
        {"ReferenceRep(5)", E_FAIL,
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvoReferenceRepType(e, "N", 1, "F", "f");
         }},
        {"ReferenceRep(9)", E_FAIL,
         [](ZELLightXmlElement& e) {
             return Generator::CreateKelvoReferenceRepType(e, "N", 1, "F", "1", "f", "d", "u", "n");
         }},
        {"RepFormat", E_FAIL,
         [](ZELLightXmlElement& e) { return Generator::CreateKelvoRepFormatType(e, 1, "F", "f"); }},
    };
    for (const Case& c : cases) {
        ZELLightXmlElement refusing = RefusingElement();
        EXPECT_EQ(c.expected, c.call(refusing)) << c.writer;
    }
}

std::string XmlText(const ZELLightXmlElement& root) {
    ZELLightXmlMemoryOutputStream stream;
    EXPECT_EQ(S_OK, ZELLightXmlWriter::Write(root.GetItf(), stream, 2));
    return std::string(stream.GetBuffer(), stream.GetLength());
}

// A car made of one wheel with its tessellated shape, written the way a host assembles it:
// the host names and types the reference and instance elements, the writers fill them.
TEST(ZELKelvoProductStructure, SmallProductStructureAsXmlText) {
    ZELLightXmlElement root;
    ASSERT_NE(0, root.SetName(PRODUCT_STRUCTURE_S));
    ZELLightXmlElement car;
    ZELLightXmlElement wheel;
    ZELLightXmlElement wheelInCar;
    for (ZELLightXmlElement* element : {&car, &wheel}) {
        ASSERT_NE(0, element->SetName(REFERENCE_3D_S));
        ASSERT_NE(0, element->AddAttribute(XSI_TYPE_S, REFERENCE_3D_TYPE_S));
        ASSERT_NE(0, root.AddChild(*element));
    }
    ASSERT_NE(0, wheelInCar.SetName(INSTANCE_3D_S));
    ASSERT_NE(0, wheelInCar.AddAttribute(XSI_TYPE_S, INSTANCE_3D_TYPE_S));
    ASSERT_NE(0, root.AddChild(wheelInCar));

    ASSERT_EQ(S_OK, Generator::CreateKelvoReferenceType(car, "Car", 1));
    ASSERT_EQ(S_OK, Generator::CreateKelvoReferenceType(wheel, "Wheel & hub", 2));
    ASSERT_EQ(S_OK, Generator::CreateKelvoInstanceType(wheelInCar, "Wheel.1", 1, 2u, 3));
    ASSERT_EQ(S_OK, Generator::CreateKelvoReferenceRepType(root, "WheelShape", 4, TESSELLATED_S,
                                                           "2.2", "urn:kelvo:Wheel.rep", "Design",
                                                           "3DRep", "Definition"));
    ASSERT_EQ(S_OK, Generator::CreateKelvoInstanceRepType(root, "WheelShape.1", 2, 4u, 5));
    ASSERT_EQ(S_OK,
              Generator::CreateKelvoRepFormatType(root, 4, TESSELLATED_S, "urn:kelvo:Wheel.rep"));

    const std::string expected = R"(<?xml version="1.0" encoding="UTF-8"?>
<ProductStructure>
  <Reference3D xsi:type="Reference3DType" id="1" name="Car">
    <PLM_ExternalID>Car</PLM_ExternalID>
  </Reference3D>
  <Reference3D xsi:type="Reference3DType" id="2" name="Wheel &amp; hub">
    <PLM_ExternalID>Wheel &amp; hub</PLM_ExternalID>
  </Reference3D>
  <Instance3D xsi:type="Instance3DType" id="3" name="Wheel.1">
    <IsAggregatedBy>1</IsAggregatedBy>
    <IsInstanceOf>2</IsInstanceOf>
  </Instance3D>
  <ReferenceRep xsi:type="ReferenceRepType" id="4" name="WheelShape" format="TESSELLATED" version="2.2" associatedFile="urn:kelvo:Wheel.rep">
    <PLM_ExternalID>WheelShape</PLM_ExternalID>
    <V_discipline>Design</V_discipline>
    <V_usage>3DRep</V_usage>
    <V_nature>Definition</V_nature>
  </ReferenceRep>
  <InstanceRep xsi:type="InstanceRepType" id="5" name="WheelShape.1">
    <IsAggregatedBy>2</IsAggregatedBy>
    <IsInstanceOf>4</IsInstanceOf>
  </InstanceRep>
  <RepFormat xsi:type="RepFormatType" owner="4" format="TESSELLATED" associatedFile="urn:kelvo:Wheel.rep"/>
</ProductStructure>
)";
    const std::string text = XmlText(root);
    EXPECT_EQ(expected, text);

    // The text reads back as the same tree.
    ZELLightXmlElement parsed;
    ASSERT_EQ(S_OK, ZELLightXmlReader::ReadBuffer(text.data(), text.size(), parsed));
    EXPECT_EQ(expected, XmlText(parsed));
}

} // namespace
