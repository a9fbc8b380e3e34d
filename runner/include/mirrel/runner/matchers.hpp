#pragma once

// Matchers: what a value is expected to be, said in words when it is not.
//
//     runner::check_that(names, runner::elements_are("ann", runner::starts_with("b")));
//     RUNNER_EXPECT_THAT(reply, runner::contains("ok"));
//
// A matcher is any type with `bool matches(const T&) const` and `std::string describe() const`;
// a plain value where a matcher is expected stands for `eq(value)`. The matchers here also say,
// given the value's type, what they expect of it (`describe_for`) and why a value is not it
// (`explain`: which element, which index). Nothing is described unless the value does not match.
//
// Values compare as check_eq compares them: integers of mixed signedness by value, a C string
// with a text by what it says.

#include <algorithm>
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "mirrel/debugrepr/text_value.hpp"
#include "mirrel/runner/compare.hpp"
#include "mirrel/runner/difference.hpp"
#include "mirrel/runner/repr.hpp"

// <windows.h> defines `near` (and `far`) as empty words, which would take the matcher's name away
// here; a file that includes it and uses the matcher writes `#undef near` after that include.
#pragma push_macro("near")
#undef near

namespace runner {

// A matcher of any kind: it says what it expects.
template <class Matcher>
concept describes_itself = requires(const Matcher& matcher) {
    { matcher.describe() } -> std::convertible_to<std::string>;
};

// A matcher of values of type T.
template <class Matcher, class T>
concept matcher_for = describes_itself<Matcher> &&
    requires(const Matcher& matcher, const T& value) {
    { matcher.matches(value) } -> std::convertible_to<bool>;
};

namespace detail {

// How a matcher is kept: a C string as its pointer (compared as text), anything else as given.
template <class Given>
using stored = std::decay_t<const Given>;

template <class Matcher, class T>
bool matches(const Matcher& matcher, const T& value) {
    if constexpr (describes_itself<Matcher>) {
        static_assert(matcher_for<Matcher, T>, "this matcher does not take values of this type");
        return static_cast<bool>(matcher.matches(value));
    } else {
        static_assert(
            comparable<T, Matcher>,
            "a plain value where a matcher is expected must compare with == to the value");
        return values_equal(value, matcher);
    }
}

// What a matcher expects of a T (of any type, for T void), in words; a plain value is shown as
// itself.
template <class T, class Matcher>
std::string describe(const Matcher& matcher) {
    if constexpr (!std::is_void_v<T> &&
                  requires { matcher.describe_for(std::type_identity<T>{}); }) {
        return matcher.describe_for(std::type_identity<T>{});
    } else if constexpr (describes_itself<Matcher>) {
        return std::string(matcher.describe());
    } else {
        return repr(matcher);
    }
}

// Why a value that does not match is not what the matcher expects; empty when the value itself
// says it.
template <class Matcher, class T>
std::string explain(const Matcher& matcher, const T& value) {
    if constexpr (requires { matcher.explain(value); }) {
        return matcher.explain(value);
    } else {
        return {};
    }
}

// ", " and the explanation, when there is one.
template <class Matcher, class T>
std::string and_why(const Matcher& matcher, const T& value) {
    std::string why = explain(matcher, value);
    return why.empty() ? why : ", " + why;
}

template <class T>
concept text = debugrepr::text_like<T>;

template <class T>
concept range_not_text = std::ranges::input_range<const T> && !text<T>;

template <class T>
using element_of = std::ranges::range_value_t<const T>;

// The matcher at a position known only when running.
template <class Tuple, class Visit, std::size_t... Index>
bool visit_at(const Tuple& matchers, std::size_t at, Visit&& visit, std::index_sequence<Index...>) {
    bool result = false;
    (void)((at == Index ? (result = visit(std::get<Index>(matchers)), true) : false) || ...);
    return result;
}

template <class... Matchers, class T>
bool matches_at(const std::tuple<Matchers...>& matchers, std::size_t at, const T& value) {
    return visit_at(
        matchers, at, [&](const auto& matcher) { return detail::matches(matcher, value); },
        std::index_sequence_for<Matchers...>{});
}

template <class T, class... Matchers>
std::string describe_each(const std::tuple<Matchers...>& matchers, const char* separator) {
    std::string out;
    std::apply(
        [&](const auto&... matcher) {
            ((out += (out.empty() ? "" : separator) + detail::describe<T>(matcher)), ...);
        },
        matchers);
    return out;
}

template <class Range>
std::size_t length_of(const Range& range) {
    if constexpr (std::ranges::sized_range<const Range>) {
        return static_cast<std::size_t>(std::ranges::size(range));
    } else {
        return static_cast<std::size_t>(std::ranges::distance(range));
    }
}

inline std::string elements(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " element" : " elements");
}

// eq(x): equal as check_eq compares.
template <class Expected>
struct Equal {
    Expected expected;

    template <class T>
    requires comparable<T, Expected>
    bool matches(const T& value) const { return values_equal(value, expected); }
    std::string describe() const { return repr(expected); }
};

// ne, lt, le, gt, ge.
enum class Order { ne, lt, le, gt, ge };

template <Order order, class Expected>
struct Ordered {
    Expected expected;

    template <class T>
    requires(order == Order::ne ? comparable<T, Expected>
                                : ordered<T, Expected> &&
                                      ordered<Expected, T>) bool matches(const T& value) const {
        if constexpr (order == Order::ne) return !values_equal(value, expected);
        if constexpr (order == Order::lt) return less(value, expected);
        if constexpr (order == Order::le) return !less(expected, value);
        if constexpr (order == Order::gt) return less(expected, value);
        if constexpr (order == Order::ge) return !less(value, expected);
        return false;
    }
    std::string describe() const {
        constexpr const char* words[] = {"not ", "< ", "<= ", "> ", ">= "};
        return words[static_cast<int>(order)] + repr(expected);
    }
};

// near(target, tolerance): |value - target| <= tolerance.
template <class Number>
struct Near {
    Number target;
    Number tolerance;

    template <class T>
    requires std::is_arithmetic_v<T>
    bool matches(const T& value) const {
        // Equal infinities are near; NaN is near nothing, itself included.
        return value == target || std::fabs(value - target) <= tolerance;
    }
    std::string describe() const {
        return "a value within " + repr(tolerance) + " of " + repr(target);
    }
    template <class T>
    std::string explain(const T& value) const {
        return "it differs by " + repr(std::fabs(value - target));
    }
};

// near_relative(target, tolerance): |value - target| <= tolerance * max(|value|, |target|).
template <class Number>
struct NearRelative {
    Number target;
    Number tolerance;

    template <class T>
    requires std::is_arithmetic_v<T>
    bool matches(const T& value) const {
        return value == target || std::fabs(value - target) <=
                                      tolerance * std::fmax(std::fabs(value), std::fabs(target));
    }
    std::string describe() const {
        return "a value within a relative " + repr(tolerance) + " of " + repr(target);
    }
    template <class T>
    std::string explain(const T& value) const {
        const auto difference = std::fabs(value - target);
        return "it differs by " + repr(difference) + ", a relative " +
               repr(difference / std::fmax(std::fabs(value), std::fabs(target)));
    }
};

// contains(x): a substring of a text, or an element of a range (x may be a matcher).
template <class Expected>
struct Contains {
    Expected expected;

    template <class T>
    requires(text<T> && (text<Expected> || std::same_as<Expected, char>)) ||
        range_not_text<T> bool matches(const T& value) const {
        if constexpr (text<T>) {
            const std::optional<std::string_view> haystack = debugrepr::text_of(value);
            if (!haystack) return false;
            if constexpr (std::same_as<Expected, char>) {
                return haystack->find(expected) != std::string_view::npos;
            } else {
                const std::optional<std::string_view> needle = debugrepr::text_of(expected);
                return needle && haystack->find(*needle) != std::string_view::npos;
            }
        } else {
            for (const auto& element : value) {
                if (detail::matches(expected, element)) return true;
            }
            return false;
        }
    }
    std::string describe() const {
        if constexpr (describes_itself<Expected>) {
            return "a range with an element that is " + std::string(expected.describe());
        } else {
            return "a text or range containing " + repr(expected);
        }
    }
    template <class T>
    std::string describe_for(std::type_identity<T>) const {
        if constexpr (text<T>) {
            return "a text containing " + repr(expected);
        } else {
            return "a range with an element that is " + detail::describe<element_of<T>>(expected);
        }
    }
};

// starts_with(s), ends_with(s).
template <bool at_start, class Expected>
struct Affix {
    Expected expected;

    template <text T>
    bool matches(const T& value) const {
        const std::optional<std::string_view> whole = debugrepr::text_of(value);
        const std::optional<std::string_view> part = debugrepr::text_of(expected);
        if (!whole || !part) return false;
        return at_start ? whole->starts_with(*part) : whole->ends_with(*part);
    }
    std::string describe() const {
        return std::string(at_start ? "a text starting with " : "a text ending with ") +
               repr(expected);
    }
};

// A compiled regular expression, kept out of the headers: <regex> is slow to compile.
struct CompiledPattern;
std::shared_ptr<const CompiledPattern> compile_pattern(std::string_view pattern);
bool pattern_matches(const CompiledPattern& pattern, std::string_view text);
// Whether a part of the text matches.
bool pattern_found(const CompiledPattern& pattern, std::string_view text);

// matches_regex(pattern): the whole text, ECMAScript syntax.
struct MatchesPattern {
    std::string pattern;
    std::shared_ptr<const CompiledPattern> compiled;

    template <text T>
    bool matches(const T& value) const {
        const std::optional<std::string_view> whole = debugrepr::text_of(value);
        return whole && pattern_matches(*compiled, *whole);
    }
    std::string describe() const {
        return "a text matching the regular expression " + repr(pattern);
    }
};

// is_empty().
struct Empty {
    template <class T>
    requires text<T> || range_not_text<T>
    bool matches(const T& value) const {
        if constexpr (text<T>) {
            const std::optional<std::string_view> whole = debugrepr::text_of(value);
            return whole && whole->empty();
        } else {
            return std::ranges::begin(value) == std::ranges::end(value);
        }
    }
    std::string describe() const { return "empty"; }
    template <class T>
    std::string describe_for(std::type_identity<T>) const {
        return text<T> ? "an empty text" : "an empty range";
    }
    template <class T>
    std::string explain(const T& value) const {
        if constexpr (range_not_text<T>) return "it has " + elements(length_of(value));
        return {};
    }
};

// has_size(n): n may be a matcher of the size.
template <class Expected>
struct HasSize {
    Expected expected;

    template <class T>
    std::size_t size_of(const T& value) const {
        if constexpr (text<T>) {
            const std::optional<std::string_view> whole = debugrepr::text_of(value);
            return whole ? whole->size() : 0;
        } else {
            return length_of(value);
        }
    }
    template <class T>
    requires text<T> || range_not_text<T>
    bool matches(const T& value) const {
        if constexpr (text<T>) {
            if (!debugrepr::text_of(value)) return false;  // a null C string has no size
        }
        return detail::matches(expected, size_of(value));
    }
    std::string describe() const {
        return "a text or range whose size is " + detail::describe<std::size_t>(expected);
    }
    template <class T>
    std::string describe_for(std::type_identity<T>) const {
        return std::string(text<T> ? "a text" : "a range") + " whose size is " +
               detail::describe<std::size_t>(expected);
    }
    template <class T>
    std::string explain(const T& value) const {
        return "its size is " + std::to_string(size_of(value));
    }
};

// elements_are(m...): as many elements as matchers, each matching its own.
template <class... Matchers>
struct ElementsAre {
    std::tuple<Matchers...> matchers;

    template <range_not_text T>
    bool matches(const T& value) const {
        std::size_t index = 0;
        for (const auto& element : value) {
            if (index == sizeof...(Matchers) || !matches_at(matchers, index, element)) return false;
            ++index;
        }
        return index == sizeof...(Matchers);
    }
    std::string describe() const {
        return "a range whose elements are [" + describe_all<void>() + "]";
    }
    template <class T>
    std::string describe_for(std::type_identity<T>) const {
        return "a range whose elements are [" + describe_all<element_of<T>>() + "]";
    }
    template <class T>
    std::string explain(const T& value) const {
        const std::size_t length = length_of(value);
        if (length != sizeof...(Matchers)) return "it has " + elements(length);
        std::size_t index = 0;
        for (const auto& element : value) {
            if (!matches_at(matchers, index, element)) {
                std::string why;
                visit_at(
                    matchers, index,
                    [&](const auto& matcher) {
                        why = detail::and_why(matcher, element);
                        return true;
                    },
                    std::index_sequence_for<Matchers...>{});
                return "element " + std::to_string(index) + " is " + repr(element) + why;
            }
            ++index;
        }
        return {};
    }

  private:
    template <class Element>
    std::string describe_all() const {
        return describe_each<Element>(matchers, ", ");
    }
};

// unordered_elements_are(m...): the elements match the matchers one to one, in some order.
template <class... Matchers>
struct UnorderedElementsAre {
    static constexpr std::size_t count = sizeof...(Matchers);
    std::tuple<Matchers...> matchers;

    template <class T>
    requires range_not_text<T> && std::ranges::forward_range<const T>
    bool matches(const T& value) const {
        if (length_of(value) != count) return false;
        if constexpr (count == 0) {
            return true;
        } else {
            std::array<std::ranges::iterator_t<const T>, count> at{};
            auto position = std::ranges::begin(value);
            for (std::size_t i = 0; i < count; ++i, ++position) at[i] = position;
            return pairing(at) == count;
        }
    }
    std::string describe() const {
        return "a range whose elements are, in any order, [" + describe_each<void>(matchers, ", ") +
               "]";
    }
    template <class T>
    std::string describe_for(std::type_identity<T>) const {
        return "a range whose elements are, in any order, [" +
               describe_each<element_of<T>>(matchers, ", ") + "]";
    }
    template <class T>
    std::string explain(const T& value) const {
        const std::size_t length = length_of(value);
        if (length != count) return "it has " + elements(length);
        std::string found;
        std::apply(
            [&](const auto&... matcher) {
                (void)((found.empty() && !std::ranges::any_of(value,
                                                              [&](const auto& element) {
                                                                  return detail::matches(matcher,
                                                                                         element);
                                                              })
                            ? (found = "no element is " + detail::describe<element_of<T>>(matcher),
                               true)
                            : false) ||
                       ...);
            },
            matchers);
        if (!found.empty()) return found;
        std::size_t index = 0;
        for (const auto& element : value) {
            bool any = false;
            for (std::size_t m = 0; m < count && !any; ++m) any = matches_at(matchers, m, element);
            if (!any)
                return "element " + std::to_string(index) + " is " + repr(element) +
                       ", which none of them is";
            ++index;
        }
        return "no pairing gives each element a matcher of its own";
    }

  private:
    // The size of a largest one-to-one pairing of elements and matchers (augmenting paths).
    template <class Iterators>
    std::size_t pairing(const Iterators& at) const {
        std::array<std::size_t, count> element_of_matcher;
        element_of_matcher.fill(count);
        std::size_t paired = 0;
        for (std::size_t element = 0; element < count; ++element) {
            std::array<bool, count> tried{};
            if (augment(at, element, tried, element_of_matcher)) ++paired;
        }
        return paired;
    }
    template <class Iterators>
    bool augment(const Iterators& at, std::size_t element, std::array<bool, count>& tried,
                 std::array<std::size_t, count>& element_of_matcher) const {
        for (std::size_t m = 0; m < count; ++m) {
            if (tried[m] || !matches_at(matchers, m, *at[element])) continue;
            tried[m] = true;
            if (element_of_matcher[m] == count ||
                augment(at, element_of_matcher[m], tried, element_of_matcher)) {
                element_of_matcher[m] = element;
                return true;
            }
        }
        return false;
    }
};

// each(m): every element.
template <class Matcher>
struct Each {
    Matcher matcher;

    template <range_not_text T>
    bool matches(const T& value) const {
        for (const auto& element : value) {
            if (!detail::matches(matcher, element)) return false;
        }
        return true;
    }
    std::string describe() const {
        return "a range whose every element is " + detail::describe<void>(matcher);
    }
    template <class T>
    std::string describe_for(std::type_identity<T>) const {
        return "a range whose every element is " + detail::describe<element_of<T>>(matcher);
    }
    template <class T>
    std::string explain(const T& value) const {
        std::size_t index = 0;
        for (const auto& element : value) {
            if (!detail::matches(matcher, element)) {
                return "element " + std::to_string(index) + " is " + repr(element) +
                       detail::and_why(matcher, element);
            }
            ++index;
        }
        return {};
    }
};

// all_of(m...), any_of(m...).
template <bool all, class... Matchers>
struct Combined {
    std::tuple<Matchers...> matchers;

    template <class T>
    bool matches(const T& value) const {
        return std::apply(
            [&](const auto&... matcher) {
                if constexpr (all) {
                    return (detail::matches(matcher, value) && ...);
                } else {
                    return (detail::matches(matcher, value) || ...);
                }
            },
            matchers);
    }
    std::string describe() const { return describe_each<void>(matchers, all ? " and " : " or "); }
    template <class T>
    std::string describe_for(std::type_identity<T>) const {
        return describe_each<T>(matchers, all ? " and " : " or ");
    }
    template <class T>
    std::string explain(const T& value) const {
        std::string why;
        if constexpr (all) {
            std::apply(
                [&](const auto&... matcher) {
                    (void)((!detail::matches(matcher, value)
                                ? (why = "it is not " + detail::describe<T>(matcher) +
                                         detail::and_why(matcher, value),
                                   true)
                                : false) ||
                           ...);
                },
                matchers);
        }
        return why;
    }
};

// not_(m).
template <class Matcher>
struct Not {
    Matcher matcher;

    template <class T>
    bool matches(const T& value) const {
        return !detail::matches(matcher, value);
    }
    std::string describe() const { return "not " + detail::describe<void>(matcher); }
    template <class T>
    std::string describe_for(std::type_identity<T>) const {
        return "not " + detail::describe<T>(matcher);
    }
};

// pair(key, value): a pair's (or a map element's) two halves.
template <class First, class Second>
struct PairOf {
    First first;
    Second second;

    template <class T>
    requires requires(const T& value) {
        value.first;
        value.second;
    }
    bool matches(const T& value) const {
        return detail::matches(first, value.first) && detail::matches(second, value.second);
    }
    std::string describe() const {
        return "a pair whose first is " + detail::describe<void>(first) + " and whose second is " +
               detail::describe<void>(second);
    }
    template <class T>
    std::string describe_for(std::type_identity<T>) const {
        return "a pair whose first is " +
               detail::describe<std::remove_cvref_t<decltype(std::declval<const T&>().first)>>(
                   first) +
               " and whose second is " +
               detail::describe<std::remove_cvref_t<decltype(std::declval<const T&>().second)>>(
                   second);
    }
    template <class T>
    std::string explain(const T& value) const {
        if (!detail::matches(first, value.first)) {
            return "its first is " + repr(value.first) + detail::and_why(first, value.first);
        }
        return "its second is " + repr(value.second) + detail::and_why(second, value.second);
    }
};

// field(projection, m): a member, or the result of a call, of the value.
template <class Projection, class Matcher>
struct Field {
    Projection projection;
    Matcher matcher;
    std::string_view name;

    template <class T>
    requires std::invocable<const Projection&, const T&>
    bool matches(const T& value) const {
        return detail::matches(matcher, std::invoke(projection, value));
    }
    std::string describe() const {
        return "a value whose " + std::string(name) + " is " + detail::describe<void>(matcher);
    }
    template <class T>
    std::string describe_for(std::type_identity<T>) const {
        using Projected = std::remove_cvref_t<std::invoke_result_t<const Projection&, const T&>>;
        return "a value whose " + std::string(name) + " is " + detail::describe<Projected>(matcher);
    }
    template <class T>
    std::string explain(const T& value) const {
        const auto& projected = std::invoke(projection, value);
        return "its " + std::string(name) + " is " + repr(projected) +
               detail::and_why(matcher, projected);
    }
};

template <class Matcher>
struct is_equal_matcher : std::false_type {};
template <class Expected>
struct is_equal_matcher<Equal<Expected>> : std::true_type {};

// The failure of check_that and expect_that: what was expected, the value, why it is not that,
// and for an equality, where the two differ as check_eq shows it. Apart from the verdict, so
// that a passing check stays small enough to inline.
template <class T, class Matcher>
std::string mismatch_message(const T& value, const Matcher& matcher, const char* written) {
    std::string message = written == nullptr
                              ? std::string("the value did not match")
                              : std::string("`").append(written).append("` did not match");
    const std::string shown = repr(value);
    message += "\n  expected: " + detail::describe<T>(matcher) + "\n    actual: " + shown;
    const std::string why = explain(matcher, value);
    if (!why.empty()) message += "\n   because: " + why;
    if constexpr (is_equal_matcher<Matcher>::value) {
        message += where_they_differ(value, matcher.expected, shown, repr(matcher.expected));
    } else if constexpr (!describes_itself<Matcher>) {
        message += where_they_differ(value, matcher, shown, repr(matcher));
    }
    return message;
}

template <class T, class Matcher>
std::optional<std::string> that_verdict(const T& value, const Matcher& matcher,
                                        const char* written) {
    if (detail::matches(matcher, value)) return std::nullopt;
    return mismatch_message(value, matcher, written);
}

}  // namespace detail

// The matchers. A plain value given for a matcher (here or to check_that) stands for eq(value).
template <class Expected>
detail::Equal<detail::stored<Expected>> eq(const Expected& expected) {
    return {expected};
}
template <class Expected>
detail::Ordered<detail::Order::ne, detail::stored<Expected>> ne(const Expected& expected) {
    return {expected};
}
template <class Expected>
detail::Ordered<detail::Order::lt, detail::stored<Expected>> lt(const Expected& expected) {
    return {expected};
}
template <class Expected>
detail::Ordered<detail::Order::le, detail::stored<Expected>> le(const Expected& expected) {
    return {expected};
}
template <class Expected>
detail::Ordered<detail::Order::gt, detail::stored<Expected>> gt(const Expected& expected) {
    return {expected};
}
template <class Expected>
detail::Ordered<detail::Order::ge, detail::stored<Expected>> ge(const Expected& expected) {
    return {expected};
}

// |value - target| <= tolerance (an absolute tolerance).
template <std::floating_point Number>
detail::Near<Number> near(Number target, std::type_identity_t<Number> tolerance) {
    return {target, tolerance};
}
// |value - target| <= tolerance times the larger of |value| and |target|.
template <std::floating_point Number>
detail::NearRelative<Number> near_relative(Number target, std::type_identity_t<Number> tolerance) {
    return {target, tolerance};
}

// A substring of a text (or a character in it), or an element of a range; for a range, the
// element may be given as a matcher.
template <class Expected>
detail::Contains<detail::stored<Expected>> contains(const Expected& expected) {
    return {expected};
}
template <class Prefix>
detail::Affix<true, detail::stored<Prefix>> starts_with(const Prefix& prefix) {
    return {prefix};
}
template <class Suffix>
detail::Affix<false, detail::stored<Suffix>> ends_with(const Suffix& suffix) {
    return {suffix};
}
// The whole text matches the pattern (ECMAScript). A pattern that is no regular expression throws
// std::regex_error here, where the matcher is made.
inline detail::MatchesPattern matches_regex(std::string_view pattern) {
    return {std::string(pattern), detail::compile_pattern(pattern)};
}

inline detail::Empty is_empty() {
    return {};
}
template <class Size>
detail::HasSize<detail::stored<Size>> has_size(const Size& size) {
    return {size};
}

template <class... Matchers>
detail::ElementsAre<detail::stored<Matchers>...> elements_are(const Matchers&... matchers) {
    return {{matchers...}};
}
template <class... Matchers>
detail::UnorderedElementsAre<detail::stored<Matchers>...> unordered_elements_are(
    const Matchers&... matchers) {
    return {{matchers...}};
}
template <class Matcher>
detail::Each<detail::stored<Matcher>> each(const Matcher& matcher) {
    return {matcher};
}

template <class... Matchers>
detail::Combined<true, detail::stored<Matchers>...> all_of(const Matchers&... matchers) {
    return {{matchers...}};
}
template <class... Matchers>
detail::Combined<false, detail::stored<Matchers>...> any_of(const Matchers&... matchers) {
    return {{matchers...}};
}
template <class Matcher>
detail::Not<detail::stored<Matcher>> not_(const Matcher& matcher) {
    return {matcher};
}

template <class First, class Second>
detail::PairOf<detail::stored<First>, detail::stored<Second>> pair(const First& first,
                                                                   const Second& second) {
    return {first, second};
}

// A member (`&Row::name`) or what a call returns (`&Row::size`, a lambda), matched by `matcher`.
// The failure names it "member" or "result"; `field("name", &Row::name, eq("x"))` names it.
template <class Projection, class Matcher>
detail::Field<Projection, detail::stored<Matcher>> field(std::string_view name,
                                                         Projection projection,
                                                         const Matcher& matcher) {
    return {std::move(projection), matcher, name};
}
template <class Projection, class Matcher>
detail::Field<Projection, detail::stored<Matcher>> field(Projection projection,
                                                         const Matcher& matcher) {
    return {std::move(projection), matcher,
            std::is_member_object_pointer_v<Projection> ? "member" : "result"};
}

}  // namespace runner

#pragma pop_macro("near")
