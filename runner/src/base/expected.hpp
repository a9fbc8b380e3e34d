#pragma once

// The one shape of a step that can fail: the value, or a typed reason why there is none. A
// reason holds facts (the word, the variable, the number's problem, the system's error code); the
// message a person reads is made from it where it is shown, at the program entry or in a report.

#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace runner {

// The failed side of an Expected, to return a reason where a value is expected.
template <class Reason>
struct Unexpected {
    Reason reason;
};

template <class Reason>
Unexpected<std::decay_t<Reason>> unexpected(Reason&& reason) {
    return {std::forward<Reason>(reason)};
}

template <class T, class Reason>
class [[nodiscard]] Expected {
  public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class Other>
    requires std::is_convertible_v<Other, Reason> Expected(Unexpected<Other> failure)
        : state_(std::in_place_index<1>, std::move(failure.reason)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    // Only on a value.
    T& value() & { return *checked(std::get_if<0>(&state_)); }
    const T& value() const& { return *checked(std::get_if<0>(&state_)); }
    T&& value() && { return std::move(*checked(std::get_if<0>(&state_))); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only without a value.
    const Reason& reason() const& { return *checked(std::get_if<1>(&state_)); }
    Reason&& reason() && { return std::move(*checked(std::get_if<1>(&state_))); }

    bool operator==(const Expected&) const = default;

  private:
    template <class P>
    static P* checked(P* pointer) {
        assert(pointer != nullptr);
        return pointer;
    }

    std::variant<T, Reason> state_;
};

// A step that gives nothing but can fail.
template <class Reason>
class [[nodiscard]] Expected<void, Reason> {
  public:
    Expected() = default;
    template <class Other>
    requires std::is_convertible_v<Other, Reason> Expected(Unexpected<Other> failure)
        : reason_(std::move(failure.reason)) {}

    bool has_value() const { return !reason_.has_value(); }
    explicit operator bool() const { return has_value(); }

    // Only without a value.
    const Reason& reason() const& {
        assert(reason_.has_value());
        return *reason_;
    }
    Reason&& reason() && {
        assert(reason_.has_value());
        return std::move(*reason_);
    }

    bool operator==(const Expected&) const = default;

  private:
    std::optional<Reason> reason_;
};

}  // namespace runner
