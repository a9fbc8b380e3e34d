// The runner's pieces between a finished test and the report: the captured output, time limits,
// the slow-test notice, colour and the table of report formats.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/test_output.hpp"
#include "execute/durations.hpp"
#include "execute/judge.hpp"
#include "invoke/invocation.hpp"
#include "mirrel/debugrepr/debug_text.hpp"
#include "options/options.hpp"
#include "platform/files.hpp"
#include "platform/thread_identity.hpp"
#include "report/palette.hpp"
#include "report/report_formats.hpp"
#include "report/report_stream.hpp"
#include "report/report_text.hpp"
#include "support/environment_of.hpp"

namespace runner {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

using support::environment_of;

// Written in pieces of every size, read back whole; read as text, no piece starts inside a
// character, whatever the chunk boundaries cut.
TEST(TestOutput, HoldsEveryByteAndHandsOutWholeCharacters) {
    // One leading byte, then 1000 rounds of a two-, a three- and a four-byte character, then one
    // byte more: 1 + 1000 * 9 + 1 = 9002 bytes.
    std::string text = "x";
    for (int i = 0; i < 3000; ++i)
        text += i % 3 == 0 ? "\xc3\xa9" : i % 3 == 1 ? "\xe6\x97\xa5" : "\xf0\x9f\x98\x80";
    text += "\xc3";  // an unfinished character at the very end stays in the output
    // Size 1 splits every multi-byte character between two appends. Size 7 shares no factor with
    // the nine-byte round, so its cuts drift through every position in it. Size 4096 gives appends
    // of 4096, 4096 and 810 bytes, and the last size hands over the whole text at once.
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{255}, std::size_t{4096}, text.size()}) {
        SCOPED_TRACE(piece);
        TestOutput output;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            // substr stops at the end of the text, so the last append may be shorter than the
            // others.
            output.append(std::string_view(text).substr(at, piece));
        }
        EXPECT_EQ(output.size(), text.size());
        EXPECT_EQ(output.str(), text);
        std::vector<std::string> pieces;
        output.for_each_text_piece([&](std::string_view p) {
            // Empty pieces are dropped because front() below needs at least one byte. The bytes
            // are copied into strings of their own, so the checks do not depend on how long the
            // handed-out view stays valid.
            if (!p.empty()) pieces.emplace_back(p);
        });
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            joined += pieces[i];
            // A UTF-8 continuation byte has the form 10xxxxxx, so masking it with 0xC0 leaves
            // 0x80: 0xA9 does, while the lead byte 0xC3 leaves 0xC0. A piece that starts with such
            // a byte would have been cut inside a character.
            EXPECT_NE(static_cast<unsigned char>(pieces[i].front()) & 0xC0, 0x80) << "piece " << i;
            // The last piece is left out of the validity check, since it ends in the unfinished
            // 0xC3.
            if (i + 1 < pieces.size()) {
                EXPECT_TRUE(debugrepr::is_valid_utf8(pieces[i])) << i;
            }
        }
        // Nothing may be lost or repeated at the cuts, and the unfinished last byte has to come
        // out too.
        EXPECT_EQ(joined, text);
    }
    EXPECT_TRUE(TestOutput().empty());
}

// Every threshold the environment accepts compares correctly, the largest included.
TEST(TimeLimit, ComparesWithoutOverflowForEveryThreshold) {
    // The obvious comparison turns milliseconds into nanoseconds, which multiplies by 1,000,000
    // and leaves the 64-bit range for large thresholds. 10000000000000 ms would be 10^19 ns, above
    // the largest value of about 9.22 * 10^18; wrapped, it is negative, and 5 ns would seem to
    // exceed it. 9223372036854 ms still fits, 775807 ns below the maximum, so nanoseconds::max()
    // really does exceed it.
    constexpr auto most_ms = std::numeric_limits<milliseconds::rep>::max();
    const struct {
        nanoseconds elapsed;
        milliseconds threshold;
        bool reaches, exceeds;
    } cases[] = {
        {nanoseconds(0), milliseconds(0), true, false},
        {milliseconds(100), milliseconds(100), true, false},
        {milliseconds(100) + nanoseconds(1), milliseconds(100), true, true},
        {milliseconds(99), milliseconds(100), false, false},
        {nanoseconds(5), milliseconds(10000000000000), false, false},  // wrapped when converted
        {nanoseconds::max(), milliseconds(10000000000000), false, false},
        {nanoseconds(5), milliseconds(most_ms), false, false},
        {nanoseconds::max(), milliseconds(9223372036854), true, true},
        {nanoseconds(0), milliseconds(std::numeric_limits<milliseconds::rep>::min()), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.elapsed.count()) + " ns against " +
                     std::to_string(c.threshold.count()) + " ms");
        // reaches includes the threshold itself and exceeds does not: 100 ms against 100 ms gives
        // true and false, and one nanosecond more gives true for both.
        EXPECT_EQ(reaches(c.elapsed, c.threshold), c.reaches);
        EXPECT_EQ(exceeds(c.elapsed, c.threshold), c.exceeds);
    }
}

// A whole number of seconds is given in seconds, any other threshold in milliseconds, so 1500 ms
// is not rounded to 1 or 2 seconds. The unit is singular for exactly one.
TEST(SlowTestNotice, IsWordedFromTheThresholdInForce) {
    const TestDescriptor test{.name = "slow_one"};
    const struct {
        milliseconds threshold;
        const char* expected;
    } cases[] = {
        {milliseconds(60000), "test slow_one has been running for over 60 seconds\n"},
        {milliseconds(1000), "test slow_one has been running for over 1 second\n"},
        {milliseconds(100), "test slow_one has been running for over 100 milliseconds\n"},
        {milliseconds(1), "test slow_one has been running for over 1 millisecond\n"},
        {milliseconds(1500), "test slow_one has been running for over 1500 milliseconds\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(slow_test_text(test, c.threshold), c.expected);
}

// The on/off variables read alike: unset and "0" are off, anything else (empty too) is on.
TEST(EnvironmentSwitches, ReadEveryValueTheSameWay) {
    // Each row pairs a variable with a pointer to the field it sets, so one loop puts all the
    // switches through the same values. A further switch of this kind needs only a row here.
    const struct {
        const char* name;
        bool EnvironmentSettings::*field;
    } switches[] = {{"MIRREL_TEST_NOCAPTURE", &EnvironmentSettings::nocapture},
                    {"MIRREL_TEST_SHUFFLE", &EnvironmentSettings::shuffle},
                    {"MIRREL_BACKTRACE", &EnvironmentSettings::backtrace},
                    {"MIRREL_TEST_ISOLATE", &EnvironmentSettings::isolate}};
    // The off value is matched as exact text, not as a number: "00" and " 0" both switch on.
    const struct {
        std::optional<std::string> value;
        bool on;
    } values[] = {{std::nullopt, false}, {"0", false}, {"", true},  {"1", true},
                  {"full", true},        {"00", true}, {" 0", true}};
    for (const auto& variable : switches) {
        for (const auto& v : values) {
            std::map<std::string, std::string> env;
            // An absent value leaves the variable out of the map, because unset and empty must
            // stay apart here: the first is off, the second on.
            if (v.value) env[variable.name] = *v.value;
            EXPECT_EQ(read_environment(environment_of(env)).*variable.field, v.on)
                << variable.name << "=" << v.value.value_or("(unset)");
        }
    }
}

// Automatic colour needs three things at once: output capture on, a terminal, and NO_COLOR unset
// or empty. NO_COLOR counts by having any text at all, so "0" turns colour off just as "1" does.
// The always row has neither a terminal nor an unset NO_COLOR and is still coloured.
TEST(Colour, AutoNeedsCaptureATerminalAndNoNoColor) {
    const struct {
        ColorConfig color;
        bool nocapture, terminal;
        std::optional<std::string> no_color;
        bool coloured;
    } cases[] = {
        {ColorConfig::automatic, false, true, std::nullopt, true},
        {ColorConfig::automatic, false, true, "", true},  // set but empty: not a request
        {ColorConfig::automatic, false, true, "1", false},
        {ColorConfig::automatic, false, true, "0", false},
        {ColorConfig::automatic, false, false, std::nullopt, false},
        {ColorConfig::automatic, true, true, std::nullopt, false},
        {ColorConfig::always, false, false, "1", true},  // an explicit choice wins
        {ColorConfig::never, false, true, std::nullopt, false},
    };
    for (const auto& c : cases) {
        Options options;
        options.color = c.color;
        options.nocapture = c.nocapture;
        std::map<std::string, std::string> env;
        if (c.no_color) env["NO_COLOR"] = *c.no_color;
        // NO_COLOR goes through read_environment instead of being set in the options directly, so
        // the reading of the variable is tested along with the decision.
        options.environment = read_environment(environment_of(env));
        // Whether there is a terminal is passed in, so the outcome does not depend on where the
        // tests themselves run.
        EXPECT_EQ(use_colour(options, c.terminal), c.coloured)
            << static_cast<int>(c.color) << c.nocapture << c.terminal
            << c.no_color.value_or("(unset)");
    }
}

// Whatever the terminal description answers, a colour is either whole or absent.
TEST(Colour, APaletteWithAnyEmptySequenceColoursNothing) {
    // One missing sequence empties the whole palette. If only the reset were missing and red were
    // still used, "ok" would come out as "Rok" and nothing would end the colour.
    const struct {
        const char *green, *red, *yellow, *reset;
        bool empty;
    } cases[] = {
        {"G", "R", "Y", "0", false}, {"", "R", "Y", "0", true}, {"G", "", "Y", "0", true},
        {"G", "R", "", "0", true},   {"G", "R", "Y", "", true}, {"", "", "", "", true},
    };
    for (const auto& c : cases) {
        const Palette palette = Palette::from_sequences(c.green, c.red, c.yellow, c.reset);
        EXPECT_EQ(palette.empty(), c.empty);
        // paint puts the colour's sequence before the text and the reset after it: "R" + "ok" +
        // "0". An empty palette returns the text unchanged.
        EXPECT_EQ(palette.paint("ok", Colour::red), c.empty ? "ok" : "Rok0");
    }
}

// Under time reporting a time is plain below the warn time, yellow from it and red from the
// critical time on.
TEST(TimeSuffix, ColoursByTheThresholds) {
    const Palette palette = Palette::from_sequences("G", "R", "Y", "0");
    // Both limits are inclusive: 49 ms is plain, 50 and 99 ms are yellow, and 100 ms is already
    // red.
    const TimeThreshold threshold{milliseconds(50), milliseconds(100)};
    const struct {
        milliseconds time;
        std::string suffix;
    } cases[] = {
        {milliseconds(49), " <0.049s>"},     {milliseconds(50), " Y<0.050s>0"},
        {milliseconds(99), " Y<0.099s>0"},   {milliseconds(100), " R<0.100s>0"},
        {milliseconds(2500), " R<2.500s>0"},
    };
    for (const auto& c : cases) {
        TestResult result;
        result.exec_time = c.time;
        // The separating space stays outside the colour sequences, which enclose only the
        // bracketed time.
        EXPECT_EQ(time_suffix(result, threshold, palette), c.suffix) << c.time.count() << "ms";
        // Without thresholds the time is still printed to three decimals, but never coloured, even
        // though the palette has colours to give: 2500 ms gives " <2.500s>".
        EXPECT_EQ(time_suffix(result, std::nullopt, palette),
                  " <" + format_seconds(c.time, 3) + "s>");
    }
}

// The end block lists the captured outputs in report order, then the names sorted by character
// code (capitals before small letters, '_' between them).
TEST(ResultBlock, ListsOutputsInReportOrderAndNamesSorted) {
    // The names are picked so that the two orders differ. By code, 'B' is 0x42, '_' 0x5F, 'a' 0x61
    // and 'b' 0x62, so a_b sorts before ab and B before everything else.
    const std::vector<std::string> reported{"b_test", "a", "B", "ab", "a_b"};
    // Both vectors get their full size up front. The results keep pointers to elements of tests,
    // which would dangle if that vector grew later and moved its elements.
    std::vector<TestDescriptor> tests(reported.size());
    std::vector<TestResult> results(reported.size());
    for (std::size_t i = 0; i < reported.size(); ++i) {
        tests[i].name = reported[i];
        results[i].test = &tests[i];
    }
    TestOutput printed;
    printed.append("from b_test\n");
    // The shared output is a copy of printed, so printed can be cleared and used again for the
    // next test. Only entries 0 and 4 get an output; the other three have no section of their own
    // but still appear among the names.
    results[0].output = std::make_shared<const TestOutput>(printed);
    printed = TestOutput();
    printed.append("from a_b\n");
    results[4].output = std::make_shared<const TestOutput>(printed);

    std::ostringstream out;
    write_result_block(out, "failures", pointers_to(results));
    // The title heads both parts, first the outputs and then the names, and each output is
    // followed by a blank line.
    EXPECT_EQ(out.str(),
              "\nfailures:\n\n"
              "---- b_test stdout ----\nfrom b_test\n\n"
              "---- a_b stdout ----\nfrom a_b\n\n"
              "\nfailures:\n    B\n    a\n    a_b\n    ab\n    b_test\n");
}

// Each row of the format table is what `--format` accepts, gated as the row says; the
// refusal of an unknown value names every row.
TEST(ReportFormats, TheTableDrivesTheOption) {
    // The same settings serve every parse below. An unstable format is refused under them until
    // the command line also has `-Z unstable-options`, so the variable alone does not open it.
    const EnvironmentSettings gate =
        read_environment(environment_of({{"MIRREL_TEST_UNSTABLE", "1"}}));
    for (const OutputFormatInfo& format : output_formats) {
        SCOPED_TRACE(format.name);
        const std::string name(format.name);
        const auto plain = parse_command_line({"t", "--format", name}, gate, 1);
        if (format.unstable) {
            ASSERT_FALSE(plain);
            EXPECT_NE(describe(plain.reason()).find("\"" + name + "\" format"), std::string::npos);
        } else {
            // A successful parse can hold something other than Options, so the alternative is
            // checked first; std::get would throw on the wrong one.
            ASSERT_TRUE(plain && std::holds_alternative<Options>(*plain));
            EXPECT_EQ(std::get<Options>(*plain).format, format.id);
        }
        const auto gated =
            parse_command_line({"t", "-Z", "unstable-options", "--format", name}, gate, 1);
        ASSERT_TRUE(gated && std::holds_alternative<Options>(*gated));
        EXPECT_EQ(std::get<Options>(*gated).format, format.id);
        EXPECT_EQ(report_format(format.id).id, format.id);
        // The address is compared, not the contents: the lookup must return the row in the table
        // itself. Two rows with one name would fail here, as a name can lead to only one of them.
        EXPECT_EQ(find_output_format(name), &format);
    }
    const auto unknown = parse_command_line({"t", "--format", "xml"}, gate, 1);
    // The expected text spells out the names in table order, so adding, renaming or moving a row
    // means changing it as well.
    ASSERT_FALSE(unknown);
    EXPECT_EQ(describe(unknown.reason()),
              "argument for --format must be pretty, terse, json or junit (was xml)");
}

// The JUnit document of these results, as `--format junit` writes it.
std::string junit_document(const std::vector<TestResult>& results) {
    // A tmpfile is removed by the system once it is closed, so no path has to be chosen or cleaned
    // up.
    std::FILE* file = std::tmpfile();
    {
        // The inner block destroys the report and the stream before the file is read back, so
        // nothing they write on their way out is missed. The file itself stays open for the
        // rewind.
        ReportStream out(file);
        const Options options;
        const auto report =
            report_format(OutputFormat::junit).make_report({out, options, "suite", false});
        for (const TestResult& result : results) report->on_test_result(result);
        const std::vector<TestResult> none;
        // The end of the run is reported with zero counts and empty lists, so the elements the
        // tests look for come from the on_test_result calls.
        report->on_run_end({RunCounts{}, nanoseconds(0), none, none, none, none, nullptr});
    }
    std::rewind(file);
    std::string text;
    // The character is kept as an int until it has been compared with EOF; narrowed to char first,
    // a byte 0xFF could be taken for the end of the file.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// Every way a test fails gives its <failure> a message: the first line of what went wrong, from
// the result the runner really makes of the test's end.
TEST(JunitReport, EveryFailureCarriesTheFirstLineOfItsMessage) {
    // Builds the end of a test as judge receives it. No failure at all and a failure with empty
    // text are different: the "empty" row passes "" and must still be judged failed.
    auto invocation = [](std::optional<std::string> failure, bool returned = false,
                         std::optional<std::string> crash = std::nullopt) {
        Invocation made;
        made.failure = std::move(failure);
        made.returned_failure = returned;
        made.crash = std::move(crash);
        return made;
    };
    TestDescriptor plain{};
    plain.name = "plain";
    TestDescriptor should_fail = plain;
    should_fail.should_fail.kind = ShouldFail::Kind::yes;
    TestDescriptor should_fail_with = plain;
    should_fail_with.should_fail = {ShouldFail::Kind::yes_with_message, "network"};
    // The type defaults to "assert", and only the crash row overrides it. The rows refer to the
    // descriptors above rather than copying them, so those must outlive the table.
    const struct {
        const char* what;
        const TestDescriptor& test;
        Invocation invocation;
        std::string message;
        std::string type = "assert";
    } cases[] = {
        {"failed check", plain,
         invocation("assertion `left == right` failed\n  left: 2\n right: 3"),
         "assertion `left == right` failed"},
        {"returned failure", plain, invocation("status 3\nmore", true), "status 3"},
        // A crash is no failed assertion.
        {"crash", plain, invocation(std::nullopt, false, "killed by signal 11 (SIGSEGV)"),
         "killed by signal 11 (SIGSEGV)", "crash"},
        {"no expected failure", should_fail, invocation(std::nullopt),
         "test did not panic as expected"},
        {"other failure than expected", should_fail_with, invocation("disk full\nat /"),
         "the failure message does not contain the expected text"},
        {"leading blank lines", plain, invocation("\n  \r\nthe reason\r\nmore"), "the reason"},
        {"markup", plain, invocation("a < b & \"c\"\n"), "a &lt; b &amp; &quot;c&quot;"},
        {"empty", plain, invocation(""), ""},
    };
    // The message group stops at the first bare quote, so a quote that was not escaped would cut
    // the message short and fail the comparison. The raw string needs its own delimiter because
    // the pattern contains a parenthesis followed by a quote, which would end a plain one.
    const std::regex failure(R"re(<failure type="([a-z]*)" message="([^"]*)")re");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows are const and judge is handed an invocation it may consume, so each round works
        // on a copy.
        Invocation invocation = c.invocation;
        const TestResult result = judge(c.test, std::move(invocation));
        ASSERT_EQ(result.kind, ResultKind::failed);
        // The document needs a name of its own: the match keeps iterators into it, which must stay
        // valid until both groups are read.
        const std::string document = junit_document({result});
        std::smatch match;
        ASSERT_TRUE(std::regex_search(document, match, failure)) << document;
        EXPECT_EQ(match[1], c.type);
        // Lines that are blank, or hold only spaces and a carriage return, are skipped, and the
        // "\r" after "the reason" is dropped. Where the expectation itself was missed, the message
        // says so instead of quoting the test: "disk full" does not contain "network".
        EXPECT_EQ(match[2], c.message);
    }

    // This result is filled in directly, not through judge. Its element closes itself, as there is
    // no further text to put inside.
    TestResult too_slow;
    too_slow.test = &plain;
    too_slow.kind = ResultKind::too_slow;
    EXPECT_NE(junit_document({too_slow})
                  .find("<failure type=\"assert\" message=\"time limit "
                        "exceeded\"/>"),
              std::string::npos);
}

// Without a reason the element is a bare <skipped/> right after the opening tag, with a time of
// 0.000. With one, the reason becomes an attribute, its quotes and angle brackets escaped.
TEST(JunitReport, AnIgnoredTestCarriesItsReason) {
    TestDescriptor test{};
    test.name = "waits";
    TestResult ignored;
    ignored.test = &test;
    ignored.kind = ResultKind::ignored;
    EXPECT_NE(junit_document({ignored}).find("name=\"waits\" time=\"0.000\"><skipped/>"),
              std::string::npos);
    ignored.message = "needs \"the\" <network>";
    EXPECT_NE(junit_document({ignored}).find(
                  "<skipped message=\"needs &quot;the&quot; &lt;network&gt;\"/></testcase>"),
              std::string::npos)
        << junit_document({ignored});
}

// The file operations a report file is put in place with, as each system does them: a rename that
// replaces what is there (the Windows C runtime's own rename refuses to), a removal that is no
// error when there is nothing to remove and never takes a directory, a creation that refuses an
// existing file.
TEST(ReportFiles, ReplaceRemoveAndCreateAsTheReportFileNeeds) {
    namespace fs = std::filesystem;
    // The thread id in the name keeps test processes that run at the same time out of each other's
    // directory.
    const fs::path dir =
        fs::temp_directory_path() / ("runner_files_" + std::to_string(current_os_thread_id()));
    // Ids are reused, and a failed ASSERT below returns before the final removal, so a directory
    // from an earlier run may still be here.
    fs::remove_all(dir);
    fs::create_directories(dir / "a directory");
    // Binary mode keeps the bytes as given on every system. The unnamed stream is closed at the
    // end of the statement, so the text is in the file before the next operation touches it.
    auto write = [](const fs::path& path, const char* text) {
        std::ofstream(path, std::ios::binary) << text;
    };
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    write(dir / "new", "new");
    write(dir / "old", "old");
    EXPECT_TRUE(replace_file(dir / "new", dir / "old"));
    EXPECT_EQ(read(dir / "old"), "new");
    EXPECT_FALSE(fs::exists(dir / "new"));
    // The same call must also work when nothing is at the destination yet, as on a first run.
    write(dir / "new", "newer");
    EXPECT_TRUE(replace_file(dir / "new", dir / "absent"));
    EXPECT_EQ(read(dir / "absent"), "newer");

    EXPECT_TRUE(remove_file(dir / "old"));
    EXPECT_FALSE(fs::exists(dir / "old"));
    // The file is already gone, and for the next call even its parent directory does not exist;
    // both count as success.
    EXPECT_TRUE(remove_file(dir / "old"));
    EXPECT_TRUE(remove_file(dir / "no such directory" / "file"));
    // The directory is empty, which matters: the POSIX remove() would delete it, so this case
    // shows that remove_file does not.
    EXPECT_FALSE(remove_file(dir / "a directory"));
    EXPECT_TRUE(fs::is_directory(dir / "a directory"));

    {
        // The handle lives only inside this block. The text put through it is buffered, and the
        // read after the block relies on its having been closed by then.
        auto created = create_for_writing(dir / "created");
        ASSERT_TRUE(created);
        std::fputs("bytes\n", created->get());
    }
    EXPECT_EQ(read(dir / "created"), "bytes\n");
    const auto again = create_for_writing(dir / "created");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.reason(), std::errc::file_exists);
    // The refused creation must not have truncated the file on its way to failing.
    EXPECT_EQ(read(dir / "created"), "bytes\n");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace runner
