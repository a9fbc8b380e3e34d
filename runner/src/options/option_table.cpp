/*
 * Defines the option table as a compile-time constant and answers lookups by identifier, long name
 * or short name. Descriptions that mention formats or variables are assembled at compile time from
 * the tables that define those names. For this a writer runs twice, first into a counter that
 * measures the text and then into a buffer of that size. The table holds views of those buffers,
 * and both have static storage, so the spans, references and pointers handed out stay valid for
 * the whole run.
 */
#include "options/option_table.hpp"

#include <array>

#include "options/environment_table.hpp"
#include "options/output_formats.hpp"

namespace runner {
namespace {

// A text assembled at compile time from the format table, so the `--format` row names exactly
// the formats there are.
template <std::size_t N>
struct FixedText {
    // N comes from measuring the same writer, so the finished text fills the array with no
    // terminator after it.
    std::array<char, N> chars{};
    std::size_t size = 0;

    // There is no bounds check. In a constant evaluation, writing past the array is an error, so a
    // wrong N stops the build.
    constexpr void append(std::string_view text) {
        for (char c : text) chars[size++] = c;
    }
    // Points into this object, so the view must not outlive it.
    constexpr std::string_view view() const { return {chars.data(), size}; }
};

// "pretty|terse|json|junit"
struct FormatNames {
    // Generic over the sink: the same body runs with TextLength and with FixedText, so the
    // measured and the written text cannot differ.
    template <class Text>
    constexpr void operator()(Text& text) const {
        for (std::size_t i = 0; i < output_formats.size(); ++i) {
            if (i != 0) text.append("|");
            text.append(output_formats[i].name);
        }
    }
};

// The heading, then "NAME = HELP;" per format, the last one without the semicolon.
struct FormatDescription {
    template <class Text>
    constexpr void operator()(Text& text) const {
        text.append("Configure formatting of output:");
        for (std::size_t i = 0; i < output_formats.size(); ++i) {
            // The break goes before each format, which makes each one a stored line of its own
            // that the help page wraps separately.
            text.append("\n");
            text.append(output_formats[i].name);
            text.append(" = ");
            text.append(output_formats[i].help);
            if (i + 1 != output_formats.size()) text.append(";");
        }
    }
};

// The texts that name variables take the names from the environment table.
struct UnstableDescription {
    template <class Text>
    constexpr void operator()(Text& text) const {
        text.append("Enable the options of the unstable channel (");
        text.append(variable_name(Variable::unstable));
        text.append(
            " must be set). Valid value:\nunstable-options = Allow use of experimental "
            "features");
    }
};

// "MIRREL_TEST_TIME_UNIT, MIRREL_TEST_TIME_INTEGRATION and MIRREL_TEST_TIME_DOCTEST"
template <class Text>
constexpr void append_time_variables(Text& text) {
    text.append(variable_name(Variable::time_unit));
    text.append(", ");
    text.append(variable_name(Variable::time_integration));
    text.append(" and ");
    text.append(variable_name(Variable::time_doctest));
}

// The doubled line breaks separate paragraphs in the stored text; the help page wraps each stored
// line and drops the empty ones.
struct ReportTimeDescription {
    template <class Text>
    constexpr void operator()(Text& text) const {
        text.append(
            "Show the execution time of each test.\n"
            "\n"
            "The colour thresholds come from three environment variables, one each for unit, "
            "integration and documentation tests: ");
        append_time_variables(text);
        text.append(
            ".\n"
            "\n"
            "Each is set as VARIABLE=WARN_TIME,CRITICAL_TIME with both durations in "
            "milliseconds: 500,2000 means a warn time of 0.5 seconds and a critical time of 2 "
            "seconds.\n"
            "\n"
            "Not available with the terse format.");
    }
};

struct EnsureTimeDescription {
    template <class Text>
    constexpr void operator()(Text& text) const {
        text.append(
            "Treat a test that exceeds its execution time limit as failed.\n"
            "\n"
            "The limits come from the same three environment variables as for --report-time (");
        append_time_variables(text);
        text.append(
            "), in the same form VARIABLE=WARN_TIME,CRITICAL_TIME with durations in "
            "milliseconds.\n"
            "\n"
            "The critical time is the limit that must not be exceeded.");
    }
};

// Measures what a writer appends.
struct TextLength {
    // Offers the same append as FixedText but keeps only the length, so it needs no capacity in
    // advance.
    std::size_t size = 0;
    constexpr void append(std::string_view text) { size += text.size(); }
};

// Writers are stateless and read only constants, so a fresh one appends the same text here as in
// built_text.
template <class Writer>
constexpr std::size_t length_of() {
    TextLength length;
    Writer{}(length);
    return length.size;
}

template <class Writer>
constexpr auto built_text() {
    // The length is a template argument and must therefore be known at compile time, which is why
    // measuring is a separate pass. For pretty, terse, json and junit it is 20 letters plus 3
    // bars, 23.
    FixedText<length_of<Writer>()> text;
    Writer{}(text);
    return text;
}

// These must be named constants at namespace scope: the table stores views of them, and a view of
// a temporary would dangle.
constexpr auto format_value_name = built_text<FormatNames>();
constexpr auto format_description = built_text<FormatDescription>();
constexpr auto unstable_description = built_text<UnstableDescription>();
constexpr auto report_time_description = built_text<ReportTimeDescription>();
constexpr auto ensure_time_description = built_text<EnsureTimeDescription>();

// clang-format off
constexpr std::array<OptionEntry, option_count> options{{
    {OptionId::include_ignored, '\0', "include-ignored", "",
     "Run ignored and not ignored tests"},
    {OptionId::ignored, '\0', "ignored", "",
     "Run only ignored tests"},
    {OptionId::force_run_in_process, '\0', "force-run-in-process", "",
     "Forces tests to run inside the runner's own process, for builds that abort on a failure "
     "instead of unwinding",
     true},
    {OptionId::exclude_should_panic, '\0', "exclude-should-panic", "",
     "Excludes tests that are marked as expected to fail",
     true},
    {OptionId::test, '\0', "test", "",
     "Run tests and not benchmarks"},
    {OptionId::bench, '\0', "bench", "",
     "Run benchmarks instead of tests"},
    {OptionId::list, '\0', "list", "",
     "List all tests and benchmarks"},
    {OptionId::fail_fast, '\0', "fail-fast", "",
     "Don't start new tests after the first failure",
     true},
    {OptionId::help, 'h', "help", "",
     "Display this message"},
    {OptionId::logfile, '\0', "logfile", "PATH",
     "Write logs to the specified file (deprecated)"},
    {OptionId::no_capture, '\0', "no-capture", "",
     "don't capture stdout/stderr of each task, allow printing directly"},
    {OptionId::nocapture, '\0', "nocapture", "",
     "Deprecated, use `--no-capture`",
     false, false, false},
    {OptionId::test_threads, '\0', "test-threads", "n_threads",
     "Number of threads used for running tests in parallel"},
    {OptionId::skip, '\0', "skip", "FILTER",
     "Skip tests whose names contain FILTER (this flag can be used multiple times)",
     false, true},
    {OptionId::quiet, 'q', "quiet", "",
     "Display one character per test instead of one line. Alias to --format=terse"},
    {OptionId::exact, '\0', "exact", "",
     "Exactly match filters rather than by substring"},
    {OptionId::color, '\0', "color", "auto|always|never",
     "Configure coloring of output:\n"
     "auto   = colorize if stdout is a tty and tests are run on serially (default);\n"
     "always = always colorize output;\n"
     "never  = never colorize output;"},
    {OptionId::format, '\0', "format", format_value_name.view(),
     format_description.view()},
    {OptionId::show_output, '\0', "show-output", "",
     "Show captured stdout of successful tests"},
    {OptionId::unstable_z, 'Z', "", "unstable-options",
     unstable_description.view()},
    {OptionId::report_time, '\0', "report-time", "",
     report_time_description.view(),
     true},
    {OptionId::ensure_time, '\0', "ensure-time", "",
     ensure_time_description.view(),
     true},
    {OptionId::shuffle, '\0', "shuffle", "",
     "Run tests in random order",
     true},
    {OptionId::shuffle_seed, '\0', "shuffle-seed", "SEED",
     "Run tests in random order; seed the random number generator with SEED",
     true},
}};
// clang-format on

constexpr bool ids_match_positions() {
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (index_of(options[i].id) != i) return false;
    }
    return true;
}
// option_entry indexes by identifier without searching, so a misplaced row would silently return
// another option's entry.
static_assert(ids_match_positions(), "the option table must list the options in OptionId order");

}  // namespace

std::span<const OptionEntry> option_table() {
    return options;
}

// There is no range check; the identifier must be one of the enumerators.
const OptionEntry& option_entry(OptionId id) {
    return options[index_of(id)];
}

// Matches the whole name, case included, so abbreviations are not found. Unlisted options such as
// nocapture are found too.
const OptionEntry* find_long_option(std::string_view long_name) {
    // The -Z entry has an empty long name, so without this test an empty name would return it.
    if (long_name.empty()) return nullptr;
    for (const OptionEntry& entry : options) {
        if (entry.long_name == long_name) return &entry;
    }
    return nullptr;
}

const OptionEntry* find_short_option(char short_name) {
    // '\0' marks entries without a short form, so searching for it would return the first of them,
    // include-ignored.
    if (short_name == '\0') return nullptr;
    for (const OptionEntry& entry : options) {
        if (entry.short_name == short_name) return &entry;
    }
    return nullptr;
}

}  // namespace runner
