// libFuzzer harness: arbitrary text through the escapes of the runner's JSON and JUnit XML
// reports. The whole input is the text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "markup_escape_property.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto violation = fuzzing::markup_escape_violation(text)) {
        std::fprintf(stderr, "property violated: %s\n", violation->c_str());
        std::abort();
    }
    return 0;
}
