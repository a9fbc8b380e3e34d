// Writes the range tables of unicode_tables.hpp from ICU's Unicode data. Run at build time.

#include <unicode/uchar.h>

#include <cstdio>
#include <functional>

namespace {

bool is_non_printable(UChar32 c) {
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        case U_SPACE_SEPARATOR:
            return c != U' ';
        default:
            return false;
    }
}

void write_table(std::FILE* out, const char* name, const std::function<bool(UChar32)>& has) {
    std::fprintf(out, "const Range %s[] = {\n", name);
    std::size_t count = 0;
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (!has(c)) continue;
        const UChar32 first = c;
        while (c + 1 <= 0x10FFFF && has(c + 1)) ++c;
        std::fprintf(out, "    {0x%X, 0x%X},\n", static_cast<unsigned>(first),
                     static_cast<unsigned>(c));
        ++count;
    }
    std::fprintf(out, "};\nconst std::size_t %s_count = %zu;\n\n", name, count);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_unicode_tables OUTPUT.cpp\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "// Generated from ICU %s (Unicode %s) by gen_unicode_tables. Do not edit.\n\n",
                 U_ICU_VERSION, U_UNICODE_VERSION);
    std::fprintf(out, "#include \"unicode_tables.hpp\"\n\nnamespace debugrepr::tables {\n\n");
    write_table(out, "non_printable", is_non_printable);
    write_table(out, "grapheme_extend",
                [](UChar32 c) { return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) != 0; });
    std::fprintf(out, "}  // namespace debugrepr::tables\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
