#include "execute/execute.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "execute/test_strategy.hpp"
#include "execute/time_limit.hpp"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

class Executor {
  public:
    Executor(const Options& options, const ExecutionPlan& plan, const RunConfig& config,
             TestStrategy& strategy, RunListener& listener)
        : options_(options),
          plan_(plan),
          slow_threshold_(config.slow_threshold),
          strategy_(strategy),
          listener_(listener) {}

    ExecutionOutcome run(const std::vector<SelectedTest>& order, std::size_t filtered_out) {
        counts_.filtered_out = filtered_out;
        counts_.total = order.size();
        const auto run_started = Clock::now();
        listener_.on_run_start(
            {order.size(), plan_.shuffle_seed, plan_.worker_count, slow_threshold_});
        note_write_error();

        std::size_t next = 0;
        while ((next < order.size() && !stop_starting_) || !running_.empty()) {
            while (!stop_starting_ && next < order.size() &&
                   running_.size() < std::max<std::size_t>(plan_.worker_count, 1)) {
                start(order[next++]);
            }
            if (!running_.empty()) wait_for_progress();
        }

        const RunEnd end{
            counts_,        Clock::now() - run_started,
            successes_,     failures_,
            time_failures_, order.size() == 1 && only_result_ ? &*only_result_ : nullptr};
        listener_.on_run_end(end);
        note_write_error();
        return {counts_, write_error_};
    }

  private:
    struct Running {
        std::size_t id;
        const TestDescriptor* test;
        Clock::time_point started;
        bool announced = false;
    };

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
        if (std::optional<Invocation> done = strategy_.start(id, test)) {
            report(judge_with_time_limit(test, std::move(*done)));
            return;
        }
        running_.push_back({id, &test, started, false});
    }

    void wait_for_progress() {
        for (;;) {
            std::optional<FinishedTest> finished = strategy_.wait(next_slow_deadline());
            if (finished) {
                complete(std::move(*finished));
                return;
            }
            announce_slow_tests();
        }
    }

    std::optional<Clock::time_point> next_slow_deadline() const {
        std::optional<Clock::time_point> earliest;
        for (const Running& running : running_) {
            if (running.announced) continue;
            const auto deadline = running.started + slow_threshold_;
            if (!earliest || deadline < *earliest) earliest = deadline;
        }
        return earliest;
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
        report(judge_with_time_limit(test, std::move(finished.invocation)));
    }

    TestResult judge_with_time_limit(const TestDescriptor& test, Invocation invocation) {
        TestResult result = judge(test, std::move(invocation));
        if (result.kind == ResultKind::ok && options_.ensure_time) {
            const auto limit = critical_time(options_.time_thresholds, test.test_type);
            if (limit && exceeds(result.exec_time, *limit))
                result.kind = ResultKind::time_limit_exceeded;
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
            case ResultKind::time_limit_exceeded:
                ++counts_.failed;
                if (options_.fail_fast) stop_starting_ = true;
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
            case ResultKind::time_limit_exceeded:
                time_failures_.push_back(std::move(result));
                break;
            case ResultKind::ignored:
                break;
        }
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
    RunListener& listener_;

    std::vector<Running> running_;
    std::size_t next_id_ = 0;
    bool stop_starting_ = false;
    RunCounts counts_;
    std::vector<TestResult> successes_, failures_, time_failures_;
    std::optional<TestResult> only_result_;
    std::optional<std::error_code> write_error_;
};

}  // namespace

bool isolates_tests(const Options& options, bool can_unwind) {
    if (options.force_run_in_process) return false;
    return options.isolate || !can_unwind;
}

std::optional<std::chrono::milliseconds> critical_time(const TimeThresholds& thresholds,
                                                       TestType type) {
    if (auto threshold = thresholds.for_type(type)) return threshold->critical;
    return std::nullopt;
}

ExecutionOutcome execute_tests(const std::vector<SelectedTest>& order, std::size_t filtered_out,
                               const Options& options, const ExecutionPlan& plan,
                               const RunConfig& config, OutputCapture* capture,
                               FailureReporting& failures, RunListener& listener) {
    const std::unique_ptr<TestStrategy> strategy =
        isolates_tests(options, build_can_unwind)
            ? child_process_strategy(plan.program_name, plan.registry, capture != nullptr, failures)
            : thread_strategy(plan.worker_count, capture, failures, config.start_thread);
    Executor executor(options, plan, config, *strategy, listener);
    return executor.run(order, filtered_out);
}

}  // namespace runner
