// Depth-first walk of a node tree in paint order without recursion: groups may nest as deeply as
// callers open them (a million levels fits in a scene), far beyond what the thread's stack holds.
#pragma once

#include <span>
#include <vector>

#include "core/scene.h"

namespace svg {

// visit(node) for every node in paint order (a group before its children), then leave(group)
// once its children are done.
template <class Visit, class Leave>
void walk(std::span<const core::Node> roots, Visit&& visit, Leave&& leave) {
    struct Frame {
        const core::Group* group;  // nullptr for the roots
        std::span<const core::Node> nodes;
        size_t next = 0;
    };
    std::vector<Frame> stack{{nullptr, roots}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.nodes.size()) {
            const core::Group* done = top.group;
            stack.pop_back();
            if (done) leave(*done);
            continue;
        }
        const core::Node& node = top.nodes[top.next++];
        visit(node);
        if (const auto* g = std::get_if<core::Group>(&node))
            stack.push_back({g, std::span<const core::Node>(g->children)});
    }
}

}  // namespace svg
