#pragma once

// The shard a distributed test engine asks a run for, from its two variables.

#include <cstdint>
#include <optional>
#include <string>

#include "base/expected.hpp"
#include "options/environment_table.hpp"

namespace runner {

// As the variables give them: a total may be as large as the variable can say.
struct Shard {
    std::uint64_t index = 0;
    std::uint64_t total = 1;

    bool operator==(const Shard&) const = default;
};

// Why the shard variables make no sense. The message is made by describe().
struct ShardProblem {
    enum class Kind {
        index_unset,       // a total without an index
        not_a_number,      // `number` says which and why
        no_shards,         // a total of 0
        index_past_total,  // `shard` holds both
    };
    Kind kind;
    std::optional<VariableProblem> number;
    Shard shard;

    bool operator==(const ShardProblem&) const = default;
};

// Absent when the total is unset.
Expected<std::optional<Shard>, ShardProblem> shard_from(const EnvironmentSettings& environment);

// "invalid sharding: ..."
std::string describe(const ShardProblem& problem);

}  // namespace runner
