#pragma once

#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace runner {

// Where a check stands in a test source. std::source_location where the standard library has it,
// the compiler built-ins otherwise (clang 14 with libstdc++ 12 lacks it).
struct SourceLocation {
    const char* file = "";
    unsigned line = 0;
    unsigned column = 0;

#if defined(__cpp_lib_source_location)
    static constexpr SourceLocation current(
        std::source_location here = std::source_location::current()) noexcept {
        return {here.file_name(), here.line(), here.column()};
    }
#else
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE(),
                                            unsigned column = __builtin_COLUMN()) noexcept {
        return {file, line, column};
    }
#endif
};

}  // namespace runner
