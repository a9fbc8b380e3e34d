#pragma once

// One rule per value kind: a word in, a typed value or the reason it was refused out. The value
// views the word. Never throws.

#include <string>
#include <string_view>
#include <variant>

#include "mirrel/argparse/command.hpp"
#include "mirrel/argparse/error.hpp"
#include "mirrel/argparse/matches.hpp"

namespace argparse {

struct ValueRefusal {
    Fault fault;
    std::string reason;  // e.g. "invalid digit found in string"
};

std::variant<Value, ValueRefusal> parse_value(ValueKind kind, std::string_view word);

}  // namespace argparse
