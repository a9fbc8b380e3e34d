#pragma once

// The failure texts of a runner report, whatever its format: the pretty report is its own text,
// a JSON stream gives the output of each failed test, a JUnit document the text of each failure
// (decoded by Python's own parsers, as the tools of a build machine read them).

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <regex>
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

// g++ and clang name different columns for one call.
inline std::string without_columns(const std::string& text) {
    return std::regex_replace(text, std::regex(R"((\.cpp:\d+):\d+:)"), "$1:COL:");
}

// How many failure reports the texts hold.
inline long reports_in(const std::string& texts) {
    const std::regex report_start("panicked at");
    return std::distance(std::sregex_iterator(texts.begin(), texts.end(), report_start),
                         std::sregex_iterator());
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
