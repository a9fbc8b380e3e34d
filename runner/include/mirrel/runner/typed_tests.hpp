#pragma once

// One test body run for each of a list of types, each run a test of its own named NAME/TYPE:
//
//     RUNNER_TYPED_TEST(parses_back, T, runner::types<int, long, std::string>) {
//         runner::check_eq(parse<T>(show(T{})), T{});
//     }
//
// registers parses_back/int, parses_back/long and parses_back/std::string. A test over pairs of
// types takes std::pair<A, B> or std::tuple<...> as its type. Included by register.hpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "mirrel/runner/register.hpp"

namespace runner {

// The types a typed test runs for, in the order its tests are registered.
template <class... T>
struct types {};

namespace detail {

// The compiler's own spelling of T, from the name of a function it instantiates; empty when it
// cannot be found.
template <class T>
constexpr const char* function_naming_type() {
#if defined(_MSC_VER) && !defined(__clang__)
    return __FUNCSIG__;
#else
    return __PRETTY_FUNCTION__;
#endif
}

template <class T>
std::string_view compiler_type_name() {
    const std::string_view whole = function_naming_type<T>();
#if defined(_MSC_VER) && !defined(__clang__)
    const std::string_view opening = "function_naming_type<";
    const std::string_view closing = ">(void)";
#else
    const std::string_view opening = "T = ";
    const std::string_view closing = "]";
#endif
    const std::size_t start = whole.find(opening);
    const std::size_t end = whole.rfind(closing);
    if (start == std::string_view::npos || end == std::string_view::npos ||
        end < start + opening.size())
        return {};
    return whole.substr(start + opening.size(), end - start - opening.size());
}

// A name a test's name can carry: no blanks (", " becomes ",", any other blank "_"). Empty for a
// spelling that shows the library's insides (a reserved "__" name) or an unnamed type: no name
// exists that a reader would know.
inline std::string name_without_blanks(std::string_view spelled) {
    if (spelled.empty() || spelled.find("__") != std::string_view::npos ||
        spelled.find('(') != std::string_view::npos || spelled.find('{') != std::string_view::npos)
        return {};
    std::string name;
    for (std::size_t i = 0; i < spelled.size(); ++i) {
        const char c = spelled[i];
        if (c != ' ') {
            name += c;
            continue;
        }
        const bool after_separator = !name.empty() && (name.back() == ',' || name.back() == '<');
        const bool before_closing = i + 1 < spelled.size() && spelled[i + 1] == '>';
        if (!after_separator && !before_closing) name += '_';
    }
    return name;
}

// The built-in arithmetic types by the names a reader writes, a blank as "_" ("long_long"); the
// compilers spell some of them otherwise ("long long int").
template <class T>
constexpr std::string_view fundamental_type_name() {
    using std::is_same_v;
    if constexpr (is_same_v<T, bool>)
        return "bool";
    else if constexpr (is_same_v<T, char>)
        return "char";
    else if constexpr (is_same_v<T, signed char>)
        return "signed_char";
    else if constexpr (is_same_v<T, unsigned char>)
        return "unsigned_char";
    else if constexpr (is_same_v<T, wchar_t>)
        return "wchar_t";
    else if constexpr (is_same_v<T, char8_t>)
        return "char8_t";
    else if constexpr (is_same_v<T, char16_t>)
        return "char16_t";
    else if constexpr (is_same_v<T, char32_t>)
        return "char32_t";
    else if constexpr (is_same_v<T, short>)
        return "short";
    else if constexpr (is_same_v<T, unsigned short>)
        return "unsigned_short";
    else if constexpr (is_same_v<T, int>)
        return "int";
    else if constexpr (is_same_v<T, unsigned>)
        return "unsigned";
    else if constexpr (is_same_v<T, long>)
        return "long";
    else if constexpr (is_same_v<T, unsigned long>)
        return "unsigned_long";
    else if constexpr (is_same_v<T, long long>)
        return "long_long";
    else if constexpr (is_same_v<T, unsigned long long>)
        return "unsigned_long_long";
    else if constexpr (is_same_v<T, float>)
        return "float";
    else if constexpr (is_same_v<T, double>)
        return "double";
    else if constexpr (is_same_v<T, long double>)
        return "long_double";
    else
        return {};
}

// Composed names, for the templates whose members make the name (pairs, tuples).
template <class T>
struct readable_type_name_of {};

// T as a reader writes it: the standard texts by their usual names, pairs and tuples by their
// members'; empty when no readable name exists.
template <class T>
std::string readable_type_name() {
    if constexpr (!fundamental_type_name<T>().empty()) {
        return std::string(fundamental_type_name<T>());
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "std::string";
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        return "std::string_view";
    } else if constexpr (std::is_same_v<T, std::wstring>) {
        return "std::wstring";
    } else if constexpr (requires { readable_type_name_of<T>::members; }) {
        return readable_type_name_of<T>::get();
    } else {
        return name_without_blanks(compiler_type_name<T>());
    }
}

template <class... Members>
std::string composed_type_name(std::string_view template_name) {
    std::string name(template_name);
    name += '<';
    bool first = true;
    bool known = true;
    (
        [&] {
            const std::string member = readable_type_name<Members>();
            known = known && !member.empty();
            if (!first) name += ',';
            name += member;
            first = false;
        }(),
        ...);
    if (!known) return {};
    return name + '>';
}

template <class A, class B>
struct readable_type_name_of<std::pair<A, B>> {
    static constexpr bool members = true;
    static std::string get() { return composed_type_name<A, B>("std::pair"); }
};
template <class... T>
struct readable_type_name_of<std::tuple<T...>> {
    static constexpr bool members = true;
    static std::string get() { return composed_type_name<T...>("std::tuple"); }
};

// NAME/TYPE, or NAME/INDEX where the type has no readable name.
template <class T>
std::string typed_test_name(std::string_view name, std::size_t index) {
    std::string full(name);
    full += '/';
    const std::string type = readable_type_name<T>();
    return full + (type.empty() ? std::to_string(index) : type);
}

// The tests of one typed test, registered as one node: they stay together, in the types' order.
// `Caller::run<T>()` runs the body for T.
template <class Caller, class Types>
class AutoTypedTests;

template <class Caller, class... T>
class AutoTypedTests<Caller, types<T...>> {
    static constexpr std::size_t count = sizeof...(T);
    static_assert(count > 0, "a typed test names at least one type");

  public:
    AutoTypedTests(std::string_view name, const char* file, std::uint32_t line) noexcept
        : AutoTypedTests(name, file, line, std::index_sequence_for<T...>{}) {}
    AutoTypedTests(const AutoTypedTests&) = delete;
    AutoTypedTests& operator=(const AutoTypedTests&) = delete;

  private:
    template <std::size_t... Index>
    AutoTypedTests(std::string_view name, const char* file, std::uint32_t line,
                   std::index_sequence<Index...>) noexcept
        : names_{typed_test_name<T>(name, Index)...},
          tests_{describe_test(names_[Index], file, line, &run_for<T>, TestAttributes{})...},
          node_(tests_) {}

    template <class One>
    static TestOutcome run_for() {
        return run_test_case([] { Caller::template run<One>(); });
    }

    std::array<std::string, count> names_;
    std::array<TestDescriptor, count> tests_;
    RegistryNode node_;
};

}  // namespace detail
}  // namespace runner

// Defines `name`, a test body that may use the type `T`, and registers one test per type of the
// list (a runner::types<...>), named name/TYPE. Use at namespace scope.
#define RUNNER_TYPED_TEST(name, T, ...)                                            \
    template <class T>                                                             \
    static void name();                                                            \
    namespace {                                                                    \
    struct RUNNER_DETAIL_CONCAT(runner_typed_caller_, name) {                      \
        template <class T>                                                         \
        static void run() {                                                        \
            name<T>();                                                             \
        }                                                                          \
    };                                                                             \
    }                                                                              \
    static const ::runner::detail::AutoTypedTests<                                 \
        RUNNER_DETAIL_CONCAT(runner_typed_caller_, name), __VA_ARGS__>             \
        RUNNER_DETAIL_CONCAT(runner_registered_, name){#name, __FILE__, __LINE__}; \
    template <class T>                                                             \
    static void name()
