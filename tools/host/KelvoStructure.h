#ifndef KelvoStructure_h
#define KelvoStructure_h

// The product structure of a main document as a host sees it: the references, instances and
// representations its ProductStructure element holds, read into plain strings.

#include <ZELPlatform/ZELLightXmlElement.h>
#include <ZELPlatform/ZELUnicodeString.h>

#include <string>
#include <vector>

// The product structure of a main document: its references, instances, representations,
// representation instances and formats, with the line each came from.
struct KelvoStructure {
    struct Item {
        std::string kind;   // element name: "Reference3D", "Instance3D", "ReferenceRep" ...
        std::string id;     // id attribute ("owner" for a RepFormat)
        std::string name;   // name attribute
        std::string parent; // IsAggregatedBy (instances)
        std::string target; // IsInstanceOf (instances)
        std::string format; // format attribute (ReferenceRep, RepFormat)
        std::string file;   // associatedFile attribute (ReferenceRep, RepFormat)
        int line = 0;
        int ordinal = 0; // 1-based among the items of its kind; 0 when it is the only one
    };
    bool found = false; // the document has a ProductStructure element
    std::string rootId; // the ProductStructure's root attribute
    std::string path;   // the ProductStructure element's path in the document
    std::vector<Item> references;
    std::vector<Item> instances;
    std::vector<Item> representations;
    std::vector<Item> representationInstances;
    std::vector<Item> formats;

    // The element path of item in the document, for reports ("/Model/ProductStructure/
    // Instance3D[2]"); made only when a report needs it.
    std::string PathOf(const Item& item) const;
};

// The main document that a parsed manifest's Root element names; false when it names none.
bool KelvoMainDocumentOf(ZELLightXmlElementItf* manifest, std::string& mainDocument);

// Collects the product structure below root (its ProductStructure child).
void KelvoReadStructure(ZELLightXmlElementItf* root, KelvoStructure& structure);

// The text of a child element called name, or "" when there is none.
std::string KelvoChildValue(ZELLightXmlElementItf* element, const ZELUnicodeString& name);

// The path of a child element, "/Model/ProductStructure/Instance3D[2]": a 1-based index is
// added where the parent has several children of that name.
std::string KelvoChildPath(const std::string& parentPath, ZELLightXmlElementItf* parent,
                           ZELLightXmlElementItf* child);

#endif
