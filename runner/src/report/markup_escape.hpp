#pragma once

#include <string>
#include <string_view>

namespace runner {

// The text as the contents of a JSON string (without the quotes). Invalid UTF-8 becomes U+FFFD,
// so the line stays valid JSON whatever a test name or message holds.
std::string json_escape(std::string_view text);

// The text as XML character data or an attribute value. Markup characters become entities;
// characters XML 1.0 cannot carry at all (most control characters) are written as a visible
// \u{XX} escape, and invalid UTF-8 becomes U+FFFD.
std::string xml_escape(std::string_view text);

}  // namespace runner
