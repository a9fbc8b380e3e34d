#include "execute/thread_strategy.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "invoke/crash_note.hpp"
#include "platform/signal_dispositions.hpp"
#include "platform/thread_name.hpp"

namespace runner {
namespace {

// Where test threads hand their results to the runner's thread. Shared with every test thread:
// a thread the run gave up on may hand in its result after the strategy, and the run, are gone.
struct Mailbox {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<FinishedTest> finished;  // guarded by mutex
};

// A test's thread and what it shares with it.
struct Worker {
    std::size_t id = 0;
    std::string name;
    std::thread thread;
    std::shared_ptr<CaptureSink> output;
    std::shared_ptr<std::atomic<bool>> done;
};

class ThreadStrategy : public TestStrategy {
  public:
    ThreadStrategy(std::size_t worker_count, StreamRouting* capture,
                   std::shared_ptr<FailureReporting> failures, ThreadStarter start_thread)
        // One more slot for a test run on the runner's own thread.
        : crash_note_(std::make_shared<CrashNote>(worker_count + 1)),
          context_{capture, std::move(failures)},
          reporting_(*context_.failures),
          start_thread_(std::move(start_thread)) {}

    ~ThreadStrategy() override {
        for (Worker& worker : workers_) {
            if (worker.thread.joinable()) worker.thread.join();
        }
    }

    std::optional<Invocation> start(std::size_t id, const TestDescriptor& test,
                                    std::optional<Clock::time_point>) override {
        auto output = std::make_shared<CaptureSink>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        // Everything the thread touches is its own or shared with it, the test included: it may
        // outlive the run. The run's own entry only names the test to the crash note and the exit
        // hook, which tell tests apart by their entries (the program keeps those until it ends).
        auto body = [mailbox = mailbox_, note = crash_note_, context = context_, test,
                     entry = &test, id, output, done] {
            name_this_thread(test.name);
            Invocation invocation = invoke(*note, *entry, test, context, *output);
            const std::lock_guard lock(mailbox->mutex);
            mailbox->finished.push_back({id, std::move(invocation)});
            done->store(true);
            mailbox->ready.notify_one();
        };
#if defined(__cpp_exceptions)
        try {
            workers_.push_back({id, std::string(test.name), spawn(std::move(body)), output, done});
        } catch (const std::system_error&) {
            // No thread to be had (a thread limit): the test runs here instead.
            Invocation invocation = invoke(*crash_note_, test, test, context_, *output);
            invocation.output = output->take();
            return invocation;
        }
#else
        workers_.push_back({id, std::string(test.name), spawn(std::move(body)), output, done});
#endif
        return std::nullopt;
    }

    std::optional<FinishedTest> wait(std::optional<Clock::time_point> deadline) override {
        std::unique_lock lock(mailbox_->mutex);
        for (;;) {
            while (!mailbox_->finished.empty()) {
                FinishedTest finished = std::move(mailbox_->finished.front());
                mailbox_->finished.pop_front();
                const auto worker = find(finished.id);
                // A test stopped before it finished has been reported already.
                if (worker == workers_.end()) continue;
                lock.unlock();
                finished.invocation.output = worker->output->take();
                worker->thread.join();
                workers_.erase(worker);
                return finished;
            }
            if (!deadline) {
                mailbox_->ready.wait(lock);
            } else if (mailbox_->ready.wait_until(lock, *deadline) == std::cv_status::timeout &&
                       mailbox_->finished.empty()) {
                return std::nullopt;
            }
        }
    }

    StoppedTest stop(std::size_t id) override {
        const auto worker = find(id);
        if (worker == workers_.end()) return {};
        {
            std::unique_lock lock(mailbox_->mutex);
            auto& finished = mailbox_->finished;
            const auto in_time = std::find_if(finished.begin(), finished.end(),
                                              [&](const FinishedTest& f) { return f.id == id; });
            if (in_time != finished.end()) {
                StoppedTest whole{std::move(in_time->invocation), false};
                finished.erase(in_time);
                lock.unlock();
                whole.invocation.output = worker->output->take();
                worker->thread.join();
                workers_.erase(worker);
                return whole;
            }
        }
        // Its output so far; what it writes from now on is dropped.
        StoppedTest stopped;
        stopped.invocation.output = worker->output->take();
        worker->thread.detach();
        left_behind_.push_back({std::move(worker->name), worker->done});
        workers_.erase(worker);
        return stopped;
    }

    std::vector<std::string> left_running() const override {
        std::vector<std::string> names;
        for (const LeftBehind& left : left_behind_) {
            if (!left.done->load()) names.push_back(left.name);
        }
        return names;
    }

  private:
    static Invocation invoke(CrashNote& note, const TestDescriptor& entry,
                             const TestDescriptor& test, const InvocationContext& context,
                             CaptureSink& output) {
        CrashNote::Running running(note, entry);
        return invoke_test(test, context, output);
    }

    std::vector<Worker>::iterator find(std::size_t id) {
        return std::find_if(workers_.begin(), workers_.end(),
                            [&](const Worker& worker) { return worker.id == id; });
    }

    std::thread spawn(std::function<void()> body) {
        if (start_thread_) return start_thread_(std::move(body));
        return std::thread(std::move(body));
    }

    struct LeftBehind {
        std::string name;
        std::shared_ptr<std::atomic<bool>> done;
    };

    // First made and last gone: every test thread starts with no signal blocked.
    UnblockedSignals unblocked_signals_;
    std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>();
    std::shared_ptr<CrashNote> crash_note_;
    InvocationContext context_;
    // Declared after the context, whose reporting it names.
    InProcessReporting reporting_;
    ThreadStarter start_thread_;
    std::vector<Worker> workers_;
    std::vector<LeftBehind> left_behind_;
};

}  // namespace

std::unique_ptr<TestStrategy> thread_strategy(std::size_t worker_count, StreamRouting* capture,
                                              std::shared_ptr<FailureReporting> failures,
                                              ThreadStarter start_thread) {
    return std::make_unique<ThreadStrategy>(worker_count, capture, std::move(failures),
                                            std::move(start_thread));
}

}  // namespace runner
