#include "runner/main.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "child_process.hpp"
#include "child_test.hpp"
#include "debugrepr/utf8.hpp"
#include "execute.hpp"
#include "failure_report.hpp"
#include "junit_file.hpp"
#include "listener_group.hpp"
#include "listing.hpp"
#include "log_file_report.hpp"
#include "output_capture.hpp"
#include "platform/command_line.hpp"
#include "platform/console.hpp"
#include "report_formats.hpp"
#include "report_stream.hpp"
#include "runner/run.hpp"
#include "runner/select.hpp"
#include "shuffle.hpp"
#include "test_protocol.hpp"
#include "worker_count.hpp"

namespace runner {
namespace {

constexpr int exit_success = 0;
constexpr int exit_failure = 101;

int report_error(const std::string& message) {
    std::cerr << "error: " << message << "\n" << std::flush;
    return exit_failure;
}

// A report that could not be written fails the program: a reader would otherwise take a
// truncated report for a complete one.
int finish_output(ReportStream& out, int status) {
    out.flush();
    if (const auto error = out.error()) {
        return report_error("io error when listing tests: " + error->message());
    }
    return status;
}

// A distributed test engine's shard, when it asks for one; the message that stops the run when its
// variables make no sense.
std::optional<std::string> apply_sharding(Selection& selection, const Environment& env) {
    auto shard = shard_from_env(env);
    if (auto* message = std::get_if<std::string>(&shard)) return std::move(*message);
    if (const auto& wanted = std::get<std::optional<Shard>>(shard)) {
        keep_shard(selection, *wanted);
        acknowledge_sharding(env);
    }
    return std::nullopt;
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
        const std::string& program_path, const Environment& env, const RunConfig& config,
        ReportStream& out, std::unique_ptr<LogFileReport> log_file) {
    Selection selection = select_tests(tests, options);
    if (const auto error = apply_sharding(selection, env)) return report_error(*error);
    if (options.list) {
        write_listing(out, options.format, selection.tests);
        return finish_output(out, exit_success);
    }

    FailureReporting failures = FailureReporting::from_environment(env);
    const auto workers = resolve_worker_count(options, env, available_processors());
    if (const auto* message = std::get_if<std::string>(&workers)) {
        // Reported like a failed check of the runner's own thread, before any test starts.
        const StackTrace here = StackTrace::capture();
        std::cerr << failures.report("main", current_os_thread_id(), SourceLocation::current(),
                                     *message, &here)
                  << std::flush;
        return finish_output(out, exit_failure);
    }

    std::optional<std::uint64_t> seed = options.shuffle_seed;
    if (!seed && options.shuffle) seed = seed_from_clock();
    if (seed) shuffle_tests(selection.tests, *seed);

    ExecutionPlan plan;
    plan.worker_count = std::get<std::size_t>(workers);
    plan.shuffle_seed = seed;
    plan.program_name = program_path;
    plan.registry = tests;

    ListenerGroup listeners;
    const ReportContext context{out, options, env, suite, stdout_is_terminal(env)};
    listeners.add(report_format(options.format).make_report(context));
    if (log_file) listeners.add(std::move(log_file));
    if (const auto path = env(protocol_env::xml_output_file); path && !path->empty()) {
        auto junit_file = JunitFile::create(*path, options, env, suite);
        if (auto* message = std::get_if<std::string>(&junit_file)) return report_error(*message);
        listeners.add(std::move(std::get<std::unique_ptr<JunitFile>>(junit_file)));
    }

    std::optional<OutputCapture> capture;
    if (!options.nocapture) capture.emplace();
    const ExecutionOutcome outcome =
        execute_tests(selection.tests, selection.filtered_out, options, plan, config,
                      capture ? &*capture : nullptr, failures, listeners);
    capture.reset();

    if (outcome.write_error) {
        return report_error("io error when listing tests: " + outcome.write_error->message());
    }
    return finish_output(out, outcome.counts.failed == 0 ? exit_success : exit_failure);
}

}  // namespace

int run_tests_with(const std::vector<std::string>& args, Registry registry, const Environment& env,
                   const RunConfig& config) {
    // A process the runner started for one test runs that test and nothing else: it leaves the
    // run's own files (such as the premature-exit marker) to its runner.
    if (std::optional<std::string> channel = take_report_channel(child_channel_variable)) {
        run_as_child(std::move(*channel), args, registry, env);
    }
    const PrematureExitMarker running(env);
    prepare_standard_streams();
    ReportStream out(stdout);

    ParsedCommandLine parsed = parse_command_line(args, env);
    if (const auto* help = std::get_if<ShowHelp>(&parsed)) {
        out << help->text;
        return finish_output(out, exit_success);
    }
    if (const auto* error = std::get_if<OptionError>(&parsed)) return report_error(error->message);
    const Options& options = std::get<Options>(parsed);

    std::unique_ptr<LogFileReport> log_file;
    if (options.logfile) {
        // Before a report for people the warning leads its first line (which begins with a line
        // break); where programs read standard output it would corrupt what they read.
        constexpr std::string_view warning = "warning: `--logfile` is deprecated";
        if (stdout_is_machine_readable(options)) {
            std::cerr << warning << "\n" << std::flush;
        } else {
            out << warning << std::flush;
        }
        auto created = LogFileReport::create(*options.logfile, options.report_time);
        if (auto* message = std::get_if<std::string>(&created)) return report_error(*message);
        log_file = std::move(std::get<std::unique_ptr<LogFileReport>>(created));
    }

    // The run works on its own copies, whatever happens to the registry meanwhile.
    std::vector<TestDescriptor> tests;
    tests.reserve(registry.size());
    for (const TestDescriptor* test : registry) tests.push_back(*test);

    return run(options, tests, program_name(args), args.empty() ? std::string() : args.front(), env,
               config, out, std::move(log_file));
}

int run_tests_main(const std::vector<std::string>& args, Registry registry) {
    return run_tests_with(args, registry, process_environment(), RunConfig{});
}

void test_main_static(int argc, char** argv, Registry registry) {
    const std::vector<std::string> args = command_line_words(argc, argv);
    const int status = run_tests_main(args, registry);
    if (status != exit_success) std::exit(status);
}

}  // namespace runner
