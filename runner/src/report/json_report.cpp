/*
 * Turns the events of a run, and the listing of selected tests, into JSON objects, one to a line.
 * Every object is built through a JsonLine, which writes to the stream as its methods are called,
 * so keys appear in call order and a line has to be finished before the next one starts. The event
 * handlers flush after their line and keep nothing from one event to the next.
 */
#include "report/json_report.hpp"

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>

#include "report/markup_escape.hpp"

namespace runner {
namespace {

// Writes one `{ "key": value, ... }` line as it is built, so a large value (a test's captured
// output) goes out piece by piece instead of being assembled first.
class JsonLine {
  public:
    explicit JsonLine(std::ostream& out) : out_(out) { out_ << "{ "; }

    JsonLine& text(std::string_view key, std::string_view value) {
        this->key(key) << '"' << json_escape(value) << '"';
        return *this;
    }
    // Each piece is escaped on its own, so a piece has to end on a character boundary: half of a
    // UTF-8 sequence would come out as U+FFFD.
    JsonLine& text(std::string_view key, const TestOutput& value) {
        this->key(key) << '"';
        value.for_each_text_piece([&](std::string_view piece) { out_ << json_escape(piece); });
        out_ << '"';
        return *this;
    }
    JsonLine& number(std::string_view key, std::uint64_t value) {
        this->key(key) << value;
        return *this;
    }
    JsonLine& seconds(std::string_view key, std::chrono::nanoseconds value) {
        char buffer[64];
        // Nine decimals keep every nanosecond: 1,500,000 ns is written as 0.001500000. The value
        // goes out as a bare JSON number, without quotes.
        std::snprintf(buffer, sizeof buffer, "%.9f", std::chrono::duration<double>(value).count());
        this->key(key) << buffer;
        return *this;
    }
    JsonLine& boolean(std::string_view key, bool value) {
        this->key(key) << (value ? "true" : "false");
        return *this;
    }
    // No destructor closes the object, so each line needs exactly one call to this, after its last
    // key.
    void finish() { out_ << " }\n"; }

  private:
    // Puts the comma before every key but the first, so callers can leave out an optional key
    // without caring about separators.
    std::ostream& key(std::string_view key) {
        if (!first_) out_ << ", ";
        first_ = false;
        return out_ << '"' << json_escape(key) << "\": ";
    }

    std::ostream& out_;
    bool first_ = true;
};

const char* event_name(ResultKind kind) {
    switch (kind) {
        case ResultKind::ok:
            return "ok";
        case ResultKind::ignored:
            return "ignored";
        // Both kinds share one event name; the "reason" key written by on_test_result tells a test
        // over its time limit from other failures.
        case ResultKind::failed:
        case ResultKind::too_slow:
            return "failed";
        case ResultKind::not_run:
            return "not_run";
    }
    return "failed";
}

}  // namespace

void JsonReport::on_run_start(const RunStart& start) {
    JsonLine line(out_);
    line.text("type", "suite").text("event", "started").number("test_count", start.test_count);
    if (start.shuffle_seed) line.number("shuffle_seed", *start.shuffle_seed);
    line.finish();
    out_ << std::flush;
}

void JsonReport::on_test_start(const TestDescriptor& test) {
    JsonLine(out_).text("type", "test").text("event", "started").text("name", test.name).finish();
    out_ << std::flush;
}

void JsonReport::on_slow_test(const TestDescriptor& test) {
    JsonLine(out_).text("type", "test").text("event", "timeout").text("name", test.name).finish();
    out_ << std::flush;
}

void JsonReport::on_test_result(const TestResult& result) {
    JsonLine line(out_);
    line.text("type", "test")
        .text("name", result.test->name)
        .text("event", event_name(result.kind));
    if (report_time_ && result.kind != ResultKind::ignored && result.kind != ResultKind::not_run)
        line.seconds("exec_time", result.exec_time);
    const bool failed = result.kind == ResultKind::failed || result.kind == ResultKind::too_slow;
    // A failure shows its captured output regardless of show_output_, a passing test only when
    // that is set, and ignored or not-run tests never do.
    if (result.output && !result.output->empty() &&
        (failed || (show_output_ && result.kind == ResultKind::ok))) {
        line.text("stdout", *result.output);
    }
    // The fixed reason takes the place of the result's own message, which is not written for this
    // kind.
    if (result.kind == ResultKind::too_slow) {
        line.text("reason", "time limit exceeded");
    } else if (result.message) {
        line.text("message", *result.message);
    }
    line.finish();
    out_ << std::flush;
}

void JsonReport::on_run_end(const RunEnd& end) {
    const RunCounts& c = end.counts;
    JsonLine line(out_);
    line.text("type", "suite")
        .text("event", c.succeeded() ? "ok" : "failed")
        .number("passed", c.passed)
        .number("failed", c.failed)
        .number("ignored", c.ignored)
        .number("measured", c.measured)
        .number("filtered_out", c.filtered_out);
    if (c.not_run > 0) line.number("not_run", c.not_run);
    // The time of the whole run is written whatever report_time_ says; that flag governs single
    // tests only.
    line.seconds("exec_time", end.elapsed).finish();
    out_ << std::flush;
}

void write_json_listing(ReportStream& out, std::span<const SelectedTest> tests) {
    JsonLine(out).text("type", "suite").text("event", "discovery").finish();
    std::size_t ignored = 0;
    for (const SelectedTest& selected : tests) {
        const TestDescriptor& test = *selected.test;
        if (test.ignore) ++ignored;
        JsonLine line(out);
        line.text("type", "test").text("event", "discovered").text("name", test.name);
        line.boolean("ignore", test.ignore);
        if (test.ignore_message) {
            line.text("ignore_message", *test.ignore_message);
        } else {
            // The key is present for every test, with an empty string when there is no message.
            line.text("ignore_message", "");
        }
        line.text("source_path", test.source_file)
            .number("start_line", test.start_line)
            .number("start_col", test.start_col)
            .number("end_line", test.end_line)
            .number("end_col", test.end_col);
        line.finish();
    }
    // Benchmarks are fixed at 0, so "tests" and "total" agree: three tests with one ignored give
    // 3, 3 and 1.
    JsonLine(out)
        .text("type", "suite")
        .text("event", "completed")
        .number("tests", tests.size())
        .number("benchmarks", 0)
        .number("total", tests.size())
        .number("ignored", ignored)
        .finish();
    out << std::flush;
}

}  // namespace runner
