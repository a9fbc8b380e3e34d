#include "execute/execute.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "execute/child_strategy.hpp"
#include "execute/durations.hpp"
#include "execute/exit_note.hpp"
#include "execute/judge.hpp"
#include "execute/thread_strategy.hpp"
#include "invoke/crash_note.hpp"
#include "platform/crash_hooks.hpp"
#include "platform/ending_signals.hpp"
#include "platform/run_processes.hpp"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

// The run's state (counts, results, reports) belongs to the thread that runs the executor, which
// holds `state_mutex_` whenever it touches it: everywhere but while a strategy starts or waits for
// a test. A test that ends the process through exit() takes the mutex from the exiting thread to
// finish the reports, and keeps it, so the executor's thread writes nothing after them.
class Executor : public ProcessExitListener {
  public:
    Executor(const Options& options, const ExecutionPlan& plan, const RunConfig& config,
             TestStrategy& strategy, StreamRouting* capture, RunListener& listener)
        : options_(options),
          plan_(plan),
          slow_threshold_(config.slow_threshold),
          strategy_(strategy),
          capture_(capture),
          listener_(listener),
          hold_(state_mutex_, std::defer_lock) {}

    ExecutionOutcome run(const std::vector<SelectedTest>& order, std::size_t filtered_out) {
        hold_.lock();
        executor_thread_ = std::this_thread::get_id();
        counts_.filtered_out = filtered_out;
        counts_.total = order.size();
        run_started_ = Clock::now();
        listener_.on_run_start(
            {order.size(), plan_.shuffle_seed, plan_.worker_count, slow_threshold_});
        note_write_error();

        std::size_t next = 0;
        while ((next < order.size() && !stop_starting_) || !running_.empty()) {
            while (!stop_starting_ && next < order.size() &&
                   running_.size() < std::max<std::size_t>(plan_.worker_count, 1) &&
                   may_start_now(order[next])) {
                if (run_deadline_passed()) {
                    run_out_of_time();
                    break;
                }
                start(order[next++]);
            }
            if (!running_.empty()) wait_for_progress();
        }
        // What the run had no time for is reported all the same: a host reading the report
        // sees every selected test.
        if (time_ran_out_) {
            for (; next < order.size(); ++next) report_unstarted(order[next]);
        }

        end_run();
        hold_.unlock();
        return {counts_, write_error_, strategy_.left_running()};
    }

    // The process is exiting from a test (or from a thread a test started): name the test on
    // standard error, fail every test still running with the exit as its cause, and end the
    // reports, so that what they wrote so far is a whole report of a failed run.
    void on_process_exit(const ProcessExit& exit) override {
        const TestDescriptor* exiting_test = test_of_this_thread();
        std::unique_lock<std::timed_mutex> state(state_mutex_, std::defer_lock);
        // The executor's own thread can only be exiting from a test it runs itself, between
        // holds; another thread waits for the executor to finish what it is writing, but not for
        // a report stuck on a full pipe.
        const bool own_thread = std::this_thread::get_id() == executor_thread_;
        if (own_thread ? hold_.owns_lock() || !state.try_lock()
                       : !state.try_lock_for(std::chrono::seconds(2))) {
            write_to_standard_error(exit_note_text(exit, exiting_test, {}));
            delete_files_removed_on_crash();
            return;
        }
        std::vector<const TestDescriptor*> cut_short;
        if (starting_ != nullptr) cut_short.push_back(starting_);
        for (const Running& running : running_) cut_short.push_back(running.test);
        const std::string note = exit_note_text(exit, exiting_test, cut_short);
        if (note.empty()) return;  // no test is running: not a test's doing
        write_to_standard_error(note);

        for (const TestDescriptor* test : cut_short) {
            TestResult result;
            result.test = test;
            result.kind = ResultKind::failed;
            result.message = exit_cause(exit, *test, exiting_test);
            const auto running = std::find_if(running_.begin(), running_.end(),
                                              [&](const Running& r) { return r.test == test; });
            if (running != running_.end()) result.exec_time = Clock::now() - running->started;
            // What the exiting test wrote before it exited is this thread's to read; the others'
            // tests are still writing theirs.
            if (test == exiting_test && capture_ != nullptr) {
                if (CaptureSink* sink = StreamRouting::capturing_sink()) {
                    TestOutput output = sink->copy();
                    if (!output.empty())
                        result.output = std::make_shared<const TestOutput>(std::move(output));
                }
            }
            report(std::move(result));
        }
        running_.clear();
        starting_ = nullptr;
        end_run();
        run_processes::end_strays({});
        // quick_exit flushes no C stream.
        std::fflush(stdout);
        state.release();
    }

  private:
    struct Running {
        std::size_t id;
        const TestDescriptor* test;
        Clock::time_point started;
        bool announced = false;
    };

    // A test that must run alone waits for the running ones to finish, and while it runs nothing
    // starts beside it. Tests keep their order: those after it wait too, rather than overtake it.
    bool may_start_now(const SelectedTest& next) const {
        if (running_.empty()) return true;
        if (next.run && next.test->exclusive) return false;
        return !std::any_of(running_.begin(), running_.end(),
                            [](const Running& running) { return running.test->exclusive; });
    }

    void start(const SelectedTest& selected) {
        const TestDescriptor& test = *selected.test;
        listener_.on_test_start(test);
        note_write_error();
        if (!selected.run) {
            TestResult ignored;
            ignored.test = &test;
            ignored.kind = ResultKind::ignored;
            if (test.ignore && test.ignore_message)
                ignored.message = std::string(*test.ignore_message);
            report(std::move(ignored));
            return;
        }
        const std::size_t id = next_id_++;
        const Clock::time_point started = Clock::now();
        // Running from here on, though not yet among running_ (the test may even run on this
        // thread, when no thread can be had for it).
        starting_ = &test;
        hold_.unlock();
        std::optional<Invocation> done = strategy_.start(id, test, next_limit(started));
        hold_.lock();
        starting_ = nullptr;
        if (done) {
            report(judge_too_slow(test, std::move(*done)));
            return;
        }
        running_.push_back({id, &test, started, false});
    }

    void wait_for_progress() {
        for (;;) {
            hold_.unlock();
            std::optional<FinishedTest> finished = strategy_.wait(next_wake());
            hold_.lock();
            if (finished) {
                complete(std::move(*finished));
                return;
            }
            announce_slow_tests();
            if (stop_tests_out_of_time()) return;
        }
    }

    // The first moment something is due: a slow-test notice, a test's timeout, the run's
    // deadline.
    std::optional<Clock::time_point> next_wake() const {
        std::optional<Clock::time_point> earliest = plan_.run_deadline;
        auto consider = [&](Clock::time_point at) {
            if (!earliest || at < *earliest) earliest = at;
        };
        for (const Running& running : running_) {
            if (!running.announced) consider(running.started + slow_threshold_);
            if (options_.test_timeout) consider(running.started + *options_.test_timeout);
        }
        return earliest;
    }

    // The first moment a limit falls due, for a test starting at `started` or one running: what
    // starting a test may not wait past.
    std::optional<Clock::time_point> next_limit(Clock::time_point started) const {
        std::optional<Clock::time_point> earliest = plan_.run_deadline;
        if (options_.test_timeout) {
            Clock::time_point due = started + *options_.test_timeout;
            for (const Running& running : running_) {
                due = std::min(due, running.started + *options_.test_timeout);
            }
            if (!earliest || due < *earliest) earliest = due;
        }
        return earliest;
    }

    bool run_deadline_passed() const {
        return plan_.run_deadline && Clock::now() >= *plan_.run_deadline;
    }

    // Stops the tests whose time is up; whether any was.
    bool stop_tests_out_of_time() {
        if (run_deadline_passed()) {
            run_out_of_time();
            return true;
        }
        if (!options_.test_timeout) return false;
        const auto now = Clock::now();
        bool stopped = false;
        for (std::size_t i = 0; i < running_.size();) {
            if (now < running_[i].started + *options_.test_timeout) {
                ++i;
                continue;
            }
            const Running overdue = running_[i];
            running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
            stop(overdue, timed_out_text(*options_.test_timeout));
            stopped = true;
        }
        return stopped;
    }

    // The host's budget is nearly spent: whatever runs fails as timed out, nothing more starts,
    // and the tests not started are reported as not run.
    void run_out_of_time() {
        // After a failure under --fail-fast (or a report that cannot be written) the tests not
        // started were given up already, for that reason.
        if (!stop_starting_) time_ran_out_ = true;
        stop_starting_ = true;
        const auto now = Clock::now();
        while (!running_.empty()) {
            const Running running = running_.front();
            running_.erase(running_.begin());
            stop(running, run_out_of_time_text(now - running.started));
        }
    }

    void stop(const Running& running, std::string note) {
        StoppedTest stopped = strategy_.stop(running.id);
        if (stopped.cut_short) {
            stopped.invocation.crash = std::move(note);
            stopped.invocation.ended_by_runner = true;
            stopped.invocation.elapsed = Clock::now() - running.started;
        }
        report(judge_too_slow(*running.test, std::move(stopped.invocation)));
    }

    void report_unstarted(const SelectedTest& selected) {
        if (!selected.run) {
            // An ignored test takes no time: it is reported as it would have been.
            start(selected);
            return;
        }
        TestResult not_run;
        not_run.test = selected.test;
        not_run.kind = ResultKind::not_run;
        not_run.message = std::string(not_run_text);
        report(std::move(not_run));
    }

    void announce_slow_tests() {
        const auto now = Clock::now();
        for (Running& running : running_) {
            if (running.announced || now < running.started + slow_threshold_) continue;
            running.announced = true;
            listener_.on_slow_test(*running.test);
            note_write_error();
        }
    }

    void complete(FinishedTest finished) {
        auto found = std::find_if(running_.begin(), running_.end(),
                                  [&](const Running& r) { return r.id == finished.id; });
        if (found == running_.end()) return;
        const TestDescriptor& test = *found->test;
        running_.erase(found);
        report(judge_too_slow(test, std::move(finished.invocation)));
    }

    TestResult judge_too_slow(const TestDescriptor& test, Invocation invocation) {
        TestResult result = judge(test, std::move(invocation));
        if (result.kind == ResultKind::ok && options_.ensure_time) {
            const auto thresholds = options_.time_thresholds.for_type(test.test_type);
            if (thresholds && exceeds(result.exec_time, thresholds->critical))
                result.kind = ResultKind::too_slow;
        }
        return result;
    }

    void report(TestResult result) {
        switch (result.kind) {
            case ResultKind::ok:
                ++counts_.passed;
                break;
            case ResultKind::ignored:
                ++counts_.ignored;
                break;
            case ResultKind::failed:
            case ResultKind::too_slow:
                ++counts_.failed;
                if (options_.fail_fast) stop_starting_ = true;
                break;
            case ResultKind::not_run:
                ++counts_.not_run;
                break;
        }
        listener_.on_test_result(result);
        note_write_error();
        if (counts_.total == 1) {
            // Only its name and ignore message are wanted after the summary, not its output.
            only_result_ = result;
            only_result_->output.reset();
        }
        switch (result.kind) {
            case ResultKind::ok:
                if (options_.show_output) successes_.push_back(std::move(result));
                break;
            case ResultKind::failed:
                failures_.push_back(std::move(result));
                break;
            case ResultKind::too_slow:
                too_slow_.push_back(std::move(result));
                break;
            case ResultKind::not_run:
                not_run_.push_back(std::move(result));
                break;
            case ResultKind::ignored:
                break;
        }
    }

    void end_run() {
        const RunEnd end{counts_,
                         Clock::now() - run_started_,
                         successes_,
                         failures_,
                         too_slow_,
                         not_run_,
                         counts_.total == 1 && only_result_ ? &*only_result_ : nullptr};
        listener_.on_run_end(end);
        note_write_error();
    }

    static void write_to_standard_error(const std::string& text) {
        crash_hooks::write_to_standard_error(text.data(), text.size());
    }

    // A report that cannot be written ends the run early: nothing more would reach the reader.
    void note_write_error() {
        if (write_error_) return;
        write_error_ = listener_.write_error();
        if (write_error_) stop_starting_ = true;
    }

    const Options& options_;
    const ExecutionPlan& plan_;
    const std::chrono::milliseconds slow_threshold_;
    TestStrategy& strategy_;
    StreamRouting* capture_;
    RunListener& listener_;

    std::timed_mutex state_mutex_;
    std::unique_lock<std::timed_mutex> hold_;  // the executor's own hold on state_mutex_
    std::thread::id executor_thread_;
    Clock::time_point run_started_;

    std::vector<Running> running_;
    const TestDescriptor* starting_ = nullptr;  // a test being started, not yet in running_
    std::size_t next_id_ = 0;
    bool stop_starting_ = false;
    bool time_ran_out_ = false;
    RunCounts counts_;
    std::vector<TestResult> successes_, failures_, too_slow_, not_run_;
    std::optional<TestResult> only_result_;
    std::optional<std::error_code> write_error_;
};

// No process a run starts outlives it, however it detaches from its parent: the run adopts what
// its tests leave behind and ends it when the run ends, and a signal that ends the run ends them
// too (and removes the reports being written).
class RunProcesses {
    run_processes::AdoptedDescendants adopted_;
    ending_signals::Handled signals_{delete_files_removed_on_crash};
};

}  // namespace

bool isolates_tests(const Options& options, bool can_unwind) {
    if (options.force_run_in_process) return false;
    return options.environment.isolate || !can_unwind;
}

std::chrono::steady_clock::time_point run_deadline(
    std::chrono::steady_clock::time_point process_start, std::chrono::nanoseconds budget) {
    return process_start + (budget - report_margin(budget));
}

ExecutionOutcome execute_tests(const std::vector<SelectedTest>& order, std::size_t filtered_out,
                               const Options& options, const ExecutionPlan& plan,
                               const RunConfig& config, StreamRouting* capture,
                               std::shared_ptr<FailureReporting> failures, RunListener& listener) {
    const RunProcesses processes;
    const std::unique_ptr<TestStrategy> strategy =
        isolates_tests(options, build_can_unwind)
            ? child_process_strategy(plan.program_name, plan.registry, capture != nullptr,
                                     *failures)
            : thread_strategy(plan.worker_count, capture, failures, config.start_thread);
    Executor executor(options, plan, config, *strategy, capture, listener);
    // In the runner's own process, a test that exits takes the process with it; from a child
    // process, the exit comes back as the child's status.
    std::optional<ExitWatch> exit_watch;
    if (!isolates_tests(options, build_can_unwind)) exit_watch.emplace(executor);
    return executor.run(order, filtered_out);
}

}  // namespace runner
