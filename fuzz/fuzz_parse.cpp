// libFuzzer harness: arbitrary argument vectors into the grammar's parse entry, and completion
// at every word of them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "argument_bytes.hpp"
#include "complete_property.hpp"
#include "parse_property.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto args = fuzzing::words_from_bytes(std::span(data, size));
    auto violation = fuzzing::parse_property_violation(args);
    if (!violation) violation = fuzzing::complete_property_violation(args);
    if (violation) {
        std::fprintf(stderr, "property violated: %s\n", violation->c_str());
        std::abort();
    }
    return 0;
}
