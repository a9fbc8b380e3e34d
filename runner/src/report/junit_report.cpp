#include "report/junit_report.hpp"

#include "report/markup_escape.hpp"
#include "report/report_text.hpp"

namespace runner {
namespace {

// A test named "module::case" is reported as case `case` of class `module`; a plain name
// belongs to the suite itself.
std::pair<std::string_view, std::string_view> split_name(std::string_view name,
                                                         std::string_view suite) {
    const auto separator = name.rfind("::");
    if (separator == std::string_view::npos) return {suite, name};
    return {name.substr(0, separator), name.substr(separator + 2)};
}

// What a CI page shows of a failure beside the test's name: the first line of its message that
// holds more than blanks (a check's message goes on with the values it compared).
std::string_view first_line(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.find_first_not_of(" \t") != std::string_view::npos) return line;
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return {};
}

// A crash or a timeout is no failed assertion, and the tools that read the type tell them apart.
std::string_view failure_type(const TestResult& result) {
    if (result.kind == ResultKind::too_slow) return "assert";
    switch (result.cause) {
        case FailureCause::verdict:
            return "assert";
        case FailureCause::crash:
            return "crash";
        case FailureCause::ended_by_runner:
            return "timeout";
    }
    return "assert";
}

std::string_view failure_message(const TestResult& result) {
    if (result.kind == ResultKind::too_slow) return "time limit exceeded";
    if (result.message) return first_line(*result.message);
    if (result.raised_failure) return first_line(*result.raised_failure);
    return {};
}

}  // namespace

void JunitReport::on_test_result(const TestResult& result) {
    TestResult kept = result;
    const bool failed = result.kind == ResultKind::failed || result.kind == ResultKind::too_slow;
    if (!failed) kept.output.reset();
    cases_.push_back(std::move(kept));
}

void JunitReport::write_case(const TestResult& result) {
    const auto [class_name, case_name] = split_name(result.test->name, suite_name_);
    out_ << "<testcase classname=\"" << xml_escape(class_name) << "\" name=\""
         << xml_escape(case_name) << "\" time=\"" << format_seconds(result.exec_time, 3) << "\"";
    // Where the test was registered, as the tools that link a case to its source read it.
    if (!result.test->source_file.empty()) {
        out_ << " file=\"" << xml_escape(result.test->source_file) << "\" line=\""
             << result.test->start_line << "\"";
    }
    switch (result.kind) {
        case ResultKind::ok:
            out_ << "/>";
            return;
        case ResultKind::ignored:
            out_ << "><skipped";
            if (result.message && !result.message->empty())
                out_ << " message=\"" << xml_escape(*result.message) << "\"";
            out_ << "/></testcase>";
            return;
        case ResultKind::not_run:
            out_ << "><skipped message=\"not run: " << xml_escape(result.message.value_or(""))
                 << "\"/></testcase>";
            return;
        case ResultKind::failed:
        case ResultKind::too_slow:
            break;
    }
    out_ << "><failure type=\"" << failure_type(result) << "\" message=\""
         << xml_escape(failure_message(result)) << "\"";
    if (!has_shown_output(result)) {
        out_ << "/>";
    } else {
        out_ << ">";
        if (result.output) {
            result.output->for_each_text_piece(
                [&](std::string_view piece) { out_ << xml_escape(piece); });
        }
        if (const auto note = result_note(result)) out_ << xml_escape(*note);
        out_ << "</failure>";
    }
    out_ << "</testcase>";
}

void JunitReport::on_run_end(const RunEnd& end) {
    const RunCounts& c = end.counts;
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         << "<testsuites><testsuite name=\"" << xml_escape(suite_name_) << "\" package=\""
         << xml_escape(suite_name_) << "\" id=\"0\" errors=\"0\" failures=\"" << c.failed
         << "\" tests=\"" << (c.passed + c.failed + c.ignored + c.not_run) << "\" skipped=\""
         << (c.ignored + c.not_run) << "\">";
    for (const TestResult& result : cases_) write_case(result);
    out_ << "<system-out/><system-err/></testsuite></testsuites>\n" << std::flush;
}

}  // namespace runner
