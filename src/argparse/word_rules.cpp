/*
 * Cuts one whole UTF-8 character off a short-option cluster and resolves it, testing the built-in
 * letters before the command's own arguments.
 */
#include "word_rules.hpp"

#include "mirrel/debugrepr/utf8.hpp"

namespace argparse::rules {

ShortLetter next_short_letter(const Command& command, std::string_view rest) {
    ShortLetter out{};
    out.letter = rest.substr(0, debugrepr::first_utf8_char(rest).size);
    rest.remove_prefix(out.letter.size());
    out.rest = rest;
    if (out.letter == "h") {
        out.help = true;
        return out;
    }
    if (out.letter == "V" && !command.version.empty()) {
        out.version = true;
        return out;
    }
    out.arg = nullptr;
    for (const Arg& arg : command.args) {
        // A multi-byte letter never matches here, since short_name is a single char.
        if (out.letter.size() == 1 && arg.short_name == out.letter.front()) out.arg = &arg;
    }
    if (out.arg == nullptr) return out;
    // An '=' attaches even to a flag: "v=1" yields "1".
    if (rest.starts_with('=')) {
        out.attached = rest.substr(1);
    } else if (out.arg->takes_value() && !rest.empty()) {
        out.attached = rest;
    }
    return out;
}

}  // namespace argparse::rules
