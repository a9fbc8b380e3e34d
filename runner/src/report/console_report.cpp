#include "report/console_report.hpp"

#include "report/report_text.hpp"

#include <string>
#include <string_view>

namespace runner {

// Each line of these reports is written in one piece: a thread a test left behind may be writing
// to the same stream, and its text must not land inside a report line.
namespace {
std::string test_line_start(std::string_view name) {
    return "test " + std::string(name) + " ... ";
}
}  // namespace

void PrettyReport::on_run_start(const RunStart& start) {
    one_worker_ = start.worker_count <= 1;
    slow_threshold_ = start.slow_threshold;
    out_ << run_start_text(start) << std::flush;
}

void PrettyReport::on_test_start(const TestDescriptor& test) {
    // With one worker the reader sees which test is running while it runs.
    if (one_worker_) {
        out_ << test_line_start(test.name) << std::flush;
        line_open_ = true;
    }
}

void PrettyReport::on_slow_test(const TestDescriptor& test) {
    // The notice never lands inside the running test's line: that line is broken off and
    // written again after it.
    std::string text = line_open_ ? "\n" : "";
    text += slow_test_text(test, slow_threshold_);
    if (line_open_) text += test_line_start(test.name);
    out_ << text << std::flush;
}

std::string PrettyReport::result_word(const TestResult& result) const {
    switch (result.kind) {
        case ResultKind::ok:
            return palette_.paint("ok", Colour::green);
        case ResultKind::failed:
            return palette_.paint("FAILED", Colour::red);
        case ResultKind::too_slow:
            return palette_.paint("FAILED (time limit exceeded)", Colour::red);
        case ResultKind::ignored:
            return palette_.paint(result.message ? "ignored, " + *result.message : "ignored",
                                  Colour::yellow);
        case ResultKind::not_run:
            return palette_.paint("not run", Colour::yellow);
    }
    return {};
}

void PrettyReport::on_test_result(const TestResult& result) {
    // A test not run had no start to open its line.
    std::string line;
    if (!one_worker_ || !line_open_) line = test_line_start(result.test->name);
    line += result_word(result);
    if (options_.report_time && result.kind != ResultKind::ignored &&
        result.kind != ResultKind::not_run) {
        line += time_suffix(result, options_.time_thresholds.for_type(result.test->test_type),
                            palette_);
    }
    out_ << line + "\n" << std::flush;
    line_open_ = false;
}

void PrettyReport::on_run_end(const RunEnd& end) {
    if (options_.show_output) write_result_block(out_, "successes", pointers_to(end.successes));
    if (end.counts.failed > 0) write_result_block(out_, "failures", pointers_to(end.failures));
    if (options_.ensure_time && !end.too_slow.empty()) {
        write_result_block(out_, "failures (time limit exceeded)", pointers_to(end.too_slow));
    }
    if (!end.not_run.empty()) write_name_block(out_, "not run", pointers_to(end.not_run));
    out_ << summary_text(end, palette_) << std::flush;
}

void TerseReport::on_run_start(const RunStart& start) {
    total_ = start.test_count;
    slow_threshold_ = start.slow_threshold;
    out_ << run_start_text(start) << std::flush;
}

void TerseReport::on_slow_test(const TestDescriptor& test) {
    // On a line of its own: a row of characters is closed first, as before a failure.
    if (column_ > 0) close_line();
    out_ << slow_test_text(test, slow_threshold_) << std::flush;
}

void TerseReport::close_line() {
    out_ << " " + std::to_string(reported_) + "/" + std::to_string(total_) + "\n";
    column_ = 0;
}

void TerseReport::on_test_result(const TestResult& result) {
    if (result.kind == ResultKind::failed || result.kind == ResultKind::too_slow ||
        result.kind == ResultKind::not_run) {
        if (column_ > 0) close_line();
        ++reported_;
        out_ << std::string(result.test->name) + " --- " +
                    (result.kind == ResultKind::not_run ? palette_.paint("not run", Colour::yellow)
                                                        : palette_.paint("FAILED", Colour::red)) +
                    "\n"
             << std::flush;
        return;
    }
    out_ << (result.kind == ResultKind::ok ? palette_.paint(".", Colour::green)
                                           : palette_.paint("i", Colour::yellow));
    ++reported_;
    if (++column_ == line_width) close_line();
    out_ << std::flush;
}

void TerseReport::on_run_end(const RunEnd& end) {
    if (options_.show_output) write_result_block(out_, "successes", pointers_to(end.successes));
    // Too-slow failures join the ordinary failures here: the terse report has no block for them.
    if (end.counts.failed > 0) {
        std::vector<const TestResult*> failures = pointers_to(end.failures);
        for (const TestResult& result : end.too_slow) failures.push_back(&result);
        write_result_block(out_, "failures", failures);
    }
    if (!end.not_run.empty()) write_name_block(out_, "not run", pointers_to(end.not_run));
    out_ << summary_text(end, palette_) << std::flush;
}

}  // namespace runner
