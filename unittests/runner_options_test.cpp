// The runner's command line: words and environment in, options record, help page or message out.

#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "options/help_text.hpp"
#include "options/option_table.hpp"
#include "options/options.hpp"
#include "support/environment_of.hpp"

namespace runner {

// Readable failures: the fields a wrong parse usually gets wrong.
void PrintTo(const Options& o, std::ostream* out) {
    *out << "{list=" << o.list << " filters=[";
    // GoogleTest finds this PrintTo by argument-dependent lookup, so it has to live in runner
    // beside Options; inside the unnamed namespace below it would not be found and a failure would
    // print raw bytes instead. The quotes keep an empty word or one with spaces visible.
    for (const auto& f : o.filters) *out << '"' << f << "\",";
    *out << "] exact=" << o.filter_exact << " skip=[";
    // An empty skip word is legal, as `--skip=` shows in the table, and prints here as "" rather
    // than as nothing.
    for (const auto& s : o.skip) *out << '"' << s << "\",";
    *out << "] ignored=" << static_cast<int>(o.run_ignored) << " run_tests=" << o.run_tests
         << " bench=" << o.bench_benchmarks
         << " logfile=" << (o.logfile ? o.logfile->string() : "-") << " nocapture=" << o.nocapture
         << " color=" << static_cast<int>(o.color) << " format=" << static_cast<int>(o.format)
         << " threads=" << (o.test_threads ? std::to_string(*o.test_threads) : "-")
         << " workers=" << (o.worker_count ? std::to_string(*o.worker_count) : "(problem)")
         << " show_output=" << o.show_output << " unstable=" << o.unstable_allowed
         << " force_in_process=" << o.force_run_in_process
         << " exclude_should_panic=" << o.exclude_should_panic << " fail_fast=" << o.fail_fast
         << " report_time=" << o.report_time << " ensure_time=" << o.ensure_time
         << " shuffle=" << o.shuffle
         << " seed=" << (o.shuffle_seed ? std::to_string(*o.shuffle_seed) : "-")
         << " thresholds=" << o.time_thresholds.unit.has_value()
         << " timeout=" << (o.test_timeout ? std::to_string(o.test_timeout->count()) : "-")
         << "ns budget=" << (o.host_time_budget ? std::to_string(o.host_time_budget->count()) : "-")
         << "ns}";
}

namespace {

using support::environment_of;
using support::Variables;

// The command line with these variables set, on a machine of one processor.
Expected<CommandLine, OptionProblem> parse(const std::vector<std::string>& args,
                                           const Variables& variables) {
    // The processor count is fixed at 1 so that results do not depend on the machine. It also
    // matches the worker count of a default-constructed Options, so a case mentions worker_count
    // only when the command line changes it.
    return parse_command_line(args, read_environment(environment_of(variables)), 1);
}

// The message an error would show, or what was parsed instead.
std::string message_of(const Expected<CommandLine, OptionProblem>& parsed) {
    // A failure has to be handled first, because the line below dereferences the parsed value. The
    // text is built by describe, the same function the expected messages are compared with.
    if (!parsed) return describe(parsed.reason());
    return std::holds_alternative<ShowHelp>(*parsed) ? "(the help page)" : "(options)";
}

// The gate is judged by presence and not by its value, so "1" is only a conventional choice; an
// empty string or "0" opens it as well.
const Variables gate{{"MIRREL_TEST_UNSTABLE", "1"}};
Variables with_gate(Variables more) {
    // The parameter is taken by value, so the gate is added to a private copy and the shared
    // constant stays as it is for the other cases.
    more.insert(gate.begin(), gate.end());
    return more;
}

using Edit = std::function<void(Options&)>;
// Exactly one of the two members is set, which the helpers options and error guarantee. The table
// test looks at message first and dereferences edit without a check, so a hand-built Expect with
// neither set would break it.
struct Expect {
    std::optional<Edit> edit;            // the options: defaults changed by this edit
    std::optional<std::string> message;  // or this error message
};
// An edit states only the difference from the defaults. A case with an empty edit therefore still
// checks something: that every compared field kept its default value.
Expect options(Edit edit) {
    return {std::move(edit), std::nullopt};
}
// The message is compared in full, so a change of wording in describe has to be repeated in the
// cases.
Expect error(std::string message) {
    return {std::nullopt, std::move(message)};
}

// Cases are written as positional braces in make_cases, so the order of these members is part of
// the table's format; a new member belongs at the end or every row must change.
struct Case {
    std::string name;
    // The table test puts a program name in front of these, so a row must not contain one: its own
    // first word would still be parsed as an option or filter.
    std::vector<std::string> words;  // after the program name
    Variables variables;
    Expect expect;
};

// The caller passes the whole subject, article and quotes included, because the refusal covers two
// kinds of things. For example `the "--shuffle" flag` and `the "json" format` both get the same
// ending.
std::string unstable_refusal(std::string_view what) {
    return std::string(what) +
           " is only accepted with -Z unstable-options, which needs MIRREL_TEST_UNSTABLE set";
}

// The two numbers are milliseconds, warn before critical, the same order as in the variables:
// `10,20` corresponds to threshold(10, 20). Swapping them would still compile.
constexpr TimeThreshold threshold(int warn, int critical) {
    return {std::chrono::milliseconds(warn), std::chrono::milliseconds(critical)};
}

// These are the values expected when time reporting is on and no time variable is set. The order
// is positional: the case "time variables" shows the unit threshold first and the doctest
// threshold last.
const TimeThresholds default_thresholds{threshold(50, 100), threshold(500, 1000),
                                        threshold(500, 1000)};

// Rows are grouped by the step at which parsing stops. Rows with two mistakes fix the order of the
// steps: `--color blue --test-threads 0` must report the threads, because step 6 runs before step
// 7 even though the colour comes first in the words.
std::vector<Case> make_cases() {
    std::vector<Case> table = {
        // Words, filters and values.
        {"nothing", {}, {}, options([](Options&) {})},
        {"free words are filters, -- ends options",
         {"live", "-", "--", "--list", "-q"},
         {},
         options([](Options& o) {
             // A lone "-" is an ordinary filter. The first "--" is consumed and does not become
             // one, and after it even words that look like options, here "--list" and "-q", are
             // taken as filters.
             o.filters = {"live", "-", "--list", "-q"};
         })},
        {"value option takes the next word whatever it is",
         {"--skip", "--list"},
         {},
         options([](Options& o) { o.skip = {"--list"}; })},
        {"skip repeats in both forms",
         {"--skip", "a", "x", "--skip=b", "--skip="},
         {},
         options([](Options& o) {
             // Both forms append to one list in word order, and the "x" between them goes to the
             // filters. `--skip=` has a value, the empty string, which is kept; only a missing
             // next word counts as a missing argument.
             o.skip = {"a", "b", ""};
             o.filters = {"x"};
         })},
        {"equals form keeps later equals signs", {"--logfile=a=b.log"}, {}, options([](Options& o) {
             // The word is split at its first equals sign only, so `--logfile=a=b.log` gives the
             // name logfile and the value a=b.log.
             o.logfile = "a=b.log";
         })},
        {"plain flags",
         {"--list", "--exact", "--show-output", "--no-capture", "--include-ignored"},
         {},
         options([](Options& o) {
             o.list = o.filter_exact = o.show_output = o.nocapture = true;
             // The mode has three states, not a flag: `--include-ignored` gives yes and
             // `--ignored` gives only. This is why the two exclude each other in step 5.
             o.run_ignored = RunIgnored::yes;
         })},
        {"--nocapture is --no-capture, and both may be given",
         {"--nocapture", "--no-capture"},
         {},
         options([](Options& o) { o.nocapture = true; })},
        {"--ignored runs only ignored tests", {"--ignored"}, {}, options([](Options& o) {
             o.run_ignored = RunIgnored::only;
         })},
        {"--bench alone runs no tests", {"--bench"}, {}, options([](Options& o) {
             o.bench_benchmarks = true;
             // Running tests is the default, and asking for benchmarks alone switches it off. The
             // next case adds `--test`, which keeps it on, so its edit leaves run_tests untouched.
             o.run_tests = false;
         })},
        {"--bench with --test runs tests", {"--test", "--bench"}, {}, options([](Options& o) {
             o.bench_benchmarks = true;
         })},
        {"-q is terse", {"-q"}, {}, options([](Options& o) { o.format = OutputFormat::terse; })},
        {"explicit --format wins over -q", {"-q", "--format", "pretty"}, {}, options([](Options&) {
         })},
        {"--format=terse", {"--format=terse"}, {}, options([](Options& o) {
             o.format = OutputFormat::terse;
         })},
        {"--color values", {"--color=never"}, {}, options([](Options& o) {
             o.color = ColorConfig::never;
         })},
        {"--color always", {"--color", "always"}, {}, options([](Options& o) {
             o.color = ColorConfig::always;
         })},
        {"--test-threads, '+' accepted", {"--test-threads", "+4"}, {}, options([](Options& o) {
             // Two fields change for one option: test_threads records what was asked for and
             // worker_count the resolved result. Without the option test_threads stays empty while
             // worker_count still has a value.
             o.test_threads = 4;
             o.worker_count = std::size_t{4};
         })},
        {"short value attached, clustered after a flag",
         {"-qZunstable-options"},
         gate,
         options([](Options& o) {
             // The cluster is read letter by letter: q is a flag, so reading goes on, and Z takes
             // a value, so everything after it, "unstable-options", becomes that value instead of
             // more letters.
             o.format = OutputFormat::terse;
             o.unstable_allowed = true;
         })},
        {"-Z takes the next word", {"-Z", "unstable-options"}, gate, options([](Options& o) {
             o.unstable_allowed = true;
         })},

        // Step 1: the words themselves, first failure in word order.
        {"unknown long option", {"--bogus"}, {}, error("Unrecognized option: 'bogus'")},
        {"unknown long option with value",
         {"--bogus=1"},
         {},
         error("Unrecognized option: 'bogus'")},
        {"unknown short option", {"-x"}, {}, error("Unrecognized option: 'x'")},
        {"unknown short option in a cluster", {"-qx"}, {}, error("Unrecognized option: 'x'")},
        {"long names match whole", {"--lis"}, {}, error("Unrecognized option: 'lis'")},
        {"missing value at the end", {"--skip"}, {}, error("Argument to option 'skip' missing")},
        {"missing short value", {"-q", "-Z"}, {}, error("Argument to option 'Z' missing")},
        {"flag with a value", {"--list=yes"}, {}, error("Option 'list' does not take an argument")},
        {"flag with an empty value",
         {"--help="},
         {},
         error("Option 'help' does not take an argument")},
        {"flag given twice", {"--list", "--list"}, {}, error("Option 'list' given more than once")},
        {"short twice names the long name",
         {"-q", "-q"},
         {},
         error("Option 'quiet' given more than once")},
        {"short and long forms are one option",
         {"--quiet", "-q"},
         {},
         error("Option 'quiet' given more than once")},
        {"short-only option twice",
         {"-Zunstable-options", "-Z", "unstable-options"},
         gate,
         error("Option 'Z' given more than once")},
        {"value option twice in both forms",
         {"--color", "auto", "--color=auto"},
         {},
         error("Option 'color' given more than once")},
        {"repeat before unknown",
         {"--list", "--list", "--bogus"},
         {},
         error("Option 'list' given more than once")},
        {"unknown before repeat",
         {"--bogus", "--list", "--list"},
         {},
         error("Unrecognized option: 'bogus'")},
        {"word errors beat help", {"--help", "--bogus"}, {}, error("Unrecognized option: 'bogus'")},
        {"help twice", {"-h", "--help"}, {}, error("Option 'help' given more than once")},

        // Step 3: -Z.
        {"-Z without the gate variable",
         {"-Z", "unstable-options"},
         {},
         error("the option `Z` is only accepted when MIRREL_TEST_UNSTABLE is set")},
        {"-Z gate checked before its value",
         {"-Z", "nope"},
         {},
         error("the option `Z` is only accepted when MIRREL_TEST_UNSTABLE is set")},
        {"-Z with a wrong value", {"-Z", "nope"}, gate, error("Unrecognized option to `Z`")},
        {"an empty gate variable counts as set",
         {"-Z", "unstable-options"},
         {{"MIRREL_TEST_UNSTABLE", ""}},
         options([](Options& o) { o.unstable_allowed = true; })},
        {"-Z before unstable flags",
         {"--fail-fast", "-Z", "nope"},
         gate,
         error("Unrecognized option to `Z`")},

        // Step 4: unstable flags, in table order whatever the word order.
        {"unstable flag without -Z",
         {"--fail-fast"},
         gate,
         error(unstable_refusal("the \"--fail-fast\" flag"))},
        {"unstable flags checked in order",
         {"--shuffle", "--ensure-time", "--force-run-in-process"},
         {},
         error(unstable_refusal("the \"--force-run-in-process\" flag"))},
        {"report-time before ensure-time",
         {"--ensure-time", "--report-time"},
         {},
         error(unstable_refusal("the \"--report-time\" flag"))},
        {"a valid seed still needs -Z",
         {"--shuffle-seed", "5"},
         {},
         error(unstable_refusal("the \"--shuffle-seed\" flag"))},
        {"a bad seed fails without -Z",
         {"--shuffle-seed", "x"},
         {},
         error("argument for --shuffle-seed must be a number (error: invalid digit found in "
               "string)")},
        {"a bad seed fails with -Z",
         {"-Z", "unstable-options", "--shuffle-seed="},
         gate,
         error("argument for --shuffle-seed must be a number (error: cannot parse integer from "
               "empty string)")},
        {"seed too large",
         {"--shuffle-seed", "18446744073709551616"},
         {},
         error("argument for --shuffle-seed must be a number (error: number too large to fit in "
               "target type)")},
        {"earlier unstable flags before the seed",
         {"--shuffle-seed", "x", "--shuffle"},
         {},
         error(unstable_refusal("the \"--shuffle\" flag"))},
        {"every unstable option with -Z",
         {"-Zunstable-options", "--force-run-in-process", "--exclude-should-panic", "--fail-fast",
          "--report-time", "--ensure-time", "--shuffle", "--shuffle-seed", "18446744073709551615",
          "--format", "junit"},
         gate,
         options([](Options& o) {
             // All unstable switches are given together to show that none excludes another and
             // that one -Z covers them all, the unstable junit format included.
             o.unstable_allowed = o.force_run_in_process = o.exclude_should_panic = true;
             o.fail_fast = o.report_time = o.ensure_time = o.shuffle = true;
             // This is the largest value of a 64-bit unsigned integer. One more,
             // 18446744073709551616, is the refused value in the case "seed too large", so the two
             // rows mark both sides of the limit.
             o.shuffle_seed = 18446744073709551615u;
             o.format = OutputFormat::junit;
             // Thresholds are filled in because time options are present. Without `--report-time`
             // or `--ensure-time` they stay empty, which is why the other accepted cases do not
             // set them.
             o.time_thresholds = default_thresholds;
         })},
        {"a seed alone turns shuffling on",
         {"-Zunstable-options", "--shuffle-seed=+7"},
         gate,
         options([](Options& o) {
             // No `--shuffle` is given here: a seed implies shuffling. The leading plus sign is
             // accepted, as it is for `--test-threads`.
             o.unstable_allowed = o.shuffle = true;
             o.shuffle_seed = 7;
         })},

        // Step 5.
        {"both ignored modes",
         {"--ignored", "--include-ignored"},
         {},
         error("the options --include-ignored and --ignored are mutually exclusive")},
        {"unstable flags before ignored modes",
         {"--ignored", "--include-ignored", "--shuffle"},
         {},
         error(unstable_refusal("the \"--shuffle\" flag"))},

        // Step 6.
        {"zero threads",
         {"--test-threads", "0"},
         {},
         error("argument for --test-threads must not be 0")},
        {"zero threads, written long",
         {"--test-threads=000"},
         {},
         error("argument for --test-threads must not be 0")},
        {"threads not a number",
         {"--test-threads", "x"},
         {},
         error("argument for --test-threads must be a number > 0 (error: invalid digit found in "
               "string)")},
        {"negative threads",
         {"--test-threads", "-1"},
         {},
         error("argument for --test-threads must be a number > 0 (error: invalid digit found in "
               "string)")},
        {"empty threads",
         {"--test-threads="},
         {},
         error("argument for --test-threads must be a number > 0 (error: cannot parse integer "
               "from empty string)")},
        {"threads overflow",
         {"--test-threads", "99999999999999999999"},
         {},
         error("argument for --test-threads must be a number > 0 (error: number too large to fit "
               "in target type)")},
        {"ignored modes before threads",
         {"--test-threads", "0", "--ignored", "--include-ignored"},
         {},
         error("the options --include-ignored and --ignored are mutually exclusive")},

        // Step 7.
        {"bad colour",
         {"--color", "blue"},
         {},
         error("argument for --color must be auto, always, or never (was blue)")},
        {"empty colour",
         {"--color="},
         {},
         error("argument for --color must be auto, always, or never (was )")},
        {"threads before colour",
         {"--color", "blue", "--test-threads", "0"},
         {},
         error("argument for --test-threads must not be 0")},

        // Step 8.
        {"json needs -Z", {"--format", "json"}, {}, error(unstable_refusal("the \"json\" format"))},
        {"junit needs -Z", {"--format=junit"}, {}, error(unstable_refusal("the \"junit\" format"))},
        {"json with -Z",
         {"--format", "json", "-Z", "unstable-options"},
         gate,
         options([](Options& o) {
             // The format stands before -Z on the command line and is still accepted, since the
             // permission is settled in step 3 and the format checked in step 8, whatever the word
             // order.
             o.format = OutputFormat::json;
             o.unstable_allowed = true;
         })},
        {"unknown format",
         {"--format", "XML"},
         {},
         error("argument for --format must be pretty, terse, json or junit (was XML)")},
        {"colour before format",
         {"--format", "xml", "--color", "blue"},
         {},
         error("argument for --color must be auto, always, or never (was blue)")},

        // Step 9: the caller warns when the log file is set.
        {"logfile", {"--logfile", "run.log"}, {}, options([](Options& o) {
             o.logfile = "run.log";
         })},

        // Environment.
        {"no-capture variable", {}, {{"MIRREL_TEST_NOCAPTURE", "1"}}, options([](Options& o) {
             // A switch variable is on for whatever value is set except "0". The two rows after
             // this one cover the ends of that rule: an empty value is on, "0" is off.
             o.nocapture = true;
         })},
        {"no-capture variable empty", {}, {{"MIRREL_TEST_NOCAPTURE", ""}}, options([](Options& o) {
             o.nocapture = true;
         })},
        {"no-capture variable 0 keeps capture",
         {},
         {{"MIRREL_TEST_NOCAPTURE", "0"}},
         options([](Options&) {})},
        {"shuffle variables ignored without -Z",
         {},
         {{"MIRREL_TEST_SHUFFLE", "1"}, {"MIRREL_TEST_SHUFFLE_SEED", "junk"}},
         options([](Options&) {})},
        {"shuffle variable with -Z",
         {"-Zunstable-options"},
         with_gate({{"MIRREL_TEST_SHUFFLE", "yes"}}),
         options([](Options& o) { o.unstable_allowed = o.shuffle = true; })},
        {"shuffle variable 0",
         {"-Zunstable-options"},
         with_gate({{"MIRREL_TEST_SHUFFLE", "0"}}),
         options([](Options& o) { o.unstable_allowed = true; })},
        {"seed variable with -Z",
         {"-Zunstable-options"},
         with_gate({{"MIRREL_TEST_SHUFFLE_SEED", "42"}}),
         options([](Options& o) {
             // Like the option, a seed from the environment turns shuffling on by itself. It takes
             // -Z to be looked at: an earlier row sets the seed to junk without -Z and gets plain
             // defaults.
             o.unstable_allowed = o.shuffle = true;
             o.shuffle_seed = 42;
         })},
        {"bad seed variable",
         {"-Zunstable-options"},
         with_gate({{"MIRREL_TEST_SHUFFLE_SEED", "4 2"}}),
         error("MIRREL_TEST_SHUFFLE_SEED is `4 2`, should be a number")},
        {"the option's seed hides the variable",
         {"-Zunstable-options", "--shuffle-seed", "3"},
         with_gate({{"MIRREL_TEST_SHUFFLE_SEED", "junk"}}),
         options([](Options& o) {
             // The junk value causes no error because the option has already supplied a seed. A
             // bad variable fails the parse only when its value is needed, not when it is read.
             o.unstable_allowed = o.shuffle = true;
             o.shuffle_seed = 3;
         })},
        {"command line checked before the variables",
         {"-Zunstable-options", "--color", "red"},
         with_gate({{"MIRREL_TEST_SHUFFLE_SEED", "junk"}}),
         error("argument for --color must be auto, always, or never (was red)")},
        {"time variables",
         {"-Zunstable-options", "--ensure-time"},
         with_gate({{"MIRREL_TEST_TIME_UNIT", "10,20"}, {"MIRREL_TEST_TIME_DOCTEST", "0,0"}}),
         options([](Options& o) {
             o.unstable_allowed = o.ensure_time = true;
             // Each variable replaces its own threshold only: unit becomes 10 and 20, doctest
             // becomes 0 and 0, and the middle one, whose variable is not set, keeps 500 and 1000.
             // Zero for both limits is valid.
             o.time_thresholds = {threshold(10, 20), threshold(500, 1000), threshold(0, 0)};
         })},
        {"malformed time variable",
         {"-Zunstable-options", "--report-time"},
         with_gate({{"MIRREL_TEST_TIME_INTEGRATION", "500"}}),
         error("MIRREL_TEST_TIME_INTEGRATION is `500`, should be WARN_MS,CRITICAL_MS: two "
               "durations in milliseconds such as `500,2000`")},
        {"time variable with three parts",
         {"-Zunstable-options", "--report-time"},
         with_gate({{"MIRREL_TEST_TIME_UNIT", "1,2,3"}}),
         error("MIRREL_TEST_TIME_UNIT is `1,2,3`, should be WARN_MS,CRITICAL_MS: two durations "
               "in milliseconds such as `500,2000`")},
        {"warn after critical",
         {"-Zunstable-options", "--report-time"},
         with_gate({{"MIRREL_TEST_TIME_DOCTEST", "2000,500"}}),
         error("MIRREL_TEST_TIME_DOCTEST is `2000,500`, the warn time must not exceed the "
               "critical time")},
        {"time variables unread without time options",
         {},
         {{"MIRREL_TEST_TIME_UNIT", "junk"}},
         options([](Options&) {})},
    };
    // The test timeout and the host's budget: seconds, a fraction allowed, above 0.
    using std::chrono::milliseconds, std::chrono::nanoseconds, std::chrono::seconds;
    // The rows mark the edges of the accepted range. 1000000000 is the last accepted value and
    // half a second more is refused; one nanosecond is the smallest, and 0.0000000001 is refused
    // although it is written above zero, because nothing is left of it at nanosecond precision.
    // Signs, exponents, spaces and unit letters are refused too.
    const struct {
        const char* value;
        std::optional<nanoseconds> seconds;  // empty: refused
    } limits[] = {
        {"30", seconds(30)},
        {"0.5", milliseconds(500)},
        {".25", milliseconds(250)},
        {"2.", seconds(2)},
        {"0.000000001", nanoseconds(1)},
        {"1.0000000019", seconds(1) + nanoseconds(1)},  // past nanoseconds: dropped
        {"1000000000", seconds(1'000'000'000)},
        {"1000000000.5", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"0", std::nullopt},
        {"0.0000000001", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"1.2.3", std::nullopt},
        {"30s", std::nullopt},
    };
    // Both variables follow the same number format, so each value is tried with each of them: 19
    // values and 2 variables add 38 rows. The pointer to member tells the edit which field of
    // Options to fill.
    for (const auto& limit : limits) {
        for (const auto& [name, field] : {std::pair{"MIRREL_TEST_TIMEOUT", &Options::test_timeout},
                                          std::pair{"TEST_TIMEOUT", &Options::host_time_budget}}) {
            // The label doubles as the case name, so a failing trace reads like `TEST_TIMEOUT=1e3`
            // and shows both the variable and the value.
            const std::string label = std::string(name) + "=" + limit.value;
            if (limit.seconds) {
                // The lambda outlives this loop and this function, because the table is returned.
                // It therefore captures copies of the member pointer and the duration; a reference
                // into limits would dangle by the time the test runs the edit.
                table.push_back({label,
                                 {},
                                 {{name, limit.value}},
                                 options([member = field, seconds = *limit.seconds](Options& o) {
                                     o.*member = seconds;
                                 })});
            } else {
                // A refused limit fails the whole parse, unlike a bad MIRREL_TEST_THREADS, which
                // is kept inside the options. The value is repeated in the message exactly as set,
                // so an empty one shows as two backticks in a row.
                table.push_back(
                    {label,
                     {},
                     {{name, limit.value}},
                     error(std::string(name) + " is `" + limit.value +
                           "`, should be a number of seconds above 0 and at most 1000000000, "
                           "such as `30` or `0.5`")});
            }
        }
    }
    // Both the colour and the timeout are wrong here, and the message must name the colour: limits
    // from the environment are judged after the words are found to be valid.
    table.push_back({"command line checked before the timeout",
                     {"--color", "red"},
                     {{"MIRREL_TEST_TIMEOUT", "junk"}},
                     error("argument for --color must be auto, always, or never (was red)")});
    return table;
}

const std::vector<Case>& cases() {
    // The table is built on the first call, from inside a test. By then the namespace-level
    // constants it copies, such as gate, have been initialised.
    static const std::vector<Case> table = make_cases();
    return table;
}

TEST(ParseCommandLine, TableOfCommandLines) {
    // One test covers the whole table, so a failed ASSERT ends it and the rows after it do not
    // run, while a failed EXPECT lets the loop go on. SCOPED_TRACE adds the row's name to either.
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // The first element stands for the program name and is not parsed as a word, so it does
        // not turn up among the filters.
        std::vector<std::string> args{"cli_parse"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const auto parsed = parse(args, c.variables);
        if (c.expect.message) {
            // The ASSERT is needed before reason() is used: a successful parse has no reason to
            // describe.
            ASSERT_FALSE(parsed) << "expected the error: " << *c.expect.message;
            EXPECT_EQ(describe(parsed.reason()), *c.expect.message);
        } else {
            // The pointer is null in two cases, a refused command line and a help page, so one
            // check covers both and message_of says in the failure text which one it was.
            const auto* got = parsed ? std::get_if<Options>(&*parsed) : nullptr;
            ASSERT_NE(got, nullptr) << "expected options, got " << message_of(parsed);
            // What the variables say is kept whole (the reading has its own table below).
            Options expected;
            // Options carries the complete environment reading, so the expected record needs the
            // same one or every case with variables would differ. It is made with the same
            // function and thus not tested here.
            expected.environment = read_environment(environment_of(c.variables));
            (*c.expect.edit)(expected);
            // The whole record is compared, not only the fields an edit touches, so an option that
            // also changes something unrelated makes its row fail.
            EXPECT_EQ(*got, expected);
        }
    }
}

// Help wins over every check after the words are read.
TEST(ParseCommandLine, HelpWinsOverLaterChecksAndEmptyInputRuns) {
    // Each line holds something that would be refused without the help option, for example the
    // zero in `--test-threads 0`. In the last line the repeated `--list` comes after "--", so the
    // two are filters and no repeat is reported while the words are read.
    const std::vector<std::vector<std::string>> lines = {
        {"--help", "--test-threads", "0"},
        {"-Z", "nope", "--fail-fast", "--format", "json", "-h"},
        {"--color", "blue", "--ignored", "--include-ignored", "-qh"},
        {"--help", "--", "--list", "--list"},
    };
    for (const auto& words : lines) {
        std::vector<std::string> args{"prog"};
        args.insert(args.end(), words.begin(), words.end());
        const auto parsed = parse(args, {});
        // Stopping here on failure matters, since std::get below would throw if the value were not
        // a help page. The first word of the line identifies it.
        ASSERT_TRUE(parsed && std::holds_alternative<ShowHelp>(*parsed)) << words.front();
        // The page must be the one for the first argument, so this also checks that the program
        // name reaches help_page.
        EXPECT_EQ(std::get<ShowHelp>(*parsed).text, help_page("prog"));
    }
    // No words at all, and no variable reader: a plain run.
    const auto nothing = parse_command_line({}, read_environment(Environment()), 1);
    ASSERT_TRUE(nothing && std::holds_alternative<Options>(*nothing));
    // The argument list does not even hold a program name, so the parser must not count on a first
    // element. The result has to equal the defaults, the environment reading and the single worker
    // included.
    EXPECT_EQ(std::get<Options>(*nothing), Options());
}

// A word the runner quotes in a message is shown whole and safe: what does not print is escaped
// as the diagnostic rendering writes it, the message around it stays as written.
TEST(ParseCommandLine, QuotedWordsAreShownWholeAndSafe) {
    const struct {
        std::vector<std::string> words;
        Variables variables;
        std::string message;
    } table[] = {
        {{"--color", "x\n\x1b[2J"},
         {},
         R"(argument for --color must be auto, always, or never (was x\n\u{1b}[2J))"},
        {{"--format", "a\tb\r"},
         {},
         R"(argument for --format must be pretty, terse, json or junit (was a\tb\r))"},
        {{"--format", "j\xc3\xa9son\xff"},
         {},
         "argument for --format must be pretty, terse, json or junit (was "
         "j\xc3\xa9son\xef\xbf\xbd)"},
        {{"--bo\ngus"}, {}, R"(Unrecognized option: 'bo\ngus')"},
        {{"--\x1b]0;title\x07=v"}, {}, R"(Unrecognized option: '\u{1b}]0;title\u{7}')"},
        {{"-\xc3\xa9"}, {}, "Unrecognized option: '\xc3\xa9'"},  // a whole character
        {{"-q\xe6\x97\xa5"}, {}, "Unrecognized option: '\xe6\x97\xa5'"},
        {{"-\xff"}, {}, "Unrecognized option: '\xef\xbf\xbd'"},  // not UTF-8
        {{"-\x7f"}, {}, R"(Unrecognized option: '\u{7f}')"},
        {{"--list=\n"}, {}, "Option 'list' does not take an argument"},
        {{"--shuffle-seed", "1\n"},
         gate,
         "argument for --shuffle-seed must be a number (error: invalid digit found in string)"},
        {{"-Z", "unstable-options"},
         with_gate({{"MIRREL_TEST_SHUFFLE_SEED", "4\n\x1b[31m"}}),
         R"(MIRREL_TEST_SHUFFLE_SEED is `4\n\u{1b}[31m`, should be a number)"},
        {{"-Z", "unstable-options", "--report-time"},
         with_gate({{"MIRREL_TEST_TIME_UNIT", "1,\n2"}}),
         R"(MIRREL_TEST_TIME_UNIT is `1,\n2`, should be WARN_MS,CRITICAL_MS: two durations in milliseconds such as `500,2000`)"},
    };
    for (const auto& c : table) {
        std::vector<std::string> args{"cli_parse"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const auto parsed = parse(args, c.variables);
        ASSERT_FALSE(parsed) << c.message;
        // Comparing complete messages also shows where a value is left out: `--list=` with a
        // newline names only the option, and a bad seed option reports the kind of mistake without
        // the word.
        EXPECT_EQ(describe(parsed.reason()), c.message);
    }
    // The line break is part of the value and is not trimmed, so "2\r\n" is not a number.
    const auto threads = parse({"cli_parse"}, {{"MIRREL_TEST_THREADS", "2\r\n"}});
    // The parse succeeds and the problem sits in worker_count, so both halves are checked: options
    // came back, and they hold no count. Code that uses worker_count has to test it first.
    ASSERT_TRUE(threads && !std::get<Options>(*threads).worker_count);
    EXPECT_EQ(describe(std::get<Options>(*threads).worker_count.reason()),
              R"(MIRREL_TEST_THREADS is `2\r\n`, should be a positive integer)");
}

// The usage line names the program as invoked; an empty name is no name.
TEST(HelpPage, UsageLineNamesTheProgram) {
    // Here the words include the program name, because the name is what varies. The empty name
    // must give "..." and a line break in a name must be escaped, or the usage would spread over
    // two lines.
    const struct {
        std::vector<std::string> args;
        std::string usage;
    } table[] = {
        {{"./cli_parse", "-h"}, "Usage: ./cli_parse [OPTIONS] [FILTERS...]\n"},
        {{"", "-h"}, "Usage: ... [OPTIONS] [FILTERS...]\n"},
        {{"a\nb", "-h"}, "Usage: a\\nb [OPTIONS] [FILTERS...]\n"},
    };
    for (const auto& c : table) {
        const auto parsed = parse(c.args, {});
        ASSERT_TRUE(parsed && std::holds_alternative<ShowHelp>(*parsed));
        const std::string& page = std::get<ShowHelp>(*parsed).text;
        // Takes the text up to and including the first line break. If the page had none, find
        // would return npos, npos + 1 wraps to 0 and the empty result would fail the comparison.
        EXPECT_EQ(page.substr(0, page.find('\n') + 1), c.usage);
    }
}

TEST(ProcessEnvironment, ReadsSetEmptyAndUnsetVariables) {
#ifdef _WIN32
    // SetEnvironmentVariableW changes the process environment but not the copy kept by the C
    // runtime, so a reader built on getenv would not see these values.
    ASSERT_TRUE(SetEnvironmentVariableW(L"RUNNER_OPTIONS_TEST_SET", L"a value"));
    ASSERT_TRUE(SetEnvironmentVariableW(L"RUNNER_OPTIONS_TEST_EMPTY", L""));
    // Removing the name first makes the unset check independent of what the test process
    // inherited.
    SetEnvironmentVariableW(L"RUNNER_OPTIONS_TEST_UNSET", nullptr);
#else
    // The last argument asks setenv to overwrite, so a value inherited under the same name cannot
    // leak into the check.
    ASSERT_EQ(::setenv("RUNNER_OPTIONS_TEST_SET", "a value", 1), 0);
    ASSERT_EQ(::setenv("RUNNER_OPTIONS_TEST_EMPTY", "", 1), 0);
    ::unsetenv("RUNNER_OPTIONS_TEST_UNSET");
#endif
    const Environment env = process_environment();
    EXPECT_EQ(env("RUNNER_OPTIONS_TEST_SET"), "a value");
    // Empty and unset must stay apart: an empty gate variable opens the gate, and an empty thread
    // count is an error, while an unset one has neither effect.
    EXPECT_EQ(env("RUNNER_OPTIONS_TEST_EMPTY"), "");
    EXPECT_EQ(env("RUNNER_OPTIONS_TEST_UNSET"), std::nullopt);
}

TEST(ResolveWorkerCount, OptionThenVariableThenProcessors) {
    // The fields are listed in order of precedence: an option wins, then the variable, then the
    // number of processors.
    struct WorkerCase {
        std::optional<std::size_t> option;
        Variables variables;
        std::size_t processors;
        std::variant<std::size_t, std::string> expected;  // the count or the message
    };
    // The first row pairs an option with a junk variable and still gives 3, so the variable is not
    // judged once the option has decided. With neither given, 8 processors give 8 workers, and 0
    // processors still give 1, so the count is never zero. A variable that is set but bad is an
    // error and does not fall back to the processors.
    const std::vector<WorkerCase> table = {
        {3, {{"MIRREL_TEST_THREADS", "junk"}}, 8, std::size_t{3}},
        {std::nullopt, {{"MIRREL_TEST_THREADS", "5"}}, 8, std::size_t{5}},
        {std::nullopt, {}, 8, std::size_t{8}},
        {std::nullopt, {}, 0, std::size_t{1}},
        {std::nullopt,
         {{"MIRREL_TEST_THREADS", "0"}},
         8,
         "MIRREL_TEST_THREADS is `0`, should be a positive integer"},
        {std::nullopt,
         {{"MIRREL_TEST_THREADS", ""}},
         8,
         "MIRREL_TEST_THREADS is ``, should be a positive integer"},
        {std::nullopt,
         {{"MIRREL_TEST_THREADS", "-2"}},
         8,
         "MIRREL_TEST_THREADS is `-2`, should be a positive integer"},
    };
    for (const auto& c : table) {
        const auto count = resolve_worker_count(
            c.option, read_environment(environment_of(c.variables)).test_threads, c.processors);
        using Outcome = std::variant<std::size_t, std::string>;
        // Folding both results into one variant allows a single comparison, and a count where a
        // message was expected, or the reverse, shows up as a plain mismatch.
        EXPECT_EQ(count ? Outcome(*count) : Outcome(describe(count.reason())), c.expected);
    }
}

// The options stage asks for each variable of the table once, whatever the command line.
TEST(EnvironmentTable, EveryVariableIsReadOnce) {
    std::map<std::string, int> asked;
    // This reader answers "unset" to every question and only counts. It holds asked by reference,
    // so the map has to outlive it.
    const Environment counting = [&asked](std::string_view name) -> std::optional<std::string> {
        ++asked[std::string(name)];
        return std::nullopt;
    };
    const EnvironmentSettings settings = read_environment(counting);
    // With nothing set, the reading must equal default settings; unset variables leave neither
    // values nor problems behind.
    EXPECT_EQ(settings, EnvironmentSettings());
    // The size is checked before the loop because operator[] below inserts a zero entry for a
    // missing name. Together the two checks show that each row was asked for once and that no name
    // outside the table was asked for.
    ASSERT_EQ(asked.size(), environment_table.size());
    for (const VariableEntry& row : environment_table) {
        EXPECT_EQ(asked[std::string(row.name)], 1) << row.name;
    }
}

// Each way of reading a value, with the reason a refused value keeps: the number's own problem
// survives into the reading, not only into a message.
TEST(EnvironmentTable, ReadingsKeepTheirReasons) {
    using Kind = VariableProblem::Kind;
    // Builds the failure side of a reading, so it compares directly with a settings field. The
    // number is left empty when the value was refused for another reason than its digits.
    const auto problem = [](Kind kind, Variable variable, std::string value,
                            std::optional<NumberProblem> number = std::nullopt) {
        return unexpected(VariableProblem{kind, variable, std::move(value), number});
    };
    // Sets a single variable and leaves the others unset, so a problem found in one field comes
    // from that value alone.
    const auto read = [](std::string name, std::string value) {
        return read_environment(environment_of({{name, value}}));
    };
    EXPECT_EQ(read("MIRREL_TEST_SHUFFLE_SEED", "+42").shuffle_seed, std::uint64_t{42});
    // One above the largest 64-bit value. The reason stays too_large and the original text is
    // kept, so a message can still quote it.
    EXPECT_EQ(read("MIRREL_TEST_SHUFFLE_SEED", "18446744073709551616").shuffle_seed,
              problem(Kind::not_a_number, Variable::shuffle_seed, "18446744073709551616",
                      NumberProblem::too_large));
    EXPECT_EQ(read("TEST_SHARD_INDEX", "").shard_index,
              problem(Kind::not_a_number, Variable::shard_index, "", NumberProblem::empty));
    EXPECT_EQ(read("MIRREL_TEST_THREADS", "3").test_threads, std::uint64_t{3});
    EXPECT_EQ(read("MIRREL_TEST_THREADS", "x3").test_threads,
              problem(Kind::not_a_positive_count, Variable::test_threads, "x3",
                      NumberProblem::invalid_digit));
    // Zero parses as a number and is refused only because a count must be positive, so no
    // NumberProblem goes with it, in contrast to "x3" above.
    EXPECT_EQ(read("MIRREL_TEST_THREADS", "0").test_threads,
              problem(Kind::not_a_positive_count, Variable::test_threads, "0"));
    EXPECT_EQ(read("MIRREL_TEST_TIME_UNIT", "0,0").time_unit, (TimeThreshold{}));
    // The warn time may equal the critical time, as in "0,0" above, but may not be greater: 5 is
    // more than 3, so the pair is refused although both numbers are well formed.
    EXPECT_EQ(read("MIRREL_TEST_TIME_UNIT", "5,3").time_unit,
              problem(Kind::warn_after_critical, Variable::time_unit, "5,3"));
    EXPECT_EQ(read("MIRREL_TEST_TIME_DOCTEST", "5").time_doctest,
              problem(Kind::not_a_time_threshold, Variable::time_doctest, "5"));
    // The fraction is kept exactly: half a second is 500'000'000 nanoseconds.
    EXPECT_EQ(read("TEST_TIMEOUT", "0.5").host_time_budget, std::chrono::nanoseconds(500'000'000));
    EXPECT_EQ(read("MIRREL_TEST_TIMEOUT", "0").test_timeout,
              problem(Kind::not_a_duration, Variable::test_timeout, "0"));
    // The gate is a presence: even "0" opens it. Switches are off only for "0".
    EXPECT_TRUE(read("MIRREL_TEST_UNSTABLE", "0").unstable);
    EXPECT_FALSE(read("MIRREL_TEST_ISOLATE", "0").isolate);
    // An empty TERM is kept as an empty string and not treated as unset.
    EXPECT_EQ(read("TERM", "").term, "");
    // The value is kept as text; no number is made of it while reading.
    EXPECT_EQ(read("MIRREL_TEST_CHILD_ENTRY", "7").child_entry, "7");
}

// The whole page, byte for byte (the expected file keeps the rows' trailing spaces).
TEST(HelpPage, MatchesTheExpectedPage) {
    // The directory macro must expand to a string literal, since it is joined with the file name.
    // Binary mode switches off line-end translation, so a file saved with other line ends fails
    // the comparison.
    std::ifstream file(RUNNER_GOLDEN_DIR "/runner_help.txt", std::ios::binary);
    ASSERT_TRUE(file) << "missing expected help page";
    std::stringstream expected;
    expected << file.rdbuf();
    // Changing a description or a row in the option table changes this page, so the expected file
    // has to be updated along with it.
    EXPECT_EQ(help_page("cli_parse"), expected.str());
}

TEST(HelpPage, RowLayoutAndRefill) {
    // Descriptions start after 24 columns and are filled to 54. The two words below sit on either
    // side of that width: 54 letters fit, 55 do not.
    const std::string indent(24, ' ');
    const std::string word54(54, 'w');
    const std::string word55(55, 'v');
    // The table owns its texts; the option entry only views them.
    struct Row {
        char short_name;
        std::string long_name, value_name, description;
        // Rows are listed unless they say otherwise, so only the last case has to write the field.
        bool listed = true;
    };
    struct RowCase {
        std::string name;
        Row row;
        std::string expected;
    };
    // 26 letters, a space and 27 letters make 54 columns, the widest text that stays on one line.
    // The next string has one letter more, 55 in all, and must break at its space.
    const std::string exactly_54 = std::string(26, 'a') + " " + std::string(27, 'b');
    const std::string one_over = std::string(26, 'a') + " " + std::string(28, 'b');
    // In the first row, 4 spaces, `-Z`, a space and 16 letters make 23 columns, leaving room for
    // one space before the description. A long option without a value keeps a trailing space, so 8
    // spaces, two dashes, 13 letters and that space make 24, and the description moves to the next
    // line. The same trailing space appears in the row without a description.
    const std::vector<RowCase> table = {
        {"23 columns: padded by one",
         {'Z', "", "abcdefghijklmnop", "d"},
         "    -Z abcdefghijklmnop d\n"},
        {"24 columns: description on the next line",
         {'\0', "abcdefghijklm", "", "d"},
         "        --abcdefghijklm \n" + indent + "d\n"},
        {"short and long with a value", {'x', "long", "V", "d"}, "    -x, --long V        d\n"},
        {"exactly 54 columns stay on one line",
         {'\0', "a", "", exactly_54},
         "        --a             " + exactly_54 + "\n"},
        {"55 columns wrap",
         {'\0', "a", "", one_over},
         "        --a             " + std::string(26, 'a') + "\n" + indent + std::string(28, 'b') +
             "\n"},
        {"a word wider than the width stands alone",
         {'\0', "a", "", "x " + word55 + " y"},
         "        --a             x\n" + indent + word55 + "\n" + indent + "y\n"},
        {"a 54-column word fits",
         {'\0', "a", "", word54},
         "        --a             " + word54 + "\n"},
        {"blank stored lines dropped, white space collapsed",
         {'\0', "a", "", "\n  one \t  two\n \t \n\nthree\n"},
         "        --a             one two\n" + indent + "three\n"},
        {"each stored line refilled on its own",
         {'\0', "a", "", "x\ny"},
         "        --a             x\n" + indent + "y\n"},
        {"characters, not bytes, are columns",
         {'\0', "a", "", std::string(26, 'a') + " " + "\xc3\xa9" + std::string(26, 'b')},
         "        --a             " + std::string(26, 'a') + " \xc3\xa9" + std::string(26, 'b') +
             "\n"},
        {"no description: the row alone", {'\0', "a", "", ""}, "        --a \n"},
        {"unlisted options are left out", {'\0', "a", "", "d", false}, ""},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.name);
        // The entry only refers to the strings of this row, which stay alive in the table while
        // the entry is used. A temporary row here would leave it pointing at destroyed text.
        const OptionEntry entry{OptionId::test,
                                c.row.short_name,
                                c.row.long_name,
                                c.row.value_name,
                                c.row.description,
                                false,
                                false,
                                c.row.listed};
        // option_rows takes a sequence of entries, so the single entry is passed as a span of
        // length one, and the result contains no other rows.
        EXPECT_EQ(option_rows(std::span(&entry, 1)), c.expected);
    }
}

// Arbitrary words and variable values never throw and always give one of the three answers.
TEST(ParseCommandLine, NeverThrowsOnArbitraryInput) {
    // Fragments that mean something to the parser, mixed with values, separators and broken UTF-8
    // bytes. Plain random bytes would rarely spell an option; joined pieces can, for example
    // "--color", "=" and "json" become `--color=json`.
    const std::vector<std::string> pieces = {"-",
                                             "--",
                                             "=",
                                             "-Z",
                                             "-q",
                                             "-h",
                                             "unstable-options",
                                             "--skip",
                                             "--test-threads",
                                             "--shuffle-seed",
                                             "--color",
                                             "--format",
                                             "--logfile",
                                             "json",
                                             "0",
                                             "+",
                                             "-1",
                                             "99999999999999999999",
                                             "--report-time",
                                             "--ensure-time",
                                             ",",
                                             "\xff",
                                             "\xc3",
                                             "\0",
                                             " "};
    const std::vector<std::string> names = {
        "MIRREL_TEST_UNSTABLE",    "MIRREL_TEST_SHUFFLE",   "MIRREL_TEST_SHUFFLE_SEED",
        "MIRREL_TEST_NOCAPTURE",   "MIRREL_TEST_TIME_UNIT", "MIRREL_TEST_TIME_INTEGRATION",
        "MIRREL_TEST_TIME_DOCTEST"};
    // The fixed seed lets a failure be repeated with the same library. The engine's numbers are
    // laid down by the standard, but those of uniform_int_distribution are not, so another
    // standard library may produce other words.
    std::mt19937 random(20240601);
    auto text = [&] {
        std::string out;
        // Zero parts are allowed, so empty words and empty variable values occur as well.
        const int parts = std::uniform_int_distribution<int>(0, 3)(random);
        for (int i = 0; i < parts; ++i) {
            // About one part in three is a raw byte from the full range of 256, control characters
            // and invalid UTF-8 included; the others come from the list.
            if (random() % 3 == 0) {
                out += static_cast<char>(random() % 256);
            } else {
                out += pieces[random() % pieces.size()];
            }
        }
        return out;
    };
    // Counts the answers by kind: 0 and 1 are the positions of the alternatives in CommandLine, 2
    // is a refused command line.
    std::array<int, 3> seen{};
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::string> args;
        const int count = std::uniform_int_distribution<int>(0, 6)(random);
        // No program name is added, so the first random text takes that place, and a count of 0
        // passes an empty list.
        for (int i = 0; i < count; ++i) args.push_back(text());
        Variables variables;
        for (const auto& name : names) {
            // Each variable is set in about half of the rounds. Leaving it out of the map is
            // different from setting it to an empty text, and both happen.
            if (random() % 2 == 0) variables[name] = text();
        }
        // The optional lets the result be declared outside the macro, which runs its statement in
        // a scope of its own, and be filled inside it without needing a default-constructed
        // Expected.
        std::optional<Expected<CommandLine, OptionProblem>> parsed;
        ASSERT_NO_THROW(parsed.emplace(parse(args, variables)));
        // The outer optional is filled by now, so the test applies to the Expected inside it: a
        // problem counts under 2, and otherwise the index of the held alternative is used.
        ++seen[!*parsed ? 2 : (*parsed)->index()];
    }
    // The generator reaches all three answers, so the property is not vacuous.
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
}

}  // namespace
}  // namespace runner
