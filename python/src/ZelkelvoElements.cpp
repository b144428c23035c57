// zelkelvo.Element, its attribute view and its child iterator, and zelkelvo.parse. Every
// object designates a node of a framework tree; nothing is copied into Python.

#include "ZelkelvoCommon.h"

#include <ZELKelvoLightBaseServices/ZELKelvoLightTranslatorServices.h>
#include <ZELPlatform/ZELLightXmlMemoryOutputStream.h>
#include <ZELPlatform/ZELLightXmlReader.h>
#include <ZELPlatform/ZELLightXmlWriter.h>
#include <ZELPlatform/ZELResult.h>

#include <functional>

namespace zelkelvo {

// The new handle takes this element's root and names this element's node as parent. Every element
// reached by descending from a root therefore carries that same root, however deep it lies.
Element Element::Child(ZELLightXmlElementItf* child) const {
    return Element{ZELLightXmlElement(child), root, node};
}

// The node serves as its own root. The parent is built from a null pointer on purpose: default
// construction, as NewElement uses it, makes a new node, whereas this handle must designate none.
Element Element::Root(const ZELLightXmlElement& node) {
    return Element{node, node, ZELLightXmlElement(static_cast<ZELLightXmlElementItf*>(nullptr))};
}

namespace {

// The attributes of an element as a mapping of names to values, in document order. It reads
// the node each time, so it always shows the element as it is.
struct Attributes {
    // Held by value, so the view carries the root handle too and keeps the tree alive after Python
    // has dropped the element it came from.
    Element element;
};

// A walk over the children of parent. position belongs to the framework and is moved on by
// GetNextChild; 0 means that no child is left.
struct ChildIterator {
    Element parent;
    ZELXmlPosition position;
};

// Adds or replaces one attribute for both the constructor and item assignment. AddAttribute
// answers 0 when it refuses the name, which becomes ValueError in Python.
void SetAttribute(Element& element, const std::string& name, const std::string& value) {
    if (element.node.AddAttribute(ToUnicode(name), ToUnicode(value)) == 0) {
        throw py::value_error("'" + name + "' is not an attribute name XML can carry");
    }
}

// Builds a root element in steps: node, name, attributes, text. Any step may throw, and the
// half-built node is then dropped with its local handles, so Python receives either a complete
// element or an exception.
Element NewElement(const std::string& name, const py::object& attrib, const py::object& text) {
    ZELLightXmlElement node;
    if (!node.IsValid()) {
        throw LibraryError{E_OUTOFMEMORY, "Element: no memory for a new node"};
    }
    if (node.SetName(ToUnicode(name)) == 0) {
        throw py::value_error("'" + name + "' is not an element name XML can carry");
    }
    Element element = Element::Root(node);
    if (!attrib.is_none()) {
        if (!py::hasattr(attrib, "items")) {
            throw py::type_error("attrib must be a mapping of str to str");
        }
        for (const py::handle item : attrib.attr("items")()) {
            // The shape is checked before reinterpret_borrow below, which does no checking itself.
            // A mapping-like object whose items() yields lists or triples ends here with
            // TypeError.
            if (!py::isinstance<py::tuple>(item) || py::len(item) != 2) {
                throw py::type_error("attrib must be a mapping of str to str");
            }
            const py::tuple pair = py::reinterpret_borrow<py::tuple>(item);
            if (!py::isinstance<py::str>(pair[0]) || !py::isinstance<py::str>(pair[1])) {
                throw py::type_error("attrib must be a mapping of str to str");
            }
            SetAttribute(element, pair[0].cast<std::string>(), pair[1].cast<std::string>());
        }
    }
    // None leaves the new node's value untouched, while an empty str is still passed to SetValue.
    if (!text.is_none()) {
        if (!py::isinstance<py::str>(text)) {
            throw py::type_error("text must be str or None");
        }
        // node and element are handles to the same node, so the text set here shows in the element
        // returned.
        if (node.SetValue(ToUnicode(text.cast<std::string>())) == 0) {
            throw LibraryError{E_OUTOFMEMORY, "Element: no memory for the text"};
        }
    }
    return element;
}

// The child at index (negative counts from the end). IndexError outside.
Element ChildAt(const Element& element, long index) {
    ZELLightXmlElementItf* itf = element.Itf();
    const long count = itf->GetChildCount();
    // With three children, -1 becomes 2, the last one, and -4 becomes -1, which the range check
    // below rejects with IndexError.
    if (index < 0) {
        index += count;
    }
    if (index < 0 || index >= count) {
        throw py::index_error("child index out of range");
    }
    ZELXmlPosition position = itf->GetFirstChildPosition();
    ZELLightXmlElementItf* child = nullptr;
    // Children are reached only by walking from the first, so the cost grows with index. The loop
    // runs index + 1 times: for index 2 it calls GetNextChild three times and child ends as the
    // third.
    for (long at = 0; at <= index && position != 0; ++at) {
        child = itf->GetNextChild(position);
    }
    return element.Child(child);
}

py::object Find(const Element& element, const std::string& name) {
    ZELLightXmlElementItf* found = nullptr;
    // Any result other than S_OK gives None, so a caller tests for None and needs no exception
    // handler for a missing child.
    if (ZELKelvoLightTranslatorServices::GetChildNodeFromName(element.Itf(), ToUnicode(name),
                                                              &found) != S_OK) {
        return py::none();
    }
    return py::cast(element.Child(found));
}

py::object FindType(const Element& element, const std::string& type) {
    ZELLightXmlElementItf* found = nullptr;
    if (ZELKelvoLightTranslatorServices::GetChildNodeFromType(element.Itf(), ToUnicode(type),
                                                              &found) != S_OK) {
        return py::none();
    }
    return py::cast(element.Child(found));
}

// Compares the names of direct children only; deeper descendants are not visited. The name is
// converted once, ahead of the loop, and an empty list is returned when nothing matches.
py::list FindAll(const Element& element, const std::string& name) {
    const ZELUnicodeString wanted = ToUnicode(name);
    py::list found;
    ZELLightXmlElementItf* itf = element.Itf();
    for (ZELXmlPosition position = itf->GetFirstChildPosition(); position != 0;) {
        ZELLightXmlElementItf* child = itf->GetNextChild(position);
        if (child == nullptr) {
            break;
        }
        if (child->GetName() == wanted) {
            found.append(py::cast(element.Child(child)));
        }
    }
    return found;
}

// The child's handle is changed only after AddChild has accepted the node. A refused child thus
// keeps its former root and parent, and an accepted one shares the root of its new tree.
void Append(Element& parent, Element& child) {
    if (parent.node.AddChild(child.node) == 0) {
        throw py::value_error("the child already has a parent, or is this element or one of "
                              "its ancestors");
    }
    child.root = parent.root;
    child.parent = parent.node;
}

std::string ToXml(const Element& element, int indent) {
    if (indent < 0) {
        throw py::value_error("indent must not be negative");
    }
    ZELLightXmlMemoryOutputStream stream;
    Check(ZELLightXmlWriter::Write(element.Itf(), stream, indent), "ZELLightXmlWriter::Write");
    // The text is copied out by length while the stream still exists, because the buffer belongs
    // to the stream.
    return std::string(stream.GetBuffer(), stream.GetLength());
}

// Returns a new list, so iterating over the view runs on a snapshot and setting attributes inside
// the loop does not disturb it.
py::list AttributeNames(const Attributes& attributes) {
    ZELLightXmlElementItf* itf = attributes.element.Itf();
    py::list names;
    for (int index = 0; index < itf->GetAttributeCount(); ++index) {
        names.append(py::str(FromUnicode(itf->GetAttributeName(index))));
    }
    return names;
}

// A snapshot in document order, as a Python dict keeps insertion order. values, items, equality
// and repr all work on it. Comparing two views also works: the dict declines the other view, and
// Python then asks that view's own __eq__, which compares two dicts.
py::dict AttributeDict(const Attributes& attributes) {
    ZELLightXmlElementItf* itf = attributes.element.Itf();
    py::dict values;
    for (int index = 0; index < itf->GetAttributeCount(); ++index) {
        values[py::str(FromUnicode(itf->GetAttributeName(index)))] =
            py::str(FromUnicode(itf->GetAttributeValue(index)));
    }
    return values;
}

py::object AttributeOr(const Attributes& attributes, const std::string& name,
                       const py::object& fallback) {
    const ZELUnicodeString key = ToUnicode(name);
    ZELLightXmlElementItf* itf = attributes.element.Itf();
    // Presence is tested first so that an attribute with an empty value yields an empty str and
    // not the fallback.
    if (!itf->HasAttribute(key)) {
        return fallback;
    }
    return py::str(FromUnicode(itf->GetAttribute(key)));
}

} // namespace

Element ParseBytes(const char* data, std::size_t size, const std::string& where) {
    ZELLightXmlElement root(static_cast<ZELLightXmlElementItf*>(nullptr));
    ZELLightXmlParseResult outcome;
    long result;
    {
        // Other Python threads may run during the parse, so nothing in this block may touch a
        // Python object. The block ends before the result is examined, so the GIL is held again
        // when an exception leaves.
        py::gil_scoped_release unlocked;
        result = ZELLightXmlReader::ReadBuffer(data, size, root, &outcome);
    }
    if (result < 0) {
        throw LibraryError{result,
                           where + ":" + std::to_string(outcome.line) + ":" +
                               std::to_string(outcome.column) + ": " + outcome.description,
                           outcome.line, outcome.column};
    }
    return Element::Root(root);
}

// Attributes and ChildIterator are registered ahead of Element, whose methods return them, so that
// pybind11 can put their Python names in the generated signatures.
void BindElements(py::module_& module) {
    py::class_<Attributes>(module, "Attributes",
                           "The attributes of an element: a mapping of names to values in "
                           "document order, always current. Setting adds or replaces one.")
        .def("__len__",
             [](const Attributes& self) { return self.element.Itf()->GetAttributeCount(); })
        .def("__getitem__",
             [](const Attributes& self, const std::string& name) {
                 py::object value = AttributeOr(self, name, py::none());
                 // None can only mean absence here, since a present attribute always comes back as
                 // a str.
                 if (value.is_none()) {
                     throw py::key_error(name);
                 }
                 return value;
             })
        .def("__setitem__",
             [](Attributes& self, const std::string& name, const std::string& value) {
                 SetAttribute(self.element, name, value);
             })
        .def("__contains__",
             [](const Attributes& self, const py::object& name) {
                 // The type test comes first, so a key that is not a str is simply not contained
                 // and the cast is never tried on it.
                 return py::isinstance<py::str>(name) &&
                        self.element.Itf()->HasAttribute(ToUnicode(name.cast<std::string>()));
             })
        .def("__iter__", [](const Attributes& self) { return py::iter(AttributeNames(self)); })
        .def("keys", &AttributeNames)
        .def("values", [](const Attributes& self) { return AttributeDict(self).attr("values")(); })
        .def("items", [](const Attributes& self) { return AttributeDict(self).attr("items")(); })
        .def("get", &AttributeOr, py::arg("name"), py::arg("default") = py::none())
        .def("__eq__", [](const Attributes& self,
                          const py::object& other) { return AttributeDict(self).equal(other); })
        .def("__repr__", [](const Attributes& self) {
            return py::repr(AttributeDict(self)).cast<std::string>();
        });

    py::class_<ChildIterator>(module, "ChildIterator")
        .def("__iter__", [](ChildIterator& self) -> ChildIterator& { return self; })
        .def("__next__", [](ChildIterator& self) {
            ZELLightXmlElementItf* child =
                self.position != 0 ? self.parent.Itf()->GetNextChild(self.position) : nullptr;
            if (child == nullptr) {
                // Clearing the position keeps an exhausted iterator exhausted: later calls skip
                // GetNextChild and raise StopIteration again.
                self.position = 0;
                throw py::stop_iteration();
            }
            return self.parent.Child(child);
        });

    // __bool__ is defined because __len__ counts children, and Python would otherwise treat an
    // element without children as false in a test such as "if element.find(name)".
    py::class_<Element>(module, "Element",
                        "An element of a tree: a handle that keeps its tree alive.")
        .def(py::init(&NewElement), py::arg("name"), py::arg("attrib") = py::none(),
             py::arg("text") = py::none())
        .def_property(
            "name", [](const Element& self) { return FromUnicode(self.Itf()->GetName()); },
            [](Element& self, const std::string& name) {
                if (self.node.SetName(ToUnicode(name)) == 0) {
                    throw py::value_error("'" + name + "' is not an element name XML can carry");
                }
            })
        .def_property(
            "text", [](const Element& self) { return FromUnicode(self.Itf()->GetValue()); },
            [](Element& self, const std::string& text) {
                if (self.node.SetValue(ToUnicode(text)) == 0) {
                    throw LibraryError{E_OUTOFMEMORY, "Element: no memory for the text"};
                }
            })
        .def_property_readonly("attrib", [](const Element& self) { return Attributes{self}; })
        .def_property_readonly("line", [](const Element& self) { return self.Itf()->GetLine(); })
        .def("__len__", [](const Element& self) { return self.Itf()->GetChildCount(); })
        .def("__bool__", [](const Element&) { return true; })
        .def("__iter__",
             [](const Element& self) {
                 // The iterator stores its own copy of the element handle, so looping directly
                 // over a temporary, as in "for child in parse(text)", keeps the tree alive.
                 return ChildIterator{self, self.Itf()->GetFirstChildPosition()};
             })
        .def("__getitem__", &ChildAt, py::arg("index"))
        .def("find", &Find, py::arg("name"), "The first child called name, or None.")
        .def("find_type", &FindType, py::arg("xsi_type"),
             "The first child whose xsi:type is xsi_type, or None.")
        .def("findall", &FindAll, py::arg("name"), "Every child called name, in order.")
        .def("append", &Append, py::arg("child"),
             "Appends child, which must not have a parent yet, as the last child.")
        .def("to_xml", &ToXml, py::arg("indent") = 0,
             "The element and everything below it as XML text (with a declaration).")
        .def("__eq__",
             [](const Element& self, const py::object& other) {
                 // Equality is identity of the node, not of content: fetching the same child twice
                 // gives two Python objects that compare equal. __hash__ uses the same pointer, so
                 // both find the same entry in a set or dict.
                 return py::isinstance<Element>(other) &&
                        other.cast<const Element&>().Itf() == self.Itf();
             })
        .def("__hash__", [](const Element& self) { return std::hash<const void*>()(self.Itf()); })
        .def("__repr__", [](const Element& self) {
            return "<zelkelvo.Element '" + FromUnicode(self.Itf()->GetName()) + "'>";
        });

    module.def(
        "parse",
        [](const py::object& text) {
            if (py::isinstance<py::bytes>(text)) {
                char* data = nullptr;
                Py_ssize_t size = 0;
                // data points into the bytes object itself without a copy. That holds while the
                // GIL is released, because bytes are immutable and text keeps a reference
                // throughout the call.
                PyBytes_AsStringAndSize(text.ptr(), &data, &size);
                return ParseBytes(data, static_cast<std::size_t>(size), "<bytes>");
            }
            if (py::isinstance<py::str>(text)) {
                // The UTF-8 copy must be a named local, since ParseBytes reads from its buffer
                // until it returns.
                const std::string bytes = text.cast<std::string>();
                return ParseBytes(bytes.data(), bytes.size(), "<str>");
            }
            throw py::type_error("parse takes str or bytes");
        },
        py::arg("text"), "The root element of a document given as XML text (str or bytes).");
}

} // namespace zelkelvo
