#pragma once

// Text at the Windows API's edge: the API speaks UTF-16, the runner UTF-8.

#include <windows.h>

#include <string>
#include <string_view>

#include "mirrel/debugrepr/utf8.hpp"

namespace runner {

// Ill-formed UTF-8 becomes U+FFFD: these texts are names for the system, not data to keep.
inline std::wstring wide_from_utf8(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

// Lossless for what utf8_from_wide makes, lone surrogates included, so that a word from the
// command line names the same file when handed on; as wide_from_utf8 for anything else.
inline std::wstring wide_word(std::string_view text) {
    if (const auto wide = debugrepr::utf16_from_utf8(text))
        return std::wstring(wide->begin(), wide->end());
    return wide_from_utf8(text);
}

inline std::string utf8_from_wide(std::wstring_view text) {
    return debugrepr::utf8_from_utf16(text);
}

}  // namespace runner
