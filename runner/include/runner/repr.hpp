#pragma once

// Renderings of values in assertion messages. Standard types render by the shared diagnostic
// rules (texts quoted and escaped, None / Some(value), [a, b]); a project's own type joins in by
// providing `debug_repr(const T&)` next to the type, found by argument-dependent lookup.

#include <string>

#include "debugrepr/render.hpp"

namespace runner {

template <class T>
std::string repr(const T& value) {
    return debugrepr::render(value);
}

}  // namespace runner
