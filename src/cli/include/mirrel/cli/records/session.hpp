/*
 * Describes commands in the same record form as messaging.hpp: members for the values, info for
 * the command itself, fields() to join the two. Nothing here runs a command; the engine fills a
 * record from the parser's matches and the caller acts on it. Records without fields(), such as
 * SessionResume, carry no data beyond their type. NewAlarm is the one record here with a path and
 * a list of words, which take their own branches in the engine.
 */
#pragma once

// Session and agent-management commands, including the two retired ones kept hidden.

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "mirrel/cli/declaration.hpp"

namespace mirrel::cmd {

struct CleanupSession {
    // Stays nullopt when no word was given, since the engine does not treat a missing optional as
    // a failure.
    std::optional<std::string> session_id;

    static constexpr SubcommandInfo info{"cleanup-session", "CleanupSession", "Clean up a session"};
    static constexpr auto fields() {
        return std::tuple{
            field(&CleanupSession::session_id, {.id = "session_id"}),
        };
    }
    bool operator==(const CleanupSession&) const = default;
};

// Without fields() the declaration gets no argument groups, and the rendered text is the bare name
// `GsdSetup`.
struct GsdSetup {
    static constexpr SubcommandInfo info{"gsd-setup", "GsdSetup", "Set up GSD workflow"};
    bool operator==(const GsdSetup&) const = default;
};

struct Reboot {
    std::optional<std::string> id;

    static constexpr SubcommandInfo info{"reboot", "Reboot", "Reboot an agent"};
    static constexpr auto fields() { return std::tuple{field(&Reboot::id, {.id = "id"})}; }
    bool operator==(const Reboot&) const = default;
};

// Hidden through the last value of info, yet declared and extracted like the visible commands;
// sending the user on to the newer form is left to the code that handles the record.
struct Signoff {
    std::string id;
    // Text, not a flag: the record keeps whatever word was given, so `signoff a false` stores
    // "false" and testing for presence is not testing for truth.
    std::optional<std::string> has_psyche;

    static constexpr SubcommandInfo info{"signoff", "Signoff",
                                         "Deprecated: use `live signoff` instead", true};
    static constexpr auto fields() {
        return std::tuple{
            field(&Signoff::id, {.id = "id"}),
            field(&Signoff::has_psyche, {.id = "has_psyche"}),
        };
    }
    bool operator==(const Signoff&) const = default;
};

// Has the same shape as Signoff but is a type of its own, so a visitor needs a case that accepts
// it.
struct Stash {
    std::string id;
    std::optional<std::string> has_psyche;

    static constexpr SubcommandInfo info{"stash", "Stash", "Deprecated: use signoff instead", true};
    static constexpr auto fields() {
        return std::tuple{
            field(&Stash::id, {.id = "id"}),
            field(&Stash::has_psyche, {.id = "has_psyche"}),
        };
    }
    bool operator==(const Stash&) const = default;
};

struct SessionResume {
    static constexpr SubcommandInfo info{"session-resume", "SessionResume", "Resume a session"};
    bool operator==(const SessionResume&) const = default;
};

struct PluginSessionStart {
    static constexpr SubcommandInfo info{
        "plugin-session-start", "PluginSessionStart",
        "Plugin SessionStart hook handler (env var injection + session-resume)"};
    bool operator==(const PluginSessionStart&) const = default;
};

// By the help text, positional words win over message_file, which wins over stdin. The record
// stores the first two side by side without ranking them, so that order has to be applied where
// the alarm is run.
struct NewAlarm {
    std::string self_id;
    // Copied as raw text; extraction does not check that it names a time.
    std::string time_spec;
    // Built from the parser's path word by materialise(), which reads it as UTF-8.
    std::optional<std::filesystem::path> message_file;
    // Holds one element per trailing word, not a joined sentence: `new-alarm a t call home` gives
    // "call" and "home". No words gives an empty vector, not an extraction error.
    std::vector<std::string> message;

    static constexpr SubcommandInfo info{
        "new-alarm", "NewAlarm",
        "Schedule a one-shot timed reminder (formerly the live-scoped timed-pulse subcommand; "
        "relocated under $MIRREL because the Self listener owns firing. See Phase 18.7)"};
    static constexpr auto fields() {
        return std::tuple{
            field(&NewAlarm::self_id, {.id = "self_id"}),
            field(&NewAlarm::time_spec, {.id = "time_spec"}),
            field(
                &NewAlarm::message_file,
                {.id = "message_file",
                 .long_option = true,
                 .help = "Optional path to a file whose contents are used as the alarm body. Takes "
                         "precedence over stdin when set. Positional message args still win over "
                         "both (MSYS-safe transports, D-14)"}),
            field(&NewAlarm::message, {.id = "message", .trailing = true}),
        };
    }
    bool operator==(const NewAlarm&) const = default;
};

struct ListWorking {
    std::optional<std::string> self_id;

    static constexpr SubcommandInfo info{"list-working", "ListWorking",
                                         "List active working perches"};
    static constexpr auto fields() {
        return std::tuple{field(&ListWorking::self_id, {.id = "self_id"})};
    }
    bool operator==(const ListWorking&) const = default;
};

struct Doctor {
    // Off unless requested, so a default Doctor asks for the checks without the repairs.
    bool fix = false;

    static constexpr SubcommandInfo info{"doctor", "Doctor",
                                         "Run diagnostic checks on mirrel/zad health"};
    static constexpr auto fields() {
        return std::tuple{
            field(&Doctor::fix,
                  {.id = "fix",
                   .long_option = true,
                   .help = "Auto-fix issues (clean stale perches, registry entries)"}),
        };
    }
    bool operator==(const Doctor&) const = default;
};

}  // namespace mirrel::cmd
