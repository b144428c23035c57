/*
 * Each open element has one frame in path_ holding where its child scan resumes; SkipChildren
 * clears that position, so the following Next pops the frame.
 */
#include "KelvoElementWalk.h"

KelvoElementWalk::KelvoElementWalk(ZELLightXmlElementItf* root) : root_(root) {}

ZELLightXmlElementItf* KelvoElementWalk::Next() {
    if (root_ != nullptr) {
        ZELLightXmlElementItf* root = root_;
        root_ = nullptr;
        path_.push_back({root, root->GetFirstChildPosition()});
        return root;
    }
    while (!path_.empty()) {
        Frame& top = path_.back();
        ZELLightXmlElementItf* child = top.next != 0 ? top.node->GetNextChild(top.next) : nullptr;
        if (child == nullptr) {
            path_.pop_back();
            continue;
        }
        // This push may move the frames, so top must not be used after it.
        path_.push_back({child, child->GetFirstChildPosition()});
        return child;
    }
    return nullptr;
}

void KelvoElementWalk::SkipChildren() {
    if (!path_.empty()) {
        path_.back().next = 0;
    }
}
