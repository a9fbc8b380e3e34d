// libFuzzer harness: arbitrary argument vectors into the grammar's parse entry.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "argument_bytes.hpp"
#include "parse_property.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto args = fuzzing::words_from_bytes(std::span(data, size));
    if (const auto violation = fuzzing::parse_property_violation(args)) {
        std::fprintf(stderr, "property violated: %s\n", violation->c_str());
        std::abort();
    }
    return 0;
}
