#pragma once

// How a check shows a value in its failure message: by the same rules as every other diagnostic
// of ours (see debugrepr/render.hpp). A type of your own joins in with a
// `std::string debug_repr(const T&)` declared next to it, found by argument-dependent lookup.

#include <string>

#include "mirrel/debugrepr/render.hpp"

namespace runner {

template <class T>
std::string repr(const T& value) {
    return debugrepr::render(value);
}

}  // namespace runner
