#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>

// The product-structure writers have no readers in this library: the elements are only
// written. Ids and owners are "%u" text; names and other texts go in unchanged.

namespace {

typedef ZELKelvoLightGeneratorServices Generator;

// An id as "%u" text. False only when memory cannot be had.
bool BuildIdText(unsigned int id, ZELUnicodeString& text) {
    return text.BuildFromNum(id, "%u") != 0;
}

// The id and name attributes and the two link children shared by an instance and an instance
// representation. S_OK, or E_FAIL when a link child cannot be written, or an attribute (a
// refused one leaves the rest to be written).
long WriteInstance(ZELLightXmlElement& element, const ZELUnicodeString& name,
                   unsigned int aggregatedBy, const ZELUnicodeString& instanceOf, unsigned int id) {
    const long entity = Generator::CreateKelvoEntityType(element, name, id);
    if (Generator::CreateKelvoNodeWithValue(element, IS_AGGREGATED_BY_S, aggregatedBy) < 0 ||
        Generator::CreateKelvoNodeWithValue(element, IS_INSTANCE_OF_S, instanceOf) < 0) {
        return E_FAIL;
    }
    return entity;
}

// Appends the InstanceRep child to parent and fills it. S_OK or E_FAIL.
long WriteInstanceRep(ZELLightXmlElement& parent, const ZELUnicodeString& name,
                      unsigned int aggregatedBy, const ZELUnicodeString& instanceOf,
                      unsigned int id) {
    ZELLightXmlElement instanceRep;
    if (Generator::CreateKelvoNodeWithAttribute(parent, INSTANCE_REP_S, XSI_TYPE_S,
                                                INSTANCE_REP_TYPE_S, instanceRep) < 0) {
        return E_FAIL;
    }
    return WriteInstance(instanceRep, name, aggregatedBy, instanceOf, id);
}

// The texts that only the nine-argument ReferenceRep writer has.
struct ReferenceRepDetails {
    const ZELUnicodeString& version;
    const ZELUnicodeString& discipline;
    const ZELUnicodeString& usage;
    const ZELUnicodeString& nature;
};

// Appends the ReferenceRep child to parent and fills it; details is null for the five-argument
// form (no version attribute, no V_ children). S_OK, or E_FAIL when the child cannot be named,
// appended or typed, or one of format, version and associatedFile is refused. The children
// holding texts are written where possible and never reported.
long WriteReferenceRep(ZELLightXmlElement& parent, const ZELUnicodeString& name, unsigned int id,
                       const ZELUnicodeString& format, const ZELUnicodeString& associatedFile,
                       const ReferenceRepDetails* details) {
    ZELLightXmlElement referenceRep;
    if (Generator::CreateKelvoNodeWithAttribute(parent, REFERENCE_REP_S, XSI_TYPE_S,
                                                REFERENCE_REP_TYPE_S, referenceRep) < 0) {
        return E_FAIL;
    }
    if (Generator::CreateKelvoReferenceType(referenceRep, name, id) < 0 ||
        Generator::AddXmlNodeAttribute(referenceRep, FORMAT_S, format) < 0 ||
        (details != nullptr &&
         Generator::AddXmlNodeAttribute(referenceRep, VERSION_S, details->version) < 0) ||
        Generator::AddXmlNodeAttribute(referenceRep, ASSOCIATED_FILE_S, associatedFile) < 0) {
        return E_FAIL;
    }
    // The three classification texts go together: one missing makes the others meaningless.
    if (details != nullptr && !details->discipline.IsEmpty() && !details->usage.IsEmpty() &&
        !details->nature.IsEmpty()) {
        if (Generator::CreateKelvoNodeWithValue(referenceRep, V_DISCIPLINE_S, details->discipline) <
                0 ||
            Generator::CreateKelvoNodeWithValue(referenceRep, V_USAGE_S, details->usage) < 0 ||
            Generator::CreateKelvoNodeWithValue(referenceRep, V_NATURE_S, details->nature) < 0) {
            return E_FAIL;
        }
    }
    return S_OK;
}

} // namespace

long ZELKelvoLightGeneratorServices::CreateKelvoEntityType(ZELLightXmlElement& element,
                                                           const ZELUnicodeString& name,
                                                           unsigned int id) {
    const bool idWritten = AddXmlNodeAttribute(element, ID_S, id) == S_OK;
    return AddXmlNodeAttribute(element, NAME_S, name) == S_OK && idWritten ? S_OK : E_FAIL;
}

long ZELKelvoLightGeneratorServices::CreateKelvoReferenceType(ZELLightXmlElement& element,
                                                              const ZELUnicodeString& name,
                                                              unsigned int id) {
    const long entity = CreateKelvoEntityType(element, name, id);
    return CreateKelvoNodeWithValue(element, PLM_EXTERNALID_S, name) == S_OK ? entity : E_FAIL;
}

long ZELKelvoLightGeneratorServices::CreateKelvoInstanceType(ZELLightXmlElement& element,
                                                             const ZELUnicodeString& name,
                                                             unsigned int aggregatedBy,
                                                             const ZELUnicodeString& instanceOf,
                                                             unsigned int id) {
    return WriteInstance(element, name, aggregatedBy, instanceOf, id);
}

long ZELKelvoLightGeneratorServices::CreateKelvoInstanceType(ZELLightXmlElement& element,
                                                             const ZELUnicodeString& name,
                                                             unsigned int aggregatedBy,
                                                             unsigned int instanceOf,
                                                             unsigned int id) {
    ZELUnicodeString instanceOfText;
    if (!BuildIdText(instanceOf, instanceOfText)) {
        return E_FAIL;
    }
    return WriteInstance(element, name, aggregatedBy, instanceOfText, id);
}

long ZELKelvoLightGeneratorServices::CreateKelvoInstanceRepType(ZELLightXmlElement& parent,
                                                                const ZELUnicodeString& name,
                                                                unsigned int aggregatedBy,
                                                                const ZELUnicodeString& instanceOf,
                                                                unsigned int id) {
    return WriteInstanceRep(parent, name, aggregatedBy, instanceOf, id);
}

long ZELKelvoLightGeneratorServices::CreateKelvoInstanceRepType(ZELLightXmlElement& parent,
                                                                const ZELUnicodeString& name,
                                                                unsigned int aggregatedBy,
                                                                unsigned int instanceOf,
                                                                unsigned int id) {
    ZELUnicodeString instanceOfText;
    if (!BuildIdText(instanceOf, instanceOfText)) {
        return E_FAIL;
    }
    return WriteInstanceRep(parent, name, aggregatedBy, instanceOfText, id);
}

long ZELKelvoLightGeneratorServices::CreateKelvoReferenceRepType(
    ZELLightXmlElement& parent, const ZELUnicodeString& name, unsigned int id,
    const ZELUnicodeString& format, const ZELUnicodeString& associatedFile) {
    return WriteReferenceRep(parent, name, id, format, associatedFile, nullptr);
}

long ZELKelvoLightGeneratorServices::CreateKelvoReferenceRepType(
    ZELLightXmlElement& parent, const ZELUnicodeString& name, unsigned int id,
    const ZELUnicodeString& format, const ZELUnicodeString& version,
    const ZELUnicodeString& associatedFile, const ZELUnicodeString& discipline,
    const ZELUnicodeString& usage, const ZELUnicodeString& nature) {
    const ReferenceRepDetails details{version, discipline, usage, nature};
    return WriteReferenceRep(parent, name, id, format, associatedFile, &details);
}

long ZELKelvoLightGeneratorServices::CreateKelvoRepFormatType(
    ZELLightXmlElement& parent, unsigned int owner, const ZELUnicodeString& format,
    const ZELUnicodeString& associatedFile) {
    ZELLightXmlElement repFormat;
    if (CreateKelvoNodeWithAttribute(parent, REP_FORMAT_S, XSI_TYPE_S, REP_FORMAT_TYPE_S,
                                     repFormat) < 0 ||
        AddXmlNodeAttribute(repFormat, OWNER_S, owner) < 0 ||
        AddXmlNodeAttribute(repFormat, FORMAT_S, format) < 0 ||
        AddXmlNodeAttribute(repFormat, ASSOCIATED_FILE_S, associatedFile) < 0) {
        return E_FAIL;
    }
    return S_OK;
}
