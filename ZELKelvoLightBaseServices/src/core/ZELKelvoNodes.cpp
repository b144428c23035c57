// Generic node, attribute and child-search operations on which every element family builds.

#include "core/ZELKelvoNumberText.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightConstants.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightGeneratorServices.h>
#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>

namespace {

// The value texts of attributes and child values, by the type of the value.
ZELUnicodeString ValueText(unsigned int value) {
    // Decimal digits without a sign or padding. The two overloads take exactly unsigned int and
    // double, so an int argument would be ambiguous between them and has to be converted by the
    // caller first.
    ZELUnicodeString text;
    text.BuildFromNum(value, "%u");
    return text;
}
ZELUnicodeString ValueText(double value) {
    ZELUnicodeString text;
    // "%g" keeps six significant digits and switches to exponent form for large or small values:
    // 0.1234567 is written as 0.123457 and 1234567 as 1.23457e+06. A double read back can
    // therefore differ from the one written. The "%le" used by the readers accepts both forms.
    text.BuildFromNum(value, "%g");
    return text;
}

// Turns the element's zero or non-zero answer into a result code. An empty text is passed on like
// any other, so only the number path below refuses it.
long AddAttributeText(ZELLightXmlElement& element, const ZELUnicodeString& name,
                      const ZELUnicodeString& text) {
    return element.AddAttribute(name, text) != 0 ? S_OK : E_FAIL;
}

// The text of a number is empty only when it could not be had.
long AddNumberAttribute(ZELLightXmlElement& element, const ZELUnicodeString& name,
                        const ZELUnicodeString& text) {
    // The text is tested before the element is touched, so a number without a text adds no
    // attribute at all.
    return text.IsEmpty() ? E_FAIL : AddAttributeText(element, name, text);
}

// Names child and appends it: a refused name leaves the parent untouched.
long AppendNamedChild(ZELLightXmlElement& parent, const ZELUnicodeString& childName,
                      ZELLightXmlElement& child) {
    if (child.SetName(childName) == 0) {
        return E_FAIL;
    }
    // When the append is refused, child already carries its new name although it belongs to no
    // parent.
    return parent.AddChild(child) != 0 ? S_OK : E_FAIL;
}

// Appends the named child first and gives it its value afterwards: node sharing makes the value
// show in the tree.
long AppendChildWithValue(ZELLightXmlElement& parent, const ZELUnicodeString& childName,
                          const ZELUnicodeString& value, ZELLightXmlElement& child) {
    // The append and the value are two steps and nothing is rolled back: if the value is refused,
    // E_FAIL is returned while the named child stays in the parent without it. A caller that gets
    // a failure should not take the parent as unchanged.
    const long appended = AppendNamedChild(parent, childName, child);
    if (appended < 0) {
        return appended;
    }
    return child.SetValue(value) != 0 ? S_OK : E_FAIL;
}

long AppendChildWithNumber(ZELLightXmlElement& parent, const ZELUnicodeString& childName,
                           const ZELUnicodeString& text, ZELLightXmlElement& child) {
    // Testing the text before the append keeps a child without a value out of the parent when the
    // number has no text. The overloads that take a text value skip this test, so they can write
    // an empty value.
    return text.IsEmpty() ? E_FAIL : AppendChildWithValue(parent, childName, text, child);
}

long AppendChildWithAttribute(ZELLightXmlElement& parent, const ZELUnicodeString& childName,
                              const ZELUnicodeString& attributeName,
                              const ZELUnicodeString& attributeValue, ZELLightXmlElement& child) {
    // Same order as for a value: the child is in the tree before its attribute is added, and a
    // refused attribute leaves the bare child there.
    const long appended = AppendNamedChild(parent, childName, child);
    if (appended < 0) {
        return appended;
    }
    return AddAttributeText(child, attributeName, attributeValue);
}

// The one child scan of every search: the first direct child that passes, S_FALSE when none
// does, E_FAIL when a child cannot be had.
template <typename Passes>
long FindChild(ZELLightXmlElementItf* element, ZELLightXmlElementItf** found, Passes passes) {
    // The position is a cursor that GetNextChild moves forward, and 0 marks the end. An element
    // without children starts at 0, skips the loop and gives S_FALSE.
    ZELXmlPosition position = element->GetFirstChildPosition();
    while (position != 0) {
        ZELLightXmlElementItf* child = element->GetNextChild(position);
        if (child == nullptr) {
            // The scan has to stop here: going on with a position that may not have moved could
            // loop forever. Only children up to the first match are visited, so one that cannot be
            // had after the match goes unnoticed.
            return E_FAIL;
        }
        // The first match in child order wins and later duplicates are never looked at. The result
        // is the pointer GetNextChild gave, with no hold added here.
        if (passes(*child)) {
            *found = child;
            return S_OK;
        }
    }
    // S_FALSE is a success code, so a "< 0" test does not catch "not found"; callers must compare
    // with S_OK. *found is not written on this path: it keeps what it held before the scan.
    return S_FALSE;
}

// The searches other than by name report bad arguments as E_FAIL and clear the result first.
template <typename Passes>
long FindChildClearing(ZELLightXmlElementItf* element, ZELLightXmlElementItf** found,
                       Passes passes) {
    if (element == nullptr || found == nullptr) {
        return E_FAIL;
    }
    *found = nullptr;
    // With the result cleared beforehand, anything but S_OK leaves a null pointer, so callers of
    // these searches may test either the code or the pointer.
    return FindChild(element, found, passes);
}

} // namespace

// ---- Writers ---------------------------------------------------------------------------------

long ZELKelvoLightGeneratorServices::AddXmlNodeAttribute(ZELLightXmlElement& element,
                                                         const ZELUnicodeString& name,
                                                         const ZELUnicodeString& value) {
    // A text value may be empty here; the number overloads treat an empty text as a failure.
    return AddAttributeText(element, name, value);
}

long ZELKelvoLightGeneratorServices::AddXmlNodeAttribute(ZELLightXmlElement& element,
                                                         const ZELUnicodeString& name,
                                                         unsigned int value) {
    return AddNumberAttribute(element, name, ValueText(value));
}

long ZELKelvoLightGeneratorServices::AddXmlNodeAttribute(ZELLightXmlElement& element,
                                                         const ZELUnicodeString& name,
                                                         float value) {
    // Widening a float to double is exact, and the six digits of "%g" hide its binary tail:
    // 0.5859f is about 0.58590001 as a double and is still written as 0.5859.
    return AddNumberAttribute(element, name, ValueText(static_cast<double>(value)));
}

long ZELKelvoLightGeneratorServices::AddXmlNodeAttribute(ZELLightXmlElement& element,
                                                         const ZELUnicodeString& name,
                                                         double value) {
    return AddNumberAttribute(element, name, ValueText(value));
}

long ZELKelvoLightGeneratorServices::CreateKelvoNode(ZELLightXmlElement& parent,
                                                     const ZELUnicodeString& childName,
                                                     ZELLightXmlElement& child) {
    // The caller's child stays usable after the append: because nodes are shared, attributes,
    // values and children added to it later appear under parent too.
    return AppendNamedChild(parent, childName, child);
}

long ZELKelvoLightGeneratorServices::CreateKelvoNodeWithAttribute(
    ZELLightXmlElement& parent, const ZELUnicodeString& childName,
    const ZELUnicodeString& attributeName, const ZELUnicodeString& attributeValue) {
    // The local child is only a handle for the length of the call. Use the overload with a child
    // parameter when the new node needs further content.
    ZELLightXmlElement child;
    return AppendChildWithAttribute(parent, childName, attributeName, attributeValue, child);
}

long ZELKelvoLightGeneratorServices::CreateKelvoNodeWithAttribute(
    ZELLightXmlElement& parent, const ZELUnicodeString& childName,
    const ZELUnicodeString& attributeName, const ZELUnicodeString& attributeValue,
    ZELLightXmlElement& child) {
    return AppendChildWithAttribute(parent, childName, attributeName, attributeValue, child);
}

long ZELKelvoLightGeneratorServices::CreateKelvoNodeWithValue(ZELLightXmlElement& parent,
                                                              const ZELUnicodeString& childName,
                                                              const ZELUnicodeString& value) {
    ZELLightXmlElement child;
    return AppendChildWithValue(parent, childName, value, child);
}

long ZELKelvoLightGeneratorServices::CreateKelvoNodeWithValue(ZELLightXmlElement& parent,
                                                              const ZELUnicodeString& childName,
                                                              const ZELUnicodeString& value,
                                                              ZELLightXmlElement& child) {
    // The child comes back already attached and filled, so the caller can add attributes to it but
    // must not append it again.
    return AppendChildWithValue(parent, childName, value, child);
}

long ZELKelvoLightGeneratorServices::CreateKelvoNodeWithValue(ZELLightXmlElement& parent,
                                                              const ZELUnicodeString& childName,
                                                              unsigned int value) {
    // The text is made before the append is tried, so a failed number conversion leaves parent
    // untouched; the float and double overloads work the same way.
    ZELLightXmlElement child;
    return AppendChildWithNumber(parent, childName, ValueText(value), child);
}

long ZELKelvoLightGeneratorServices::CreateKelvoNodeWithValue(ZELLightXmlElement& parent,
                                                              const ZELUnicodeString& childName,
                                                              float value) {
    ZELLightXmlElement child;
    return AppendChildWithNumber(parent, childName, ValueText(static_cast<double>(value)), child);
}

long ZELKelvoLightGeneratorServices::CreateKelvoNodeWithValue(ZELLightXmlElement& parent,
                                                              const ZELUnicodeString& childName,
                                                              double value) {
    ZELLightXmlElement child;
    return AppendChildWithNumber(parent, childName, ValueText(value), child);
}

// ---- Readers ---------------------------------------------------------------------------------

namespace {

// The attribute's text, or null when it is missing or empty (the caller's value is then kept).
const ZELUnicodeString* AttributeText(ZELLightXmlElementItf* element,
                                      const ZELUnicodeString& name) {
    // The returned pointer refers to the string behind GetAttribute's reference, not to a copy.
    // The readers convert it at once and do not keep it.
    const ZELUnicodeString& text = element->GetAttribute(name);
    // Length zero covers both a missing and an empty attribute, so the readers cannot tell them
    // apart. A text of one blank has length 1 and goes on to the conversion.
    return text.GetLengthInChar() == 0 ? nullptr : &text;
}

} // namespace

long ZELKelvoLightTranslatorServices::GetAttributeValue(ZELLightXmlElementItf* element,
                                                        const ZELUnicodeString& name, int& value) {
    // This test must come first, since AttributeText uses the element without checking it.
    if (element == nullptr) {
        return E_INVALIDARG;
    }
    const ZELUnicodeString* text = AttributeText(element, name);
    if (text == nullptr) {
        // value has not been written yet, so a caller can store its default before the call and
        // read it afterwards whether or not the attribute exists.
        return ZEL_S_ATTRIBUTE_MISSING;
    }
    text->ConvertToNum(&value, "%d");
    return S_OK;
}

long ZELKelvoLightTranslatorServices::GetAttributeValue(ZELLightXmlElementItf* element,
                                                        const ZELUnicodeString& name,
                                                        float& value) {
    if (element == nullptr) {
        return E_INVALIDARG;
    }
    const ZELUnicodeString* text = AttributeText(element, name);
    if (text == nullptr) {
        return ZEL_S_ATTRIBUTE_MISSING;
    }
    // "%le" stores a double, so handing it the address of the float would write past its end. The
    // number is read into a local and narrowed afterwards, and value is assigned only once there
    // is a text.
    double number = 0.0;
    text->ConvertToNum(&number, "%le");
    value = ZELKelvoNearestFloat(number);
    return S_OK;
}

long ZELKelvoLightTranslatorServices::GetAttributeValue(ZELLightXmlElementItf* element,
                                                        const ZELUnicodeString& name,
                                                        double& value) {
    if (element == nullptr) {
        return E_INVALIDARG;
    }
    const ZELUnicodeString* text = AttributeText(element, name);
    if (text == nullptr) {
        return ZEL_S_ATTRIBUTE_MISSING;
    }
    // value is already a double, so it is filled directly, with no narrowing step as in the float
    // overload.
    text->ConvertToNum(&value, "%le");
    return S_OK;
}

long ZELKelvoLightTranslatorServices::GetChildNodeFromName(ZELLightXmlElementItf* element,
                                                           const ZELUnicodeString& childName,
                                                           ZELLightXmlElementItf** found) {
    // This search differs from the others in two ways: bad arguments give E_INVALIDARG, and *found
    // is not cleared. After S_FALSE or E_FAIL the caller's earlier pointer is still there, so the
    // code must be tested before the pointer is used.
    if (element == nullptr || found == nullptr) {
        return E_INVALIDARG;
    }
    // The test captures its arguments by reference, which holds because FindChild calls it only
    // during this call and does not store it.
    return FindChild(element, found,
                     [&](ZELLightXmlElementItf& child) { return child.GetName() == childName; });
}

long ZELKelvoLightTranslatorServices::GetChildNodeFromType(ZELLightXmlElementItf* element,
                                                           const ZELUnicodeString& type,
                                                           ZELLightXmlElementItf** found) {
    return FindChildClearing(element, found, [&](ZELLightXmlElementItf& child) {
        // The type is compared as plain text, including any prefix it is written with; no
        // namespace is resolved.
        return child.GetAttribute(XSI_TYPE_S) == type;
    });
}

long ZELKelvoLightTranslatorServices::GetChildNodeFromAttributeValue(
    ZELLightXmlElementItf* element, const ZELUnicodeString& attributeName,
    const ZELUnicodeString& attributeValue, ZELLightXmlElementItf** found) {
    return FindChildClearing(element, found, [&](ZELLightXmlElementItf& child) {
        // A missing attribute reads as an empty text, so a search for an empty value also accepts
        // a child that lacks the attribute.
        return child.GetAttribute(attributeName) == attributeValue;
    });
}

long ZELKelvoLightTranslatorServices::GetChildNodeFromNameAndAttributeValue(
    ZELLightXmlElementItf* element, const ZELUnicodeString& childName,
    const ZELUnicodeString& attributeName, const ZELUnicodeString& attributeValue,
    ZELLightXmlElementItf** found) {
    return FindChildClearing(element, found, [&](ZELLightXmlElementItf& child) {
        // Both conditions must hold on the same child. Among A with id 1, B with id 2 and A with
        // id 2, a search for A and id 2 passes over the first two and returns the third.
        return child.GetName() == childName && child.GetAttribute(attributeName) == attributeValue;
    });
}

long ZELKelvoLightTranslatorServices::GetChildNodeFromTypeAndAttributeValue(
    ZELLightXmlElementItf* element, const ZELUnicodeString& type,
    const ZELUnicodeString& attributeName, const ZELUnicodeString& attributeValue,
    ZELLightXmlElementItf** found) {
    return FindChildClearing(element, found, [&](ZELLightXmlElementItf& child) {
        // Like the search by name and attribute, but the type decides, so children with different
        // element names can match.
        return child.GetAttribute(XSI_TYPE_S) == type &&
               child.GetAttribute(attributeName) == attributeValue;
    });
}
