#pragma once

// The files a run writes besides standard output (the `--logfile` log, the JUnit file, the test
// engines' premature-exit marker and shard status file) each need a file of their own. Two that
// were one would take each other's place without a word: the JUnit file renamed over the marker
// and then removed with it, the log emptied and then replaced by the JUnit document. Whether two
// of them are one file is decided here alone.

#include <string>

#include "base/expected.hpp"
#include "options/options.hpp"

namespace runner {

enum class ReportFile { log_file, junit_file, premature_exit_marker, shard_status_file };

// Two files of the run that are one, each with its path as the command line or the environment
// gave it.
struct SharedReportFile {
    ReportFile first;
    std::string first_path;
    ReportFile second;
    std::string second_path;
};

// "the log file (--logfile `A`) and the JUnit file (VARIABLE=`B`) are one file; each needs a file
// of its own", the paths escaped where they do not print.
std::string describe(const SharedReportFile& shared);

// The first two of the files this run writes that are one file. Only the files it will write
// count: the JUnit file not for a listing, the shard status file only when sharding is honoured.
// To be asked once the marker exists, so that a path that reaches it by another name is seen.
Expected<void, SharedReportFile> report_files_apart(const Options& options);

}  // namespace runner
