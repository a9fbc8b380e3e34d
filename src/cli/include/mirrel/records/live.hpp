#pragma once

// The subcommands of the `live` group: long-lived agents, their psyche state, context, the Spine
// supervisor and the graceful sign-off.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "mirrel/declaration.hpp"

namespace mirrel::live {

struct Start {
    std::string id;
    std::optional<std::uint64_t> period;

    static constexpr SubcommandInfo info{"start", "Start", "Start a live agent"};
    static constexpr auto fields() {
        return std::tuple{
            field(&Start::id, {.id = "id", .value_name = "ID"}),
            field(&Start::period, {.id = "period", .value_name = "PERIOD", .long_name = "period"}),
        };
    }
    bool operator==(const Start&) const = default;
};

struct Stop {
    std::optional<std::string> id;
    bool all = false;

    static constexpr SubcommandInfo info{"stop", "Stop", "Stop a live agent or all live agents"};
    static constexpr auto fields() {
        return std::tuple{
            field(&Stop::id, {.id = "id", .value_name = "ID"}),
            field(&Stop::all, {.id = "all", .value_name = "ALL", .long_name = "all"}),
        };
    }
    bool operator==(const Stop&) const = default;
};

struct List {
    static constexpr SubcommandInfo info{"list", "List", "List live agents"};
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const List&) const = default;
};

struct Commune {
    std::optional<std::string> self_id;

    static constexpr SubcommandInfo info{"commune", "Commune",
                                         "Send a communal update (reads message body from stdin)"};
    static constexpr auto fields() {
        return std::tuple{field(&Commune::self_id, {.id = "self_id", .value_name = "SELF_ID"})};
    }
    bool operator==(const Commune&) const = default;
};

struct PulseWait {
    std::uint64_t seconds = 0;

    static constexpr SubcommandInfo info{"pulse-wait", "PulseWait", "Wait for a pulse"};
    static constexpr auto fields() {
        return std::tuple{field(&PulseWait::seconds, {.id = "seconds", .value_name = "SECONDS"})};
    }
    bool operator==(const PulseWait&) const = default;
};

struct ListPsyches {
    static constexpr SubcommandInfo info{"list-psyches", "ListPsyches", "List psyche processes"};
    static constexpr auto fields() { return std::tuple{}; }
    bool operator==(const ListPsyches&) const = default;
};

struct ContextSave {
    std::string self_id;
    std::vector<std::string> summary;

    static constexpr SubcommandInfo info{"context-save", "ContextSave", "Save context for a live agent"};
    static constexpr auto fields() {
        return std::tuple{
            field(&ContextSave::self_id, {.id = "self_id", .value_name = "SELF_ID"}),
            field(&ContextSave::summary, {.id = "summary", .value_name = "SUMMARY", .trailing = true}),
        };
    }
    bool operator==(const ContextSave&) const = default;
};

struct PsycheDownload {
    std::optional<std::string> self_id;

    static constexpr SubcommandInfo info{"psyche-download", "PsycheDownload", "Download psyche state"};
    static constexpr auto fields() {
        return std::tuple{field(&PsycheDownload::self_id, {.id = "self_id", .value_name = "SELF_ID"})};
    }
    bool operator==(const PsycheDownload&) const = default;
};

struct ClearPsyche {
    std::optional<std::string> self_id;

    static constexpr SubcommandInfo info{"clear-psyche", "ClearPsyche", "Clear psyche state"};
    static constexpr auto fields() {
        return std::tuple{field(&ClearPsyche::self_id, {.id = "self_id", .value_name = "SELF_ID"})};
    }
    bool operator==(const ClearPsyche&) const = default;
};

struct Revive {
    std::string id;
    std::optional<std::uint64_t> period;

    static constexpr SubcommandInfo info{"revive", "Revive", "Revive a live agent"};
    static constexpr auto fields() {
        return std::tuple{
            field(&Revive::id, {.id = "id", .value_name = "ID"}),
            field(&Revive::period, {.id = "period", .value_name = "PERIOD", .long_name = "period"}),
        };
    }
    bool operator==(const Revive&) const = default;
};

struct BootSpine {
    std::string id;

    static constexpr SubcommandInfo info{"boot-spine", "BootSpine", "Start the Spine supervisor"};
    static constexpr auto fields() {
        return std::tuple{field(&BootSpine::id, {.id = "id", .value_name = "ID"})};
    }
    bool operator==(const BootSpine&) const = default;
};

struct Signoff {
    std::string id;
    std::optional<std::string> has_psyche;
    std::optional<std::string> message;

    static constexpr SubcommandInfo info{"signoff", "Signoff", "Graceful signoff with INIT_SIGNOFF"};
    static constexpr auto fields() {
        return std::tuple{
            field(&Signoff::id, {.id = "id", .value_name = "ID"}),
            field(&Signoff::has_psyche, {.id = "has_psyche", .value_name = "HAS_PSYCHE"}),
            field(&Signoff::message, {.id = "message",
                                      .value_name = "MESSAGE",
                                      .long_name = "message",
                                      .short_name = 'm',
                                      .help = "Optional final commune message bundled with signoff"}),
        };
    }
    bool operator==(const Signoff&) const = default;
};

struct AmendSignoff {
    std::string self_id;
    std::vector<std::string> message;

    static constexpr SubcommandInfo info{"amend-signoff", "AmendSignoff",
                                         "Amend Psyche context after signoff with additional notes"};
    static constexpr auto fields() {
        return std::tuple{
            field(&AmendSignoff::self_id, {.id = "self_id", .value_name = "SELF_ID"}),
            field(&AmendSignoff::message, {.id = "message", .value_name = "MESSAGE", .trailing = true}),
        };
    }
    bool operator==(const AmendSignoff&) const = default;
};

}  // namespace mirrel::live
