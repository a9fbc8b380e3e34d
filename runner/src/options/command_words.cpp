#include "options/command_words.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

#include "mirrel/debugrepr/debug_text.hpp"
#include "mirrel/debugrepr/utf8.hpp"

namespace runner {
namespace {

// The name as the user wrote it, with what does not print escaped. Appended piece by piece:
// g++ 12 warns falsely (-Wrestrict) about "'" + std::string(...).
std::string quoted_name(std::string_view name) {
    const std::string shown = debugrepr::escape_for_message(name);
    std::string quoted;
    quoted.reserve(shown.size() + 2);
    quoted += '\'';
    quoted += shown;
    quoted += '\'';
    return quoted;
}

WordsError unrecognized(std::string_view name) {
    return {"Unrecognized option: " + quoted_name(name)};
}

WordsError missing_argument(std::string_view name) {
    return {"Argument to option " + quoted_name(name) + " missing"};
}

// The bytes of the UTF-8 sequence starting at `at`, so a message never splits a character.
std::string_view character_at(std::string_view word, std::size_t at) {
    return word.substr(at, debugrepr::first_utf8_char(word.substr(at)).size);
}

class WordSplitter {
  public:
    explicit WordSplitter(const std::vector<std::string>& args) : args_(args) {}

    std::variant<CommandWords, WordsError> run() {
        bool options_ended = false;
        for (next_ = 1; next_ < args_.size();) {
            const std::string& word = args_[next_++];
            std::optional<WordsError> error;
            if (options_ended) {
                words_.filters.push_back(word);
            } else if (word == "--") {
                options_ended = true;
            } else if (word.size() > 2 && word.starts_with("--")) {
                error = long_option(std::string_view(word).substr(2));
            } else if (word.size() > 1 && word.front() == '-') {
                error = short_cluster(std::string_view(word).substr(1));
            } else {
                words_.filters.push_back(word);
            }
            if (error) return std::move(*error);
        }
        return std::move(words_);
    }

  private:
    std::optional<WordsError> long_option(std::string_view body) {
        const std::size_t equals = body.find('=');
        const std::string_view name = body.substr(0, equals);
        const OptionEntry* entry = find_long_option(name);
        if (entry == nullptr) return unrecognized(name);
        if (!entry->takes_value()) {
            if (equals != std::string_view::npos) {
                return WordsError{"Option " + quoted_name(name) + " does not take an argument"};
            }
            return record(*entry, "");
        }
        if (equals != std::string_view::npos) return record(*entry, body.substr(equals + 1));
        if (next_ >= args_.size()) return missing_argument(name);
        return record(*entry, args_[next_++]);
    }

    std::optional<WordsError> short_cluster(std::string_view cluster) {
        for (std::size_t at = 0; at < cluster.size(); ++at) {
            const OptionEntry* entry = find_short_option(cluster[at]);
            if (entry == nullptr) return unrecognized(character_at(cluster, at));
            if (!entry->takes_value()) {
                if (auto error = record(*entry, "")) return error;
                continue;
            }
            const std::string_view attached = cluster.substr(at + 1);
            if (!attached.empty()) return record(*entry, attached);
            if (next_ >= args_.size()) return missing_argument(cluster.substr(at, 1));
            return record(*entry, args_[next_++]);
        }
        return std::nullopt;
    }

    std::optional<WordsError> record(const OptionEntry& entry, std::string_view value) {
        auto& given = words_.occurrences[index_of(entry.id)];
        if (!given.empty() && !entry.repeatable) {
            return WordsError{"Option " + quoted_name(entry.display_name()) +
                              " given more than once"};
        }
        given.emplace_back(value);
        return std::nullopt;
    }

    const std::vector<std::string>& args_;
    std::size_t next_ = 1;
    CommandWords words_;
};

}  // namespace

std::variant<CommandWords, WordsError> split_command_words(const std::vector<std::string>& args) {
    return WordSplitter(args).run();
}

}  // namespace runner
