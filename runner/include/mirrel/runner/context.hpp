#pragma once

// Scoped notes for failures: while a runner::context lives, every check or expectation that fails
// on its thread carries its note, after the failure's message, outermost note first.
//
//     for (const Row& row : rows) {
//         runner::context note("row ", row.index, ": ", row.input);
//         runner::expect_eq(parse(row.input), row.expected);
//     }
//
// Text written as a literal shows as written; every other value shows as check_eq shows it
// (texts quoted). Nothing is formatted unless something fails: a context costs a few stores, and
// holds references to the values it was given that were not temporaries, so a failure shows
// their values at the time it happens.

#include <cstddef>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "mirrel/runner/repr.hpp"

namespace runner {
namespace detail {

// One live note, linked to the one outside it on the same thread.
struct ContextFrame {
    const ContextFrame* outer = nullptr;
    void (*render)(const ContextFrame& frame, std::string& out) = nullptr;
};

// The innermost live note of the calling thread (null when there is none).
const ContextFrame*& innermost_context() noexcept;

// A literal's text as written; anything else as repr renders it.
template <class Part>
void append_part(std::string& out, const Part& part) {
    if constexpr (std::is_array_v<Part> &&
                  std::is_same_v<std::remove_cv_t<std::remove_extent_t<Part>>, char>) {
        out.append(part, std::char_traits<char>::length(part));
    } else {
        out += repr(part);
    }
}

// An lvalue is held by reference (no copy, its value when a failure happens); a temporary is held
// by value, since it dies with the full-expression that made the context.
template <class Part>
using held_part = std::conditional_t<std::is_lvalue_reference_v<Part>,
                                     const std::remove_reference_t<Part>&, std::decay_t<Part>>;

}  // namespace detail

template <class... Parts>
class context : private detail::ContextFrame {
  public:
    template <class... Given>
    explicit context(Given&&... parts) noexcept(
        (std::is_nothrow_constructible_v<detail::held_part<Parts>, Given&&> && ...))
        : parts_(std::forward<Given>(parts)...) {
        detail::ContextFrame::outer = detail::innermost_context();
        detail::ContextFrame::render = &render_parts;
        detail::innermost_context() = this;
    }
    ~context() { detail::innermost_context() = detail::ContextFrame::outer; }
    context(const context&) = delete;
    context& operator=(const context&) = delete;

  private:
    static void render_parts(const detail::ContextFrame& frame, std::string& out) {
        const auto& self = static_cast<const context&>(frame);
        std::apply([&out](const auto&... part) { (detail::append_part(out, part), ...); },
                   self.parts_);
    }

    std::tuple<detail::held_part<Parts>...> parts_;
};

template <class... Parts>
context(Parts&&...) -> context<Parts...>;

}  // namespace runner
