#include "display.hpp"

#include <unicode/utf8.h>

#include <cstdint>

namespace argparse {

bool shown_as_optional(const Arg& arg) { return !arg.required; }

std::string arg_display(const Arg& arg) {
    std::string value_name(arg.value_name.empty() ? arg.id : arg.value_name);
    if (arg.is_positional()) {
        std::string out = shown_as_optional(arg) ? "[" + value_name + "]" : "<" + value_name + ">";
        if (arg.one_or_more || arg.action == Action::append) out += "...";
        return out;
    }
    std::string out = arg.long_name.empty() ? std::string("-") + arg.short_name
                                            : "--" + std::string(arg.long_name);
    if (arg.takes_value()) out += " <" + value_name + ">";
    return out;
}

std::string printable_word(std::string_view word) {
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
    const auto length = static_cast<std::int32_t>(word.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(word.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

}  // namespace argparse
