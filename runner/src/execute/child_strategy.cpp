#include "execute/child_strategy.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <unordered_map>

#include "execute/durations.hpp"
#include "invoke/child_outcome.hpp"
#include "invoke/run_as_child.hpp"
#include "platform/signal_names.hpp"

namespace runner {

// The platforms differ in how a child ends and in the names of signals, not in how that is told:
// every signal, an abort's included, reads "killed by signal N (NAME)".
std::string describe_early_end(const ChildEnd& end) {
    if (end.how == ChildEnd::How::signalled) {
        std::string cause = "killed by signal " + std::to_string(end.code);
        if (const std::string_view name = signal_name(end.code); !name.empty()) {
            cause.append(" (").append(name).append(")");
        }
        return cause;
    }
    if (end.how == ChildEnd::How::crashed) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08llX", static_cast<unsigned long long>(end.code));
        std::string cause = std::string("crashed with exception ") + code;
        if (const std::string_view name = exception_name(end.code); !name.empty()) {
            cause.append(" (").append(name).append(")");
        }
        return cause;
    }
    return "exited with status " + std::to_string(end.code) + " before the test finished";
}

namespace {

std::string describe_template_loss(const TemplateLoss& loss) {
    switch (loss.why) {
        case TemplateLoss::Why::ended:
            if (loss.end.how == ChildEnd::How::exited)
                return "exited with status " + std::to_string(loss.end.code);
            return "was " + describe_early_end(loss.end);
        case TemplateLoss::Why::did_not_answer:
            if (loss.stopped) return "was found stopped and was ended";
            return "did not answer within " + seconds_text(loss.waited) + " s and was ended";
        case TemplateLoss::Why::request_failed:
            return std::string("could not be sent a request (") + std::strerror(loss.error) +
                   ") and was ended";
    }
    return "was lost";
}

class ChildStrategy : public TestStrategy {
  public:
    ChildStrategy(std::string program_name, std::span<const TestDescriptor> registry, bool capture,
                  FailureReporting& failures)
        : program_name_(std::move(program_name)),
          registry_(registry),
          capture_(capture),
          failures_(failures) {}

    // A template that died after the last child was forked is told too.
    ~ChildStrategy() override { note_template_loss(); }

    std::optional<Invocation> start(std::size_t id, const TestDescriptor& test,
                                    std::optional<Clock::time_point> act_by) override {
        if (!waiting_.empty()) {
            // Others already wait for a running child to end: this one waits behind them.
            waiting_.push_back({id, &test});
            return std::nullopt;
        }
        return start_or_wait(id, test, act_by);
    }

    std::optional<FinishedTest> wait(std::optional<Clock::time_point> deadline) override {
        if (std::optional<FinishedTest> failed = start_waiting(deadline)) return failed;
        std::optional<ChildRun> run = children_.wait_any(deadline);
        note_template_loss();
        if (!run) return std::nullopt;
        const auto found = started_.find(run->id);
        const Started started = found->second;
        started_.erase(found);
        return FinishedTest{
            run->id, invocation_of(*started.test, std::move(*run), Clock::now() - started.at)};
    }

    StoppedTest stop(std::size_t id) override {
        const auto waiting = std::find_if(waiting_.begin(), waiting_.end(),
                                          [&](const Waiting& w) { return w.id == id; });
        if (waiting != waiting_.end()) {
            // Never started: nothing to end, nothing it wrote.
            waiting_.erase(waiting);
            return {};
        }
        const auto found = started_.find(id);
        if (found == started_.end()) return {};
        const Started started = found->second;
        started_.erase(found);
        std::optional<ChildRun> run = children_.end(id);
        if (!run) return {};
        if (!run->ended_by_runner) {
            return {invocation_of(*started.test, std::move(*run), Clock::now() - started.at),
                    false};
        }
        StoppedTest stopped;
        stopped.invocation.output = std::move(run->output);
        return stopped;
    }

  private:
    // Said once, on standard error, whenever it is seen: the tests are not affected, their
    // processes only cost more from then on.
    void note_template_loss() {
        if (const std::optional<TemplateLoss> loss = children_.take_template_loss()) {
            std::cerr << "note: the template process that tests are forked from "
                      << describe_template_loss(*loss)
                      << "; the run goes on, starting each test's process afresh\n"
                      << std::flush;
        }
    }

    struct Waiting {
        std::size_t id;
        const TestDescriptor* test;
    };

    // Starts the test's child. A child that cannot be started for want of what running children
    // hold (open files, processes) waits until one of them has ended; with none running, the test
    // fails.
    std::optional<Invocation> start_or_wait(std::size_t id, const TestDescriptor& test,
                                            std::optional<Clock::time_point> act_by) {
        ChildCommand command;
        command.args = {program_name_, name_as_argument(test.name)};
        // By position, not by name: two tests may share a name (each file's are its own).
        command.environment = {
            {std::string(variable_name(Variable::child_entry)),
             std::to_string(static_cast<std::size_t>(&test - registry_.data()))}};
        command.report_channel_variable = variable_name(Variable::child_report);
        command.capture_output = capture_;
        const Expected<void, StartFailure> started = children_.start(id, command, act_by);
        note_template_loss();
        if (!started) {
            const StartFailure& failure = started.reason();
            if (failure.for_lack_of_resources && children_.running() > 0) {
                waiting_.push_front({id, &test});
                return std::nullopt;
            }
            Invocation invocation;
            invocation.crash = "could not be started: " + failure.message;
            return invocation;
        }
        started_[id] = {&test, Clock::now()};
        return std::nullopt;
    }

    // Starts the tests that wait, in their order, as far as the system lets them; a test that can
    // never start (nothing is running) is returned as finished.
    std::optional<FinishedTest> start_waiting(std::optional<Clock::time_point> act_by) {
        while (!waiting_.empty()) {
            const Waiting next = waiting_.front();
            waiting_.pop_front();
            if (std::optional<Invocation> failed = start_or_wait(next.id, *next.test, act_by)) {
                return FinishedTest{next.id, std::move(*failed)};
            }
            if (!waiting_.empty() && waiting_.front().id == next.id) return std::nullopt;
        }
        return std::nullopt;
    }

    struct Started {
        const TestDescriptor* test;
        Clock::time_point at;
    };

    Invocation invocation_of(const TestDescriptor& test, ChildRun run,
                             std::chrono::nanoseconds wall_time) {
        Invocation invocation;
        invocation.output = std::move(run.output);
        const std::optional<ChildOutcome> outcome = decode_child_outcome(run.report);
        if (!outcome || run.end.how != ChildEnd::How::exited || run.end.code != 0) {
            invocation.crash = describe_early_end(run.end);
            invocation.elapsed = wall_time;
            return invocation;
        }
        invocation.elapsed = outcome->elapsed;
        if (const auto& failure = outcome->failure) {
            invocation.failure = failure->message;
            invocation.returned_failure = failure->returned;
            if (!failure->returned) write_failure_report(test, *failure, invocation.output);
        }
        return invocation;
    }

    // The report a failed check writes, rendered here as it would be in the test's own process,
    // so that the first failure of the whole run is the one that carries the note.
    void write_failure_report(const TestDescriptor& test, const ChildFailure& failure,
                              TestOutput& output) {
        std::optional<SourceLocation> location;
        if (failure.file)
            location = SourceLocation{failure.file->c_str(), failure.line, failure.column};
        const std::string report = failures_.report(test.name, failure.thread_id, location,
                                                    failure.message, failure.trace);
        if (capture_) {
            output.append(report);
        } else {
            std::cerr << report << std::flush;
        }
    }

    std::string program_name_;
    std::span<const TestDescriptor> registry_;
    bool capture_;
    FailureReporting& failures_;
    ChildProcesses children_;
    std::unordered_map<std::size_t, Started> started_;
    std::deque<Waiting> waiting_;
};

}  // namespace

std::unique_ptr<TestStrategy> child_process_strategy(std::string program_name,
                                                     std::span<const TestDescriptor> registry,
                                                     bool capture, FailureReporting& failures) {
    return std::make_unique<ChildStrategy>(std::move(program_name), registry, capture, failures);
}

}  // namespace runner
