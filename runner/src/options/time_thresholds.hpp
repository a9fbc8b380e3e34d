#pragma once

// Warn and critical execution times per test type, as the time-threshold variables give them.

#include <chrono>
#include <optional>

#include "mirrel/runner/test.hpp"

namespace runner {

struct TimeThreshold {
    std::chrono::milliseconds warn;
    std::chrono::milliseconds critical;

    bool operator==(const TimeThreshold&) const = default;
};

struct TimeThresholds {
    std::optional<TimeThreshold> unit;
    std::optional<TimeThreshold> integration;
    std::optional<TimeThreshold> doc;

    // The threshold for tests of this type, if one is set.
    std::optional<TimeThreshold> for_type(TestType type) const {
        switch (type) {
            case TestType::unit:
                return unit;
            case TestType::integration:
                return integration;
            case TestType::doc:
                return doc;
            case TestType::unknown:
                break;
        }
        return std::nullopt;
    }

    bool operator==(const TimeThresholds&) const = default;
};

// The thresholds of a test type whose variable is unset.
inline constexpr TimeThreshold default_unit_threshold{std::chrono::milliseconds(50),
                                                      std::chrono::milliseconds(100)};
inline constexpr TimeThreshold default_integration_threshold{std::chrono::milliseconds(500),
                                                             std::chrono::milliseconds(1000)};
inline constexpr TimeThreshold default_doc_threshold{std::chrono::milliseconds(500),
                                                     std::chrono::milliseconds(1000)};

}  // namespace runner
