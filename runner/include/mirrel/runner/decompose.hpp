#pragma once

// A checked condition taken apart, so that its failure shows what was compared:
//
//     RUNNER_CHECK(r.size() == 3);
//
//     assertion failed: r.size() == 3
//       left: 2
//       right: 3
//
// The condition is written `Decomposer{} <=> condition`. `<=>` binds less tightly than the
// arithmetic and shift operators and more tightly than the comparisons, so the left operand of
// a top-level comparison is captured first (a `Captured`), and the comparison with the right one
// makes a `Compared`, which holds both and the verdict. Each operand is evaluated once, where it
// stands in the condition; nothing is formatted and nothing allocated unless the check fails.
//
// Anything else stays as written: `a && b` and `a || b` use the built-in operators (a `Captured`
// or a `Compared` converts to bool where a condition does), so they short-circuit; `a & b`, a
// chain `a == b == c`, or a plain value are evaluated to a value, and their failure shows the
// condition's text alone.
//
// The operators here take the left operand by rvalue reference, a better match than the
// `const U&` of a library's own unconstrained comparison template, so that one never competes.

#include <compare>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "mirrel/runner/compare.hpp"
#include "mirrel/runner/difference.hpp"
#include "mirrel/runner/repr.hpp"

namespace runner::detail {

enum class Relation { eq, ne, lt, le, gt, ge };

// A scalar is held by value (a bit-field has no address to refer to: it is taken by const
// reference, which binds to a copy); anything else by reference, which lives as long as the
// condition's full-expression.
template <class T>
concept held_by_value = std::is_scalar_v<std::remove_cvref_t<T>>;

template <class T>
concept held_by_reference = !held_by_value<T>;

template <class T>
using held = std::conditional_t<held_by_value<T>, std::remove_cvref_t<T>, T&&>;

template <class...>
inline constexpr bool never = false;

// One comparison as written. An integer that cannot be compared with the other side as it is
// was a literal zero (a null pointer constant, or the zero an ordering compares with), which the
// comparison is then written with.
#define RUNNER_DETAIL_WRITTEN_RELATION(name, op)                                                \
    template <class Left, class Right>                                                          \
    bool name(Left& left, Right& right) {                                                       \
        if constexpr (requires { left op right; }) {                                            \
            return static_cast<bool>(left op right);                                            \
        } else if constexpr (std::integral<Right> && requires { left op 0; }) {                 \
            return static_cast<bool>(left op 0);                                                \
        } else if constexpr (std::integral<Left> && requires { 0 op right; }) {                 \
            return static_cast<bool>(0 op right);                                               \
        } else {                                                                                \
            static_assert(never<Left, Right>, "the two sides of the condition do not compare"); \
            return false;                                                                       \
        }                                                                                       \
    }
RUNNER_DETAIL_WRITTEN_RELATION(written_eq, ==)
RUNNER_DETAIL_WRITTEN_RELATION(written_ne, !=)
RUNNER_DETAIL_WRITTEN_RELATION(written_lt, <)
RUNNER_DETAIL_WRITTEN_RELATION(written_le, <=)
RUNNER_DETAIL_WRITTEN_RELATION(written_gt, >)
RUNNER_DETAIL_WRITTEN_RELATION(written_ge, >=)
#undef RUNNER_DETAIL_WRITTEN_RELATION

// A comparison as the condition writes it, except where check_eq knows better: integers of mixed
// signedness compare by value, and a C string with a text by what it says.
template <Relation relation, class Left, class Right>
bool relate(Left& left, Right& right) {
    using L = std::remove_cv_t<Left>;
    using R = std::remove_cv_t<Right>;
    if constexpr (plain_integer<L> && plain_integer<R>) {
        if constexpr (relation == Relation::eq) return std::cmp_equal(left, right);
        if constexpr (relation == Relation::ne) return std::cmp_not_equal(left, right);
        if constexpr (relation == Relation::lt) return std::cmp_less(left, right);
        if constexpr (relation == Relation::le) return std::cmp_less_equal(left, right);
        if constexpr (relation == Relation::gt) return std::cmp_greater(left, right);
        if constexpr (relation == Relation::ge) return std::cmp_greater_equal(left, right);
    } else if constexpr (compared_as_text<L, R>) {
        const auto l = operand<L, R>(left);
        const auto r = operand<R, L>(right);
        if constexpr (relation == Relation::eq) return l == r;
        if constexpr (relation == Relation::ne) return l != r;
        if constexpr (relation == Relation::lt) return l < r;
        if constexpr (relation == Relation::le) return l <= r;
        if constexpr (relation == Relation::gt) return l > r;
        if constexpr (relation == Relation::ge) return l >= r;
    } else {
        if constexpr (relation == Relation::eq) return written_eq(left, right);
        if constexpr (relation == Relation::ne) return written_ne(left, right);
        if constexpr (relation == Relation::lt) return written_lt(left, right);
        if constexpr (relation == Relation::le) return written_le(left, right);
        if constexpr (relation == Relation::gt) return written_gt(left, right);
        if constexpr (relation == Relation::ge) return written_ge(left, right);
    }
    return false;  // not reached: every relation is one of the six
}

// What remains of a condition past its first comparison (`a == b == c`, `a == b & c`): a value,
// computed as written.
#define RUNNER_DETAIL_PLAIN_OPERATOR(op)                                   \
    template <class Other>                                                 \
    friend auto operator op(Self&& self, Other&& other)                    \
        ->decltype(std::declval<Value&>() op std::forward<Other>(other)) { \
        return self.plain_value() op std::forward<Other>(other);           \
    }

// Both sides of a top-level comparison and its verdict.
template <Relation relation, class Left, class Right>
class Compared {
  public:
    Compared(held<Left> left, held<Right> right, bool holds)
        : left_(static_cast<held<Left>>(left)),
          right_(static_cast<held<Right>>(right)),
          holds_(holds) {}

    explicit operator bool() const { return holds_; }
    bool holds() const { return holds_; }
    const std::remove_reference_t<Left>& left() const { return left_; }
    const std::remove_reference_t<Right>& right() const { return right_; }

  private:
    using Self = Compared;
    using Value = const bool;
    bool plain_value() const { return holds_; }

  public:
    RUNNER_DETAIL_PLAIN_OPERATOR(==)
    RUNNER_DETAIL_PLAIN_OPERATOR(!=)
    RUNNER_DETAIL_PLAIN_OPERATOR(<)
    RUNNER_DETAIL_PLAIN_OPERATOR(<=)
    RUNNER_DETAIL_PLAIN_OPERATOR(>)
    RUNNER_DETAIL_PLAIN_OPERATOR(>=)
    RUNNER_DETAIL_PLAIN_OPERATOR(&)
    RUNNER_DETAIL_PLAIN_OPERATOR(|)
    RUNNER_DETAIL_PLAIN_OPERATOR(^)

  private:
    held<Left> left_;
    held<Right> right_;
    bool holds_;
};

// The comparison of the captured left operand with the right one, for each of the six operators,
// the right operand held as the left one is.
#define RUNNER_DETAIL_DECOMPOSED_RELATION(op, relation)                                        \
    template <held_by_reference Right>                                                         \
    friend Compared<relation, Value, Right&&> operator op(Captured&& self, Right&& right) {    \
        const bool holds = relate<relation>(self.value_, right);                               \
        return {static_cast<held<Value>>(self.value_), std::forward<Right>(right), holds};     \
    }                                                                                          \
    template <held_by_value Right>                                                             \
    friend Compared<relation, Value, Right> operator op(Captured&& self, const Right& right) { \
        const bool holds = relate<relation>(self.value_, right);                               \
        return {static_cast<held<Value>>(self.value_), right, holds};                          \
    }

// The left operand of the condition; the whole condition when no comparison follows.
template <class Value>
class Captured {
  public:
    explicit Captured(held<Value> value) : value_(static_cast<held<Value>>(value)) {}

    // Where the condition goes on with && or ||, or is a plain value.
    explicit operator bool() const { return static_cast<bool>(value_); }
    const std::remove_reference_t<Value>& value() const { return value_; }

    RUNNER_DETAIL_DECOMPOSED_RELATION(==, Relation::eq)
    RUNNER_DETAIL_DECOMPOSED_RELATION(!=, Relation::ne)
    RUNNER_DETAIL_DECOMPOSED_RELATION(<, Relation::lt)
    RUNNER_DETAIL_DECOMPOSED_RELATION(<=, Relation::le)
    RUNNER_DETAIL_DECOMPOSED_RELATION(>, Relation::gt)
    RUNNER_DETAIL_DECOMPOSED_RELATION(>=, Relation::ge)

  private:
    using Self = Captured;
    std::remove_reference_t<Value>& plain_value() { return value_; }

  public:
    RUNNER_DETAIL_PLAIN_OPERATOR(&)
    RUNNER_DETAIL_PLAIN_OPERATOR(|)
    RUNNER_DETAIL_PLAIN_OPERATOR(^)

  private:
    held<Value> value_;
};

#undef RUNNER_DETAIL_DECOMPOSED_RELATION
#undef RUNNER_DETAIL_PLAIN_OPERATOR

// Starts taking a condition apart: `Decomposer{} <=> condition`.
struct Decomposer {
    template <held_by_reference Value>
    friend Captured<Value&&> operator<=>(Decomposer&&, Value&& value) {
        return Captured<Value&&>(std::forward<Value>(value));
    }
    template <held_by_value Value>
    friend Captured<Value> operator<=>(Decomposer&&, const Value& value) {
        return Captured<Value>(value);
    }
};

inline const char* relation_text(Relation relation) {
    switch (relation) {
        case Relation::eq:
            return "==";
        case Relation::ne:
            return "!=";
        case Relation::lt:
            return "<";
        case Relation::le:
            return "<=";
        case Relation::gt:
            return ">";
        case Relation::ge:
            return ">=";
    }
    return "";
}

// "assertion failed: " and the condition as written, both sides, and where two unequal sides
// differ. Apart from the verdict, so that a passing check stays small enough to inline.
template <Relation relation, class Left, class Right>
std::string comparison_failure_message(const Compared<relation, Left, Right>& compared,
                                       const char* written) {
    const std::string shown_left = repr(compared.left());
    const std::string shown_right = repr(compared.right());
    std::string message = std::string("assertion failed: ") + written + "\n  left: " + shown_left +
                          "\n  right: " + shown_right;
    if constexpr (relation == Relation::eq) {
        message += where_they_differ(compared.left(), compared.right(), shown_left, shown_right);
    }
    return message;
}

// The failure's message, or nothing when the condition holds.
template <Relation relation, class Left, class Right>
std::optional<std::string> expression_verdict(const Compared<relation, Left, Right>& compared,
                                              const char* written) {
    if (compared.holds()) return std::nullopt;
    return comparison_failure_message(compared, written);
}

template <class Value>
std::optional<std::string> expression_verdict(const Captured<Value>& captured,
                                              const char* written) {
    if (static_cast<bool>(captured)) return std::nullopt;
    return std::string("assertion failed: ") + written;
}

template <class Value>
std::optional<std::string> expression_verdict(const Value& value, const char* written) {
    if (static_cast<bool>(value)) return std::nullopt;
    return std::string("assertion failed: ") + written;
}

}  // namespace runner::detail
