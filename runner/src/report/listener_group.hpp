#pragma once

#include <memory>
#include <vector>

#include "execute/events.hpp"

namespace runner {

// Hands every event to each report in turn; end events go in reverse order, so the report
// added first writes last.
//
// Once any report has failed to write, nothing more is handed on: a summary written after that
// would claim a result for a run that did not finish (the tests not yet started never run), and
// the run's outcome is the write error alone.
class ListenerGroup : public RunListener {
  public:
    void add(std::unique_ptr<RunListener> listener) { listeners_.push_back(std::move(listener)); }

    void on_run_start(const RunStart& start) override {
        each([&](RunListener& l) { l.on_run_start(start); });
    }
    void on_test_start(const TestDescriptor& test) override {
        each([&](RunListener& l) { l.on_test_start(test); });
    }
    void on_slow_test(const TestDescriptor& test) override {
        each([&](RunListener& l) { l.on_slow_test(test); });
    }
    void on_test_result(const TestResult& result) override {
        each([&](RunListener& l) { l.on_test_result(result); });
    }
    void on_run_end(const RunEnd& end) override {
        if (stopped()) return;
        for (auto it = listeners_.rbegin(); it != listeners_.rend(); ++it) (*it)->on_run_end(end);
    }
    std::optional<std::error_code> write_error() const override {
        for (const auto& l : listeners_) {
            if (auto error = l->write_error()) return error;
        }
        return std::nullopt;
    }

  private:
    bool stopped() const { return write_error().has_value(); }

    template <class Event>
    void each(Event&& event) {
        if (stopped()) return;
        for (auto& l : listeners_) event(*l);
    }

    std::vector<std::unique_ptr<RunListener>> listeners_;
};

}  // namespace runner
