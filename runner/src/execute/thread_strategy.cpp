#include "execute/thread_strategy.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "execute/crash_note.hpp"
#include "platform/thread_name.hpp"

namespace runner {
namespace {

class ThreadStrategy : public TestStrategy {
  public:
    ThreadStrategy(std::size_t worker_count, StreamRouting* capture, FailureReporting& failures,
                   ThreadStarter start_thread)
        // One more slot for a test run on the runner's own thread.
        : crash_note_(worker_count + 1),
          reporting_(failures),
          context_{capture, failures},
          start_thread_(std::move(start_thread)) {}

    ~ThreadStrategy() override {
        for (auto& [id, thread] : threads_) {
            if (thread.joinable()) thread.join();
        }
    }

    std::optional<Invocation> start(std::size_t id, const TestDescriptor& test) override {
        auto body = [this, id, &test] {
            name_this_thread(test.name);
            Invocation invocation = invoke(test);
            std::lock_guard lock(mutex_);
            finished_.push_back({id, std::move(invocation)});
            ready_.notify_one();
        };
#if defined(__cpp_exceptions)
        try {
            threads_.emplace_back(id, spawn(std::move(body)));
        } catch (const std::system_error&) {
            // No thread to be had (a thread limit): the test runs here instead.
            return invoke(test);
        }
#else
        threads_.emplace_back(id, spawn(std::move(body)));
#endif
        return std::nullopt;
    }

    std::optional<FinishedTest> wait(std::optional<Clock::time_point> deadline) override {
        std::unique_lock lock(mutex_);
        while (finished_.empty()) {
            if (!deadline) {
                ready_.wait(lock);
            } else if (ready_.wait_until(lock, *deadline) == std::cv_status::timeout) {
                if (finished_.empty()) return std::nullopt;
            }
        }
        FinishedTest finished = std::move(finished_.front());
        finished_.pop_front();
        lock.unlock();
        auto thread = std::find_if(threads_.begin(), threads_.end(),
                                   [&](const auto& entry) { return entry.first == finished.id; });
        if (thread != threads_.end()) {
            thread->second.join();
            threads_.erase(thread);
        }
        return finished;
    }

  private:
    Invocation invoke(const TestDescriptor& test) {
        CrashNote::Running running(crash_note_, test);
        return invoke_test(test, context_);
    }

    std::thread spawn(std::function<void()> body) {
        if (start_thread_) return start_thread_(std::move(body));
        return std::thread(std::move(body));
    }

    CrashNote crash_note_;
    InProcessReporting reporting_;
    InvocationContext context_;
    ThreadStarter start_thread_;
    std::vector<std::pair<std::size_t, std::thread>> threads_;

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<FinishedTest> finished_;  // guarded by mutex_
};

}  // namespace

std::unique_ptr<TestStrategy> thread_strategy(std::size_t worker_count, StreamRouting* capture,
                                              FailureReporting& failures,
                                              ThreadStarter start_thread) {
    return std::make_unique<ThreadStrategy>(worker_count, capture, failures,
                                            std::move(start_thread));
}

}  // namespace runner
