#pragma once

// The Unicode properties the diagnostic quoting needs, as sorted ranges of code points. The
// definitions are generated at build time from ICU's Unicode data (gen_unicode_tables.cpp), so the
// programs themselves carry a few kilobytes of tables instead of loading ICU.

#include <cstddef>

namespace debugrepr::tables {

struct Range {
    char32_t first;
    char32_t last;
};

// Not printable: control, format, surrogate, private-use, unassigned, line and paragraph
// separators, and space separators other than U+0020.
extern const Range non_printable[];
extern const std::size_t non_printable_count;

// The Grapheme_Extend property: characters that extend the one before them.
extern const Range grapheme_extend[];
extern const std::size_t grapheme_extend_count;

}  // namespace debugrepr::tables
