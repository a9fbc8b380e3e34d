/*
 * Feeds bytes to the runner's terminfo reader and looks for expansions that are too long or do not
 * repeat. Bytes that parse as a description have each capability present expanded with one
 * parameter; other bytes are taken whole as a format and tried with every parameter. Both paths go
 * through expansion_violation.
 */
#include "terminfo_property.hpp"

#include <array>
#include <climits>

#include "mirrel/debugrepr/debug_text.hpp"
#include "report/terminfo.hpp"
#include "report/terminfo_palette.hpp"

namespace fuzzing {
namespace {

constexpr std::array<int, 6> parameters{0, 1, 2, -1, INT_MAX, INT_MIN};

std::optional<std::string> expansion_violation(std::string_view format, int parameter) {
    const auto expanded = runner::terminfo::expand(format, parameter);
    // Called only on failure, so passing expansions build no text; the format is cut to 200 bytes
    // to keep the message short.
    const auto shown = [&] {
        return debugrepr::quote(format.substr(0, 200)) + " with " + std::to_string(parameter);
    };
    if (expanded && expanded->size() > runner::terminfo::largest_expansion) {
        return "expansion of " + std::to_string(expanded->size()) + " bytes for " + shown();
    }
    // Compares the optionals, so a format refused once and expanded the other time also counts as
    // a difference.
    if (runner::terminfo::expand(format, parameter) != expanded) {
        return "expanding twice differs for " + shown();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> terminfo_violation(std::string_view bytes) {
    const auto description = runner::terminfo::Description::parse(bytes);
    if (!description) {
        for (const int parameter : parameters) {
            if (auto violation = expansion_violation(bytes, parameter)) return violation;
        }
        return std::nullopt;
    }
    for (std::size_t k = 0; k < description->string_count(); ++k) {
        const auto capability = description->string_capability(k);
        if (!capability) continue;
        // Depends on the index alone, so a failure repeats: capability 10 gets parameters[4],
        // INT_MAX.
        const int parameter = parameters[k % parameters.size()];
        if (auto violation = expansion_violation(*capability, parameter)) {
            return "capability " + std::to_string(k) + ": " + *violation;
        }
    }
    // The runner's own path from a description to its colours, watched by the sanitizers.
    (void)runner::terminfo_palette(*description);
    return std::nullopt;
}

}  // namespace fuzzing
