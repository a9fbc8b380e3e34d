/*
 * Records for the words that may follow `live`, each carrying the arguments of one subcommand.
 * LiveCommands holds one of them at a time, and cmd::Live carries that as its command field.
 * Member types decide how an argument is declared: a plain string or number is required, a
 * std::optional may be left out, a bool is a flag and a vector is a list that may be empty. Some
 * type names, such as Stop, recur at the top level; the namespace keeps them apart.
 */
#pragma once

// The subcommands of the `live` group: long-lived agents, their psyche state, context, the Spine
// supervisor and the graceful sign-off.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "mirrel/cli/declaration.hpp"

namespace mirrel::live {

struct Start {
    std::string id;
    std::optional<std::uint64_t> period;

    static constexpr SubcommandInfo info{"start", "Start", "Start a live agent"};
    // id is a bare word and period only an option: "start a1 --period 60" gives id "a1" and period
    // 60, while "start a1" leaves period empty.
    static constexpr auto fields() {
        return std::tuple{
            field(&Start::id, {.id = "id"}),
            field(&Start::period, {.id = "period", .long_option = true}),
        };
    }
    bool operator==(const Start&) const = default;
};

struct Stop {
    std::optional<std::string> id;
    bool all = false;

    static constexpr SubcommandInfo info{"stop", "Stop", "Stop a live agent or all live agents"};
    // Neither argument is required and the table declares no tie between them, so code that takes
    // this record must expect both set and both unset.
    static constexpr auto fields() {
        return std::tuple{
            field(&Stop::id, {.id = "id"}),
            field(&Stop::all, {.id = "all", .long_option = true}),
        };
    }
    bool operator==(const Stop&) const = default;
};

struct List {
    static constexpr SubcommandInfo info{"list", "List", "List live agents"};
    bool operator==(const List&) const = default;
};

struct Commune {
    // Stays nullopt when no word is given, so the consumer decides what that means; PsycheDownload
    // and ClearPsyche share this form.
    std::optional<std::string> self_id;

    static constexpr SubcommandInfo info{"commune", "Commune",
                                         "Send a communal update (reads message body from stdin)"};
    static constexpr auto fields() {
        return std::tuple{field(&Commune::self_id, {.id = "self_id"})};
    }
    bool operator==(const Commune&) const = default;
};

struct PulseWait {
    std::uint64_t seconds = 0;

    static constexpr SubcommandInfo info{"pulse-wait", "PulseWait", "Wait for a pulse"};
    static constexpr auto fields() {
        return std::tuple{field(&PulseWait::seconds, {.id = "seconds"})};
    }
    bool operator==(const PulseWait&) const = default;
};

struct ListPsyches {
    static constexpr SubcommandInfo info{"list-psyches", "ListPsyches", "List psyche processes"};
    bool operator==(const ListPsyches&) const = default;
};

struct ContextSave {
    std::string self_id;
    std::vector<std::string> summary;

    static constexpr SubcommandInfo info{"context-save", "ContextSave",
                                         "Save context for a live agent"};
    // summary has to stay last: once it takes a word, it is the target for each later one.
    // "context-save a1 done --all" gives {"done", "--all"}, but an option word straight after a1
    // is still read as an option.
    static constexpr auto fields() {
        return std::tuple{
            field(&ContextSave::self_id, {.id = "self_id"}),
            field(&ContextSave::summary, {.id = "summary", .trailing = true}),
        };
    }
    bool operator==(const ContextSave&) const = default;
};

struct PsycheDownload {
    std::optional<std::string> self_id;

    static constexpr SubcommandInfo info{"psyche-download", "PsycheDownload",
                                         "Download psyche state"};
    static constexpr auto fields() {
        return std::tuple{field(&PsycheDownload::self_id, {.id = "self_id"})};
    }
    bool operator==(const PsycheDownload&) const = default;
};

struct ClearPsyche {
    std::optional<std::string> self_id;

    static constexpr SubcommandInfo info{"clear-psyche", "ClearPsyche", "Clear psyche state"};
    static constexpr auto fields() {
        return std::tuple{field(&ClearPsyche::self_id, {.id = "self_id"})};
    }
    bool operator==(const ClearPsyche&) const = default;
};

struct Revive {
    std::string id;
    std::optional<std::uint64_t> period;

    static constexpr SubcommandInfo info{"revive", "Revive", "Revive a live agent"};
    static constexpr auto fields() {
        return std::tuple{
            field(&Revive::id, {.id = "id"}),
            field(&Revive::period, {.id = "period", .long_option = true}),
        };
    }
    bool operator==(const Revive&) const = default;
};

struct BootSpine {
    std::string id;

    static constexpr SubcommandInfo info{"boot-spine", "BootSpine", "Start the Spine supervisor"};
    static constexpr auto fields() { return std::tuple{field(&BootSpine::id, {.id = "id"})}; }
    bool operator==(const BootSpine&) const = default;
};

struct Signoff {
    std::string id;
    // A text value in second position, not a flag; it can be given only after id.
    std::optional<std::string> has_psyche;
    std::optional<std::string> message;

    static constexpr SubcommandInfo info{"signoff", "Signoff",
                                         "Graceful signoff with INIT_SIGNOFF"};
    // The designators must follow ArgForm's member order. A message such as "-bye" has to be
    // attached, as in "--message=-bye", because may_be_option_value() refuses it as a separate
    // word.
    static constexpr auto fields() {
        return std::tuple{
            field(&Signoff::id, {.id = "id"}),
            field(&Signoff::has_psyche, {.id = "has_psyche"}),
            field(&Signoff::message,
                  {.id = "message",
                   .long_option = true,
                   .short_name = 'm',
                   .help = "Optional final commune message bundled with signoff"}),
        };
    }
    bool operator==(const Signoff&) const = default;
};

struct AmendSignoff {
    std::string self_id;
    std::vector<std::string> message;

    static constexpr SubcommandInfo info{
        "amend-signoff", "AmendSignoff",
        "Amend Psyche context after signoff with additional notes"};
    // Each word is its own element: "amend-signoff a1 two words" gives {"two", "words"}, while
    // quoting them in the shell gives one. No words leaves the list empty, since field() does not
    // mark a list required.
    static constexpr auto fields() {
        return std::tuple{
            field(&AmendSignoff::self_id, {.id = "self_id"}),
            field(&AmendSignoff::message, {.id = "message", .trailing = true}),
        };
    }
    bool operator==(const AmendSignoff&) const = default;
};

}  // namespace mirrel::live
