// libFuzzer harness: arbitrary bytes as a compiled terminal description, or, when they are not
// one, as a parameterised string, through the runner's terminfo reader and expansion.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "terminfo_property.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto violation = fuzzing::terminfo_violation(bytes)) {
        std::fprintf(stderr, "property violated: %s\n", violation->c_str());
        std::abort();
    }
    return 0;
}
