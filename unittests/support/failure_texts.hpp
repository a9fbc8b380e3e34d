#pragma once

// The failure texts of a runner report, whatever its format: the pretty report is its own text,
// a JSON stream gives the output of each failed test, a JUnit document the text of each failure
// (decoded by Python's own parsers, as the tools of a build machine read them).

#include <regex>
#include <string>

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

}  // namespace failure_texts
