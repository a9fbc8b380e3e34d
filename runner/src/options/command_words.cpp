/*
 * Walks the command line once, left to right, and gives back the filters and option values, or the
 * first refusal met. The loop picks a handler by the shape of each word; the handler looks the
 * option up and hands its value to one storing step. Loop and handlers share one read position, so
 * an option that takes the following word also moves the loop past it.
 */
#include "options/command_words.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

#include "mirrel/debugrepr/utf8.hpp"

namespace runner {
namespace {

// Copies the name, so the problem does not point into the words it came from.
Unexpected<OptionProblem> refused(OptionProblem::Kind kind, std::string_view name) {
    return unexpected(OptionProblem{kind, std::string(name), std::nullopt, std::nullopt});
}

// The bytes of the UTF-8 sequence starting at `at`, so a message never splits a character.
std::string_view character_at(std::string_view word, std::size_t at) {
    return word.substr(at, debugrepr::first_utf8_char(word.substr(at)).size);
}

class WordSplitter {
  public:
    explicit WordSplitter(const std::vector<std::string>& args) : args_(args) {}

    Expected<CommandWords, OptionProblem> run() {
        bool options_ended = false;
        for (next_ = 1; next_ < args_.size();) {
            const std::string& word = args_[next_++];
            // Stays a success for a filter and for "--", so only the option handlers can stop the
            // loop.
            Step step;
            if (options_ended) {
                words_.filters.push_back(word);
            } else if (word == "--") {
                // Only the first "--" lands here; a later one is kept as a filter.
                options_ended = true;
            } else if (word.size() > 2 && word.starts_with("--")) {
                step = long_option(std::string_view(word).substr(2));
            } else if (word.size() > 1 && word.front() == '-') {
                step = short_cluster(std::string_view(word).substr(1));
            } else {
                words_.filters.push_back(word);
            }
            if (!step) return unexpected(std::move(step).reason());
        }
        // Moving empties the stored words, so a splitter is good for one run.
        return std::move(words_);
    }

  private:
    using Step = Expected<void, OptionProblem>;
    using Kind = OptionProblem::Kind;

    Step long_option(std::string_view body) {
        // The first "=" splits: "--name=a=b" gives the value "a=b", and "--name=" gives an empty
        // value instead of taking the next word.
        const std::size_t equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        const OptionEntry* entry = find_long_option(name);
        if (entry == nullptr) return refused(Kind::unrecognized_option, name);
        if (!entry->takes_value()) {
            if (equals != std::string_view::npos) return refused(Kind::unexpected_argument, name);
            return record(*entry, "");
        }
        if (equals != std::string_view::npos) return record(*entry, body.substr(equals + 1));
        if (next_ >= args_.size()) return refused(Kind::missing_argument, name);
        // A "--" taken here is a value and does not end the options.
        return record(*entry, args_[next_++]);
    }

    Step short_cluster(std::string_view cluster) {
        for (std::size_t at = 0; at < cluster.size(); ++at) {
            const OptionEntry* entry = find_short_option(cluster[at]);
            if (entry == nullptr) {
                return refused(Kind::unrecognized_option, character_at(cluster, at));
            }
            if (!entry->takes_value()) {
                if (Step step = record(*entry, ""); !step) return step;
                continue;
            }
            // An "=" is not special in a cluster: for a value option Z, "-Z=1" gives the value
            // "=1".
            const std::string_view attached = cluster.substr(at + 1);
            if (!attached.empty()) return record(*entry, attached);
            if (next_ >= args_.size())
                return refused(Kind::missing_argument, cluster.substr(at, 1));
            return record(*entry, args_[next_++]);
        }
        return {};
    }

    // A flag stores an empty text, because has() tells a given option by its list not being empty.
    Step record(const OptionEntry& entry, std::string_view value) {
        auto& given = words_.occurrences[index_of(entry.id)];
        if (!given.empty() && !entry.repeatable) {
            return refused(Kind::given_twice, entry.display_name());
        }
        given.emplace_back(value);
        return {};
    }

    const std::vector<std::string>& args_;
    std::size_t next_ = 1;
    CommandWords words_;
};

}  // namespace

Expected<CommandWords, OptionProblem> split_command_words(const std::vector<std::string>& args) {
    return WordSplitter(args).run();
}

}  // namespace runner
