/*
 * Runs the selected tests in order, up to worker_count at once and normally each on its own
 * thread, and reports to a listener. The calling thread starts tests, waits, joins, judges and
 * makes the listener calls; a test's thread only runs the test and queues its Invocation in
 * finished_ under mutex_. The counts, the running list and the results belong to the calling
 * thread and need no lock. A failure under fail_fast or a listener write error stops new starts,
 * but tests already running are finished and reported.
 */
#include "execute.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>

#include "test_invocation.hpp"
#include "time_limit.hpp"

namespace runner {
namespace {

using Clock = std::chrono::steady_clock;

// The kernel keeps at most 15 bytes of a thread name; cut on a character boundary.
std::string os_thread_name(std::string_view name) {
    constexpr std::size_t limit = 15;
    if (name.size() <= limit) return std::string(name);
    // name[end] is the first byte cut off; while it continues a UTF-8 character, the cut moves
    // back. With 14 ASCII letters and then a two-byte letter, byte 15 is a continuation, so 14
    // bytes are kept.
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    return std::string(name.substr(0, end));
}

// Serves one run: the counts and stop_starting_ are not reset.
class Executor {
  public:
    Executor(const ExecutionSettings& settings, OutputCapture* capture, FailureReporting& failures,
             RunListener& listener)
        : settings_(settings), context_{capture, failures}, listener_(listener) {}

    ExecutionOutcome run(const std::vector<SelectedTest>& order, std::size_t filtered_out) {
        counts_.filtered_out = filtered_out;
        counts_.total = order.size();
        const auto run_started = Clock::now();
        listener_.on_run_start({order.size(), settings_.shuffle_seed, settings_.worker_count,
                                settings_.slow_threshold});
        note_write_error();

        std::size_t next = 0;
        // Ends only when running_ is empty, so no thread is left unjoined, even after an early
        // stop.
        while ((next < order.size() && !stop_starting_) || !running_.empty()) {
            // Checked again before each start, as a start can itself report a failure or a write
            // error. A worker_count of 0 counts as 1; otherwise nothing would start and the loop
            // would never end.
            while (!stop_starting_ && next < order.size() &&
                   running_.size() < std::max<std::size_t>(settings_.worker_count, 1)) {
                start(order[next++]);
            }
            // Ignored tests and tests run on this thread never enter running_, and waiting with
            // none there would block forever.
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
    // A test whose thread has not been joined yet; `id` ties it to its Finished entry, since
    // positions shift as entries are erased.
    struct Running {
        std::size_t id;
        const TestDescriptor* test;
        Clock::time_point started;
        bool announced = false;
        std::thread thread;
    };
    struct Finished {
        std::size_t id;
        Invocation invocation;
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
        try {
            // The thread may finish before it is entered in running_; that does no harm, because
            // finished_ is read only after start returns.
            std::thread thread = spawn([this, id, &test] {
                pthread_setname_np(pthread_self(), os_thread_name(test.name).c_str());
                Invocation invocation = invoke_test(test, context_);
                std::lock_guard lock(mutex_);
                finished_.push_back({id, std::move(invocation)});
                ready_.notify_one();
            });
            running_.push_back({id, &test, Clock::now(), false, std::move(thread)});
        } catch (const std::system_error&) {
            // No thread to be had (a thread limit): the test runs here instead.
            report(judge_with_time_limit(test, invoke_test(test, context_)));
        }
    }

    std::thread spawn(std::function<void()> body) {
        if (settings_.start_thread) return settings_.start_thread(std::move(body));
        return std::thread(std::move(body));
    }

    // Blocks until at least one test has finished, announcing slow ones meanwhile, then completes
    // all that are queued.
    void wait_for_progress() {
        std::unique_lock lock(mutex_);
        while (finished_.empty()) {
            const std::optional<Clock::time_point> deadline = next_slow_deadline();
            if (!deadline) {
                ready_.wait(lock);
                continue;
            }
            if (ready_.wait_until(lock, *deadline) == std::cv_status::timeout) {
                // Released so that finishing tests need not wait for the listener; the loop then
                // looks at finished_ again.
                lock.unlock();
                announce_slow_tests();
                lock.lock();
            }
        }
        std::deque<Finished> done;
        // Takes the whole queue at once so that joining and reporting happen without the lock.
        done.swap(finished_);
        lock.unlock();
        for (Finished& finished : done) complete(std::move(finished));
    }

    // Skips announced tests, whose past deadline would end each wait at once. With a 60 s
    // threshold and starts at 10 s and 25 s it gives 70 s, then 85 s once the first is announced;
    // with none left, nullopt means wait without limit.
    std::optional<Clock::time_point> next_slow_deadline() const {
        std::optional<Clock::time_point> earliest;
        for (const Running& running : running_) {
            if (running.announced) continue;
            const auto deadline = running.started + settings_.slow_threshold;
            if (!earliest || deadline < *earliest) earliest = deadline;
        }
        return earliest;
    }

    void announce_slow_tests() {
        const auto now = Clock::now();
        for (Running& running : running_) {
            if (running.announced || now < running.started + settings_.slow_threshold) continue;
            running.announced = true;
            listener_.on_slow_test(*running.test);
            note_write_error();
        }
    }

    void complete(Finished finished) {
        auto found = std::find_if(running_.begin(), running_.end(),
                                  [&](const Running& r) { return r.id == finished.id; });
        if (found == running_.end()) return;
        // Joined before the erase, since destroying a joinable std::thread ends the program.
        // `test` refers to the descriptor, not to the erased entry.
        found->thread.join();
        const TestDescriptor& test = *found->test;
        running_.erase(found);
        report(judge_with_time_limit(test, std::move(finished.invocation)));
    }

    TestResult judge_with_time_limit(const TestDescriptor& test, Invocation invocation) {
        TestResult result = judge(test, std::move(invocation));
        // Only a passing test can become time_limit_exceeded; a failed one keeps its own kind.
        if (result.kind == ResultKind::ok && settings_.ensure_time) {
            const auto limit = critical_time(settings_.thresholds, test.test_type);
            if (limit && exceeds(result.exec_time, *limit))
                result.kind = ResultKind::time_limit_exceeded;
        }
        return result;
    }

    // A time limit exceeded counts as failed but is kept in a list of its own.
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
                if (settings_.fail_fast) stop_starting_ = true;
                break;
        }
        listener_.on_test_result(result);
        note_write_error();
        // Copied before the switch below moves the result away.
        if (counts_.total == 1) {
            // Only its name and ignore message are wanted after the summary, not its output.
            only_result_ = result;
            only_result_->output.reset();
        }
        switch (result.kind) {
            case ResultKind::ok:
                if (settings_.keep_successes) successes_.push_back(std::move(result));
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
        // Called after each listener call; the first error is kept.
        if (write_error_) return;
        write_error_ = listener_.write_error();
        if (write_error_) stop_starting_ = true;
    }

    // Held by reference, so the settings must outlive the executor, as they do within
    // execute_tests.
    const ExecutionSettings& settings_;
    InvocationContext context_;
    RunListener& listener_;

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Finished> finished_;  // guarded by mutex_

    std::vector<Running> running_;
    std::size_t next_id_ = 0;
    bool stop_starting_ = false;
    RunCounts counts_;
    std::vector<TestResult> successes_, failures_, time_failures_;
    std::optional<TestResult> only_result_;
    std::optional<std::error_code> write_error_;
};

}  // namespace

std::optional<TimeThreshold> threshold_for(const TimeThresholds& thresholds, TestType type) {
    switch (type) {
        case TestType::unit:
            return thresholds.unit;
        case TestType::integration:
            return thresholds.integration;
        case TestType::doc:
            return thresholds.doc;
        case TestType::unknown:
            break;
    }
    // No threshold for an unknown type, so such a test is never over its limit.
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> critical_time(const TimeThresholds& thresholds,
                                                       TestType type) {
    if (auto threshold = threshold_for(thresholds, type)) return threshold->critical;
    return std::nullopt;
}

ExecutionOutcome execute_tests(const std::vector<SelectedTest>& order, std::size_t filtered_out,
                               const ExecutionSettings& settings, OutputCapture* capture,
                               FailureReporting& failures, RunListener& listener) {
    Executor executor(settings, capture, failures, listener);
    return executor.run(order, filtered_out);
}

}  // namespace runner
