/*
 * Decides whether output is coloured and which sequences do it, and wraps text in them. A terminal
 * description found through the environment comes first, then what the console on standard output
 * supports, and failing both the palette stays empty and painting leaves text as it is.
 */
#include "report/palette.hpp"

#include "platform/console.hpp"
#include "platform/files.hpp"
#include "report/terminfo.hpp"
#include "report/terminfo_palette.hpp"

namespace runner {
namespace {

Palette ecma48_palette(bool console_attributes) {
    return Palette::from_sequences(std::string(ecma48::green), std::string(ecma48::red),
                                   std::string(ecma48::yellow), std::string(ecma48::reset),
                                   console_attributes);
}

// Terminals the environment names are described by compiled terminfo files, read by the runner
// itself: a test program started once per test then loads no terminal library.
std::optional<Palette> described_palette(const EnvironmentSettings& environment) {
    const std::optional<std::string>& term = environment.term;
    // An unset and an empty terminal name both mean no description, which lets for_terminal go on
    // to the console.
    if (!term || term->empty()) return std::nullopt;
    const auto description =
        terminfo::find(*term, terminfo::search_directories(environment, path_list_separator()));
    if (!description) return std::nullopt;
    return terminfo_palette(*description);
}

}  // namespace

Palette Palette::for_terminal(const EnvironmentSettings& environment) {
    if (std::optional<Palette> described = described_palette(environment)) return *described;
    switch (stdout_console_colours(environment.names_msys_console())) {
        case ConsoleColours::ecma48:
            return ecma48_palette(false);
        // The sequences are the same as in the case above; only the flag kept in the palette
        // differs.
        case ConsoleColours::text_attributes:
            return ecma48_palette(true);
        case ConsoleColours::none:
            break;
    }
    return {};
}

Palette Palette::from_sequences(std::string green, std::string red, std::string yellow,
                                std::string reset, bool console_attributes) {
    Palette palette;
    // All four sequences or none: with a colour but no reset, painted text would colour everything
    // after it.
    if (green.empty() || red.empty() || yellow.empty() || reset.empty()) return palette;
    palette.green_ = std::move(green);
    palette.red_ = std::move(red);
    palette.yellow_ = std::move(yellow);
    palette.reset_ = std::move(reset);
    palette.console_attributes_ = console_attributes;
    return palette;
}

std::string Palette::paint(std::string_view text, Colour colour) const {
    if (empty()) return std::string(text);
    // Any colour other than green and red is painted yellow.
    const std::string& start = colour == Colour::green ? green_
                               : colour == Colour::red ? red_
                                                       : yellow_;
    std::string painted;
    painted.reserve(start.size() + text.size() + reset_.size());
    painted.append(start).append(text).append(reset_);
    return painted;
}

// An explicit choice wins outright; the terminal, nocapture and the no_color setting count only in
// automatic mode.
bool use_colour(const Options& options, bool stdout_is_terminal) {
    switch (options.color) {
        case ColorConfig::always:
            return true;
        case ColorConfig::never:
            return false;
        case ColorConfig::automatic:
            if (options.nocapture || !stdout_is_terminal) return false;
            // A no_color that is set but empty does not turn colour off; any other value does.
            if (const auto& no_color = options.environment.no_color) return no_color->empty();
            return true;
    }
    return false;
}

}  // namespace runner
