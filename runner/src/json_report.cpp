/*
 * Writes test events and test listings as JSON, one object per line. Each listener method fills a
 * JsonLine, whose adders chain and keep their call order, and sends the finished line to the
 * stream with a flush, so a reader can follow the run while it goes on. The listing builds its
 * lines the same way but flushes once, after its closing totals.
 */
#include "json_report.hpp"

#include <chrono>
#include <cstdio>
#include <string>

#include "markup_escape.hpp"

namespace runner {
namespace {

// Builds one `{ "key": value, ... }` line.
class JsonLine {
  public:
    // The value is escaped here and quoted; raw() takes it as finished JSON and escapes only the
    // key.
    JsonLine& text(std::string_view key, std::string_view value) {
        std::string quoted(1, '"');
        quoted.append(json_escape(value)).push_back('"');
        return raw(key, quoted);
    }
    JsonLine& number(std::string_view key, std::uint64_t value) {
        return raw(key, std::to_string(value));
    }
    // Nanoseconds become seconds with nine decimals, so none are rounded off in short times:
    // 1500000 ns is written as 0.001500000.
    JsonLine& seconds(std::string_view key, std::chrono::nanoseconds value) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.9f", std::chrono::duration<double>(value).count());
        return raw(key, buffer);
    }
    JsonLine& boolean(std::string_view key, bool value) {
        return raw(key, value ? "true" : "false");
    }
    std::string finish() const { return "{ " + body_ + " }\n"; }

  private:
    JsonLine& raw(std::string_view key, const std::string& value) {
        // The separator goes before each member but the first, so finish() has no trailing comma
        // to remove.
        if (!body_.empty()) body_ += ", ";
        body_.append("\"").append(json_escape(key)).append("\": ").append(value);
        return *this;
    }
    std::string body_;
};

// A test that ran out of time is "failed" here; on_test_result adds the reason that tells the two
// apart.
const char* event_name(ResultKind kind) {
    switch (kind) {
        case ResultKind::ok:
            return "ok";
        case ResultKind::ignored:
            return "ignored";
        case ResultKind::failed:
        case ResultKind::time_limit_exceeded:
            return "failed";
    }
    return "failed";
}

}  // namespace

void JsonReport::on_run_start(const RunStart& start) {
    JsonLine line;
    line.text("type", "suite").text("event", "started").number("test_count", start.test_count);
    // The key is left out altogether when the order was not shuffled.
    if (start.shuffle_seed) line.number("shuffle_seed", *start.shuffle_seed);
    out_ << line.finish() << std::flush;
}

void JsonReport::on_test_start(const TestDescriptor& test) {
    out_
        << JsonLine().text("type", "test").text("event", "started").text("name", test.name).finish()
        << std::flush;
}

void JsonReport::on_slow_test(const TestDescriptor& test) {
    out_
        << JsonLine().text("type", "test").text("event", "timeout").text("name", test.name).finish()
        << std::flush;
}

void JsonReport::on_test_result(const TestResult& result) {
    JsonLine line;
    line.text("type", "test")
        .text("name", result.test->name)
        .text("event", event_name(result.kind));
    // An ignored test never ran, so it has no time to report.
    if (report_time_ && result.kind != ResultKind::ignored)
        line.seconds("exec_time", result.exec_time);
    const bool failed =
        result.kind == ResultKind::failed || result.kind == ResultKind::time_limit_exceeded;
    // A failed or timed-out test shows its output whatever the options say, a passed one only with
    // show_output_, an ignored one never. Empty output adds no key.
    if (!result.output.empty() && (failed || (show_output_ && result.kind == ResultKind::ok))) {
        line.text("stdout", result.output);
    }
    // The time limit takes precedence: a message on such a result is not written.
    if (result.kind == ResultKind::time_limit_exceeded) {
        line.text("reason", "time limit exceeded");
    } else if (result.message) {
        line.text("message", *result.message);
    }
    out_ << line.finish() << std::flush;
}

void JsonReport::on_run_end(const RunEnd& end) {
    const RunCounts& c = end.counts;
    // Only the failed count decides the event, so a run with no tests, or with ignored ones alone,
    // ends as "ok".
    out_ << JsonLine()
                .text("type", "suite")
                .text("event", c.failed == 0 ? "ok" : "failed")
                .number("passed", c.passed)
                .number("failed", c.failed)
                .number("ignored", c.ignored)
                .number("measured", c.measured)
                .number("filtered_out", c.filtered_out)
                .seconds("exec_time", end.elapsed)
                .finish()
         << std::flush;
}

void write_json_listing(ReportStream& out, std::span<const SelectedTest> tests) {
    out << JsonLine().text("type", "suite").text("event", "discovery").finish();
    std::size_t ignored = 0;
    for (const SelectedTest& selected : tests) {
        const TestDescriptor& test = *selected.test;
        if (test.ignore) ++ignored;
        JsonLine line;
        line.text("type", "test").text("event", "discovered").text("name", test.name);
        line.boolean("ignore", test.ignore);
        if (test.ignore_message) {
            line.text("ignore_message", *test.ignore_message);
        } else {
            // The key is present for every test, so a test ignored without a message differs from
            // one not ignored only in "ignore".
            line.text("ignore_message", "");
        }
        line.text("source_path", test.source_file)
            .number("start_line", test.start_line)
            .number("start_col", test.start_col)
            .number("end_line", test.end_line)
            .number("end_col", test.end_col);
        out << line.finish();
    }
    // Ignored tests count in "tests" and "total" as well: three tests with one ignored give 3, 3
    // and 1. With benchmarks fixed at 0, both totals are the same number.
    out << JsonLine()
               .text("type", "suite")
               .text("event", "completed")
               .number("tests", tests.size())
               .number("benchmarks", 0)
               .number("total", tests.size())
               .number("ignored", ignored)
               .finish()
        << std::flush;
}

}  // namespace runner
