#include "report/palette.hpp"

namespace runner {

Palette Palette::from_sequences(std::string green, std::string red, std::string yellow,
                                std::string reset, bool console_attributes) {
    Palette palette;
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
    const std::string& start = colour == Colour::green ? green_
                               : colour == Colour::red ? red_
                                                       : yellow_;
    std::string painted;
    painted.reserve(start.size() + text.size() + reset_.size());
    painted.append(start).append(text).append(reset_);
    return painted;
}

bool use_colour(const Options& options, bool stdout_is_terminal, const Environment& env) {
    switch (options.color) {
        case ColorConfig::always:
            return true;
        case ColorConfig::never:
            return false;
        case ColorConfig::automatic:
            if (options.nocapture || !stdout_is_terminal) return false;
            if (const std::optional<std::string> no_color = env("NO_COLOR")) {
                return no_color->empty();
            }
            return true;
    }
    return false;
}

}  // namespace runner
