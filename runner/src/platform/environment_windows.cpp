#include "platform/environment.hpp"

#include <cstdlib>
#include <string>

#include <windows.h>

#include "platform/wide_text.hpp"

namespace runner {

// Read from the system's own (UTF-16) environment, as UTF-8, rather than from the C library's
// copy in the ANSI code page.
Environment process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const std::wstring wide_name = wide_from_utf8(name);
        SetLastError(ERROR_SUCCESS);
        DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        if (size == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        std::wstring value(size, L'\0');
        size = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
        value.resize(size);
        return utf8_from_wide(value);
    };
}

// Gone from both the system's and the C library's copy of the environment, which the C library
// hands to the programs it starts.
void remove_from_environment(std::string_view name) {
    const std::wstring wide_name = wide_from_utf8(name);
    SetEnvironmentVariableW(wide_name.c_str(), nullptr);
    _wputenv_s(wide_name.c_str(), L"");
}

}  // namespace runner
