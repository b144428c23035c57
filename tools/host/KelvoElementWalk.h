#ifndef KelvoElementWalk_h
#define KelvoElementWalk_h

#include <ZELPlatform/ZELLightXmlElement.h>

#include <vector>

// Visits an element tree depth first in document order with an explicit stack, so that no depth
// of nesting can exhaust the call stack, and keeps the path from the root to the element it is
// at. Every command that looks at each element of a document walks it with this.
class KelvoElementWalk {
public:
    // A walk over root and everything below it; nothing is visited yet. root must outlive it.
    explicit KelvoElementWalk(ZELLightXmlElementItf* root);

    // Moves to the next element: root first, then each element after its parent and its earlier
    // siblings' subtrees. Returns the element, or null when the walk is over.
    ZELLightXmlElementItf* Next();
    // Leaves out the children of the element Next just gave.
    void SkipChildren();

    // The depth of the element Next just gave: 0 for the root.
    int Depth() const { return static_cast<int>(path_.size()) - 1; }
    // The element at depth (0 to Depth()) on the path to the element Next just gave.
    ZELLightXmlElementItf* At(int depth) const {
        return path_[static_cast<std::size_t>(depth)].node;
    }
    // The parent of the element Next just gave; null for the root.
    ZELLightXmlElementItf* Parent() const { return path_.size() < 2 ? nullptr : At(Depth() - 1); }

private:
    struct Frame {
        ZELLightXmlElementItf* node;
        ZELXmlPosition next; // position of the next child to visit, 0 when there is none
    };
    ZELLightXmlElementItf* root_;
    std::vector<Frame> path_;
};

#endif
