/*
 * Turns the environment's shard total and index into a shard, no shard, or a problem, and words
 * that problem as one message. The total is checked before the index, so the first failure decides
 * what is reported. Each problem carries just the fields that describe() reads for its kind.
 */
#include "options/shard.hpp"

#include "mirrel/debugrepr/debug_text.hpp"

namespace runner {

Expected<std::optional<Shard>, ShardProblem> shard_from(const EnvironmentSettings& environment) {
    using Kind = ShardProblem::Kind;
    // The total alone decides: an index without one is ignored, even an unusable one.
    if (!environment.total_shards) return std::optional<Shard>();
    const auto& total = *environment.total_shards;
    if (!total) return unexpected(ShardProblem{Kind::not_a_number, total.reason(), {}});
    if (!environment.shard_index) return unexpected(ShardProblem{Kind::index_unset, {}, {}});
    const auto& index = *environment.shard_index;
    if (!index) return unexpected(ShardProblem{Kind::not_a_number, index.reason(), {}});
    const Shard shard{*index, *total};
    if (shard.total == 0) return unexpected(ShardProblem{Kind::no_shards, {}, shard});
    // Indexes count from 0: with a total of 4, index 3 passes and 4 is refused.
    if (shard.index >= shard.total) {
        return unexpected(ShardProblem{Kind::index_past_total, {}, shard});
    }
    return std::optional<Shard>(shard);
}

std::string describe(const ShardProblem& problem) {
    const std::string total(variable_name(Variable::total_shards));
    const std::string index(variable_name(Variable::shard_index));
    std::string text = "invalid sharding: ";
    switch (problem.kind) {
        case ShardProblem::Kind::index_unset:
            return text + index + " is not set";
        case ShardProblem::Kind::not_a_number: {
            // This kind must carry its number, as both places in shard_from() that make it do.
            const VariableProblem& number = *problem.number;
            text.append(variable_name(number.variable)).append("=`");
            text += debugrepr::escape_for_message(number.value);
            text += "` is not a number (";
            if (number.number) text.append(debugrepr::reason(*number.number));
            return text + ")";
        }
        case ShardProblem::Kind::no_shards:
            return text + total + " is 0";
        case ShardProblem::Kind::index_past_total:
            return text + index + " " + std::to_string(problem.shard.index) + " is not below " +
                   total + " " + std::to_string(problem.shard.total);
    }
    return text;
}

}  // namespace runner
