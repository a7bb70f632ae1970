// Depth-first walk of a node tree in paint order without recursion: groups may nest as deeply as
// callers open them (a million levels fits in a scene), far beyond what the thread's stack holds.
#pragma once

#include <span>
#include <vector>

#include "core/scene.h"

namespace core {

// visit(node) for every node in paint order (a group before its children), then leave(group)
// once its children are done.
template <class Visit, class Leave>
void walk(std::span<const Node> roots, Visit&& visit, Leave&& leave) {
    struct Frame {
        const Group* group;  // nullptr for the roots
        std::span<const Node> nodes;
        size_t next = 0;
    };
    std::vector<Frame> stack{{nullptr, roots}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.nodes.size()) {
            const Group* done = top.group;
            stack.pop_back();
            if (done) leave(*done);
            continue;
        }
        const Node& node = top.nodes[top.next++];
        visit(node);
        if (const auto* g = std::get_if<Group>(&node))
            stack.push_back({g, std::span<const Node>(g->children)});
    }
}

}  // namespace core
