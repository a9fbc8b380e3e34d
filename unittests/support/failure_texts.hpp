#pragma once

// The failure texts of a runner report, whatever its format: the pretty report is its own text,
// a JSON stream gives the output of each failed test, a JUnit document the text of each failure
// (decoded by Python's own parsers, as the tools of a build machine read them).

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "report_checks.hpp"

namespace failure_texts {

// The decoded failures, or the reason they could not be decoded.
inline std::string of_report(const std::string& python, const std::string& format,
                             const std::string& report) {
    if (format == "pretty") return report;
    const char* const json =
        "import json,sys\n"
        "for line in open(sys.argv[1]):\n"
        "    event = json.loads(line)\n"
        "    if event.get('event') == 'failed' and 'name' in event:\n"
        "        print(event.get('stdout', ''))\n";
    const char* const junit =
        "import sys, xml.etree.ElementTree as tree\n"
        "for failure in tree.parse(sys.argv[1]).iter('failure'):\n"
        "    print(failure.text)\n";
    const child_process::Result decoded =
        report_checks::python_over(python, format == "json" ? json : junit, report);
    if (decoded.exit_status != 0) return "could not decode the report: " + decoded.err;
    return decoded.out;
}

// g++ and clang name different columns for one call: "x.cpp:12:5:" becomes "x.cpp:12:COL:".
// Written out by hand, since g++ 12 warns falsely inside std::regex under the sanitizers.
inline std::string without_columns(const std::string& text) {
    const auto digits_from = [&](std::size_t at) {
        std::size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        return end;
    };
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = text.find(".cpp:"); at != std::string::npos;
         at = text.find(".cpp:", at + 1)) {
        const std::size_t line_end = digits_from(at + 5);
        if (line_end == at + 5 || line_end >= text.size() || text[line_end] != ':') continue;
        const std::size_t column_end = digits_from(line_end + 1);
        if (column_end == line_end + 1 || column_end >= text.size() || text[column_end] != ':')
            continue;
        out.append(text, copied, line_end + 1 - copied);
        out += "COL";
        copied = column_end;
    }
    out.append(text, copied);
    return out;
}

// How many failure reports the texts hold.
inline long reports_in(const std::string& texts) {
    long reports = 0;
    for (std::size_t at = texts.find("panicked at"); at != std::string::npos;
         at = texts.find("panicked at", at + 1))
        ++reports;
    return reports;
}

// Runs the failing fixture in each format (pretty, JSON, JUnit), in threads and in child
// processes, and hands `check` each run's result and its decoded failures, columns masked.
inline void in_every_format_and_mode(
    const std::string& python, const std::string& fixture,
    const std::function<void(const child_process::Result&, const std::string&)>& check) {
    for (const bool isolated : {false, true}) {
        for (const std::string format : {"pretty", "json", "junit"}) {
            SCOPED_TRACE(format + (isolated ? ", in child processes" : ", in threads"));
            std::vector<std::string> env{"MIRREL_TEST_UNSTABLE=1"};
            if (isolated) env.push_back("MIRREL_TEST_ISOLATE=1");
            const child_process::Result result = child_process::run_program(
                fixture, {"-Z", "unstable-options", "--format", format}, env);
            check(result, without_columns(of_report(python, format, result.out)));
        }
    }
}

}  // namespace failure_texts
