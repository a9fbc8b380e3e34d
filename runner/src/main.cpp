#include "mirrel/runner/main.hpp"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "base/exit_status.hpp"
#include "capture/stream_routing.hpp"
#include "engine_requests.hpp"
#include "execute/execute.hpp"
#include "invoke/failure_report.hpp"
#include "invoke/run_as_child.hpp"
#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"
#include "options/output_formats.hpp"
#include "platform/child_process.hpp"
#include "platform/console.hpp"
#include "platform/environment.hpp"
#include "platform/fork_template.hpp"
#include "platform/process_start.hpp"
#include "platform/processors.hpp"
#include "platform/thread_identity.hpp"
#include "program_edges/command_line.hpp"
#include "program_edges/standard_streams.hpp"
#include "report/junit_file.hpp"
#include "report/listener_group.hpp"
#include "report/listing.hpp"
#include "report/log_file_report.hpp"
#include "report/report_formats.hpp"
#include "report/report_stream.hpp"
#include "report_files.hpp"
#include "run.hpp"
#include "select/duplicate_names.hpp"
#include "select/name_characters.hpp"
#include "select/select.hpp"

namespace runner {
namespace {

int report_error(const std::string& message) {
    std::cerr << "error: " << message << "\n" << std::flush;
    return exit_failure;
}

// Standard output before the run's report: the `--logfile` warning stands there without a line
// break, for the report's first line begins with one. Whatever ends the program before that
// report closes the warning's line first, so that the warning and an error on a console they
// share read as two lines.
class ReportOpening {
  public:
    explicit ReportOpening(ReportStream& out) : out_(out) {}

    void warn_before_report(std::string_view warning) {
        out_ << warning << std::flush;
        line_open_ = true;
    }

    void close_line() {
        if (!line_open_) return;
        out_ << "\n" << std::flush;
        line_open_ = false;
    }

    int stop(const std::string& message) {
        close_line();
        return report_error(message);
    }

  private:
    ReportStream& out_;
    bool line_open_ = false;
};

// A report that could not be written fails the program: a reader would otherwise take a
// truncated report for a complete one.
int finish_output(ReportStream& out, int status) {
    out.flush();
    if (const auto error = out.error()) {
        return report_error("io error when listing tests: " + error->message());
    }
    return status;
}

// The message of a file the run could not create: "cannot create the ROLE `PATH`: REASON".
std::string cannot_create(std::string_view role, std::string_view path, std::error_code error) {
    return "cannot create the " + std::string(role) + " `" + debugrepr::escape_for_message(path) +
           "`: " + error.message();
}

std::string program_name(const std::vector<std::string>& args) {
    if (args.empty() || args.front().empty()) return "tests";
    const auto path = debugrepr::path_from_utf8(args.front());
    if (!path) return "tests";
    // The suite keeps one name on every system: Windows' ".exe" is not part of it.
    std::filesystem::path name = path->filename();
    std::string extension = debugrepr::utf8_from_path(name.extension());
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".exe" && name.has_stem()) name = name.stem();
    return debugrepr::utf8_from_path(name);
}

int run(const Options& options, const std::vector<TestDescriptor>& tests, const std::string& suite,
        const std::string& program_path, const RunConfig& config,
        std::chrono::steady_clock::time_point process_start, ReportStream& out,
        ReportOpening& opening, std::unique_ptr<LogFileReport> log_file, bool& threads_left) {
    if (!options.shard) return opening.stop(describe(options.shard.reason()));
    Selection selection = select_tests(tests, options);
    if (*options.shard) acknowledge_sharding(options.environment.shard_status_file);
    if (options.list) {
        write_listing(out, options.format, selection.tests);
        return finish_output(out, exit_success);
    }

    // Shared with the tests' threads, which may outlive the run.
    const auto failures = std::make_shared<FailureReporting>(options.environment.backtrace);
    if (!options.worker_count) {
        // Reported like a failed check of the runner's own thread, before any test starts.
        opening.close_line();
        const StackTrace here = StackTrace::capture();
        std::cerr << failures->report("main", current_os_thread_id(), SourceLocation::current(),
                                      describe(options.worker_count.reason()), &here)
                  << std::flush;
        return finish_output(out, exit_failure);
    }

    ExecutionPlan plan;
    plan.worker_count = *options.worker_count;
    plan.shuffle_seed = order_for_run(selection, options);
    plan.program_name = program_path;
    plan.registry = tests;
    if (options.host_time_budget)
        plan.run_deadline = run_deadline(process_start, *options.host_time_budget);

    ListenerGroup listeners;
    const ReportContext context{out, options, suite,
                                stdout_is_terminal(options.environment.names_msys_console())};
    listeners.add(report_format(options.format).make_report(context));
    if (log_file) listeners.add(std::move(log_file));
    if (const auto& path = options.environment.junit_file; path && !path->empty()) {
        auto junit_file = JunitFile::create(*path, options, suite);
        if (!junit_file) {
            return opening.stop(cannot_create("JUnit file", *path, junit_file.reason()));
        }
        listeners.add(std::move(junit_file).value());
    }

    std::optional<StreamRouting> capture;
    if (!options.nocapture) capture.emplace();
    const ExecutionOutcome outcome =
        execute_tests(selection.tests, selection.filtered_out, options, plan, config,
                      capture ? &*capture : nullptr, failures, listeners);
    capture.reset();

    for (const std::string& name : outcome.left_running) {
        std::cerr << "note: the test `" << debugrepr::escape_for_message(name)
                  << "` timed out and is still running; the program ends without waiting for it\n";
    }
    std::cerr << std::flush;
    threads_left = !outcome.left_running.empty();

    if (outcome.write_error) {
        return report_error("io error when listing tests: " + outcome.write_error->message());
    }
    return finish_output(out, outcome.counts.succeeded() ? exit_success : exit_failure);
}

// What a test program's registry must be before anything is listed or run: names of its own,
// each of which stays on its line, or any names at all.
enum class NameRule { unique, any };

int run_marked(const std::vector<std::string>& args, const std::vector<TestDescriptor>& tests,
               const EnvironmentSettings& environment, const RunConfig& config,
               std::chrono::steady_clock::time_point process_start, bool& threads_left);

int run_program(const std::vector<std::string>& args, Registry registry, const Environment& env,
                const RunConfig& config, NameRule names) {
    // The host's budget runs from the moment it started the process: the loader, a sanitizer's
    // set-up and static initializers have spent part of it before main.
    const auto process_start = process_start_time();
    // The one reading of the environment.
    const EnvironmentSettings environment = read_environment(env);
    // A process the runner started for one test runs that test and nothing else: it leaves the
    // run's own files (such as the premature-exit marker) to its runner, and its registry was
    // checked by that runner.
    if (environment.child_report) {
        // Started as the template its runner forks children from: this returns only in such a
        // child, with its own arguments and variables, and it runs its test as one started
        // afresh would.
        if (std::optional<std::vector<std::string>> forked =
                serve_as_template(*environment.child_report)) {
            run_as_child(*forked, registry, read_environment(env));
        }
        run_as_child(args, registry, environment);
    }
    if (names == NameRule::unique) {
        std::vector<std::string> problems = name_character_problems(registry);
        for (std::string& problem : duplicate_name_problems(registry)) {
            problems.push_back(std::move(problem));
        }
        for (const std::string& problem : problems) report_error(problem);
        if (!problems.empty()) return exit_failure;
    }
    // The run works on its own copies, whatever happens to the registry meanwhile.
    std::vector<TestDescriptor> tests;
    tests.reserve(registry.size());
    for (const TestDescriptor* test : registry) tests.push_back(*test);

    bool threads_left = false;
    int status = exit_success;
    {
        const PrematureExitMarker running(environment.premature_exit_file);
        if (!running.created()) return report_error(describe(running.created().reason()));
        status = run_marked(args, tests, environment, config, process_start, threads_left);
    }
    if (threads_left) {
        // A test's thread that would not end is still running: the program ends now, its report
        // whole and its marker removed, without destroying what that thread may be using.
        std::cout.flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

int run_marked(const std::vector<std::string>& args, const std::vector<TestDescriptor>& tests,
               const EnvironmentSettings& environment, const RunConfig& config,
               std::chrono::steady_clock::time_point process_start, bool& threads_left) {
    program_edges::prepare_standard_streams();
    ReportStream out(stdout);

    const auto parsed = parse_command_line(args, environment, available_processors());
    if (!parsed) return report_error(describe(parsed.reason()));
    if (const auto* help = std::get_if<ShowHelp>(&*parsed)) {
        out << help->text;
        return finish_output(out, exit_success);
    }
    const Options& options = std::get<Options>(*parsed);
    // Before any report file is opened, and with the marker in place, so that another path to it
    // is seen.
    if (const auto apart = report_files_apart(options); !apart) {
        return report_error(describe(apart.reason()));
    }

    ReportOpening opening(out);
    std::unique_ptr<LogFileReport> log_file;
    if (options.logfile) {
        // Before a report for people the warning leads its first line (which begins with a line
        // break); where programs read standard output it would corrupt what they read.
        constexpr std::string_view warning = "warning: `--logfile` is deprecated";
        if (stdout_is_machine_readable(options)) {
            std::cerr << warning << "\n" << std::flush;
        } else {
            opening.warn_before_report(warning);
        }
        auto created = LogFileReport::create(*options.logfile, options.report_time);
        if (!created) {
            return opening.stop(cannot_create(
                "log file", debugrepr::utf8_from_path(*options.logfile), created.reason()));
        }
        log_file = std::move(created).value();
    }

    return run(options, tests, program_name(args), args.empty() ? std::string() : args.front(),
               config, process_start, out, opening, std::move(log_file), threads_left);
}

}  // namespace

int run_tests_with(const std::vector<std::string>& args, Registry registry, const Environment& env,
                   const RunConfig& config) {
    return run_program(args, registry, env, config, NameRule::any);
}

int run_tests_main(const std::vector<std::string>& args, Registry registry) {
    return run_program(args, registry, process_environment(), RunConfig{}, NameRule::unique);
}

void test_main_static(int argc, char** argv, Registry registry) {
    const std::vector<std::string> args = program_edges::command_line_words(argc, argv);
    const int status = run_tests_main(args, registry);
    if (status != exit_success) std::exit(status);
}

}  // namespace runner
