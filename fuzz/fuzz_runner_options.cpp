// libFuzzer harness: arbitrary command lines and environment values into the runner's option
// processing.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "runner_options_property.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzzing::command_line_from_bytes(std::span(data, size));
    if (const auto violation = fuzzing::runner_options_violation(input)) {
        std::fprintf(stderr, "property violated: %s\n", violation->c_str());
        std::abort();
    }
    return 0;
}
