#pragma once

// Machine-readable reports read by the tools of the build machine, as their readers would read
// them: a JSON-lines stream by Python's own parser, an XML document by xmllint.

#include <cstdio>
#include <fstream>
#include <string>

#include "child_process.hpp"

namespace report_checks {

// `text` in a new temporary file, removed with the object.
class TempFile {
  public:
    explicit TempFile(const std::string& text) : path_(child_process::temp_path()) {
        std::ofstream(path_, std::ios::binary) << text;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// What the Python `script` writes when given, as its one argument, a file that holds `text`.
inline child_process::Result python_over(const std::string& python, const std::string& script,
                                         const std::string& text) {
    const TempFile file(text);
    return child_process::run_program(python, {"-c", script, file.path()});
}

// Whether xmllint reads the file at `path` as well-formed XML.
inline bool xml_file_well_formed(const std::string& xmllint, const std::string& path) {
    return child_process::run_program(xmllint, {"--noout", path}).exit_status == 0;
}

inline bool xml_well_formed(const std::string& xmllint, const std::string& document) {
    const TempFile file(document);
    return xml_file_well_formed(xmllint, file.path());
}

}  // namespace report_checks
