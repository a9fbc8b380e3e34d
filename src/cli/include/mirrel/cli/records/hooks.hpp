/*
 * Plain records that the grammar fills from the command line for internal subcommands. Each has a
 * static info and, where it has data members, a fields() table; the generic code in
 * declaration.hpp turns these into parser arguments, so nothing here parses or runs anything.
 * Every argument is positional and required, because no field sets long_option, short_name or a
 * default and no member type is optional. The order inside fields() is therefore the order in
 * which a caller must write the words.
 */
#pragma once

// Hidden commands for internal callers: the Claude Code hook handlers, the wrapper loops that
// other commands spawn, and the Echo commune handler.

#include <cstdint>
#include <string>
#include <tuple>

#include "mirrel/cli/declaration.hpp"

namespace mirrel::cmd {

// Without a fields() table, fields_of() supplies an empty tuple, so the subcommand declares no
// arguments of its own.
struct HookSubagentStart {
    static constexpr SubcommandInfo info{"hook-subagent-start", "HookSubagentStart",
                                         "Hidden: SubagentStart hook handler (reads stdin JSON)",
                                         true};
    bool operator==(const HookSubagentStart&) const = default;
};

struct HookSubagentStop {
    static constexpr SubcommandInfo info{"hook-subagent-stop", "HookSubagentStop",
                                         "Hidden: SubagentStop hook handler (reads stdin JSON)",
                                         true};
    bool operator==(const HookSubagentStop&) const = default;
};

struct PsycheWrapper {
    std::string self_id;
    // The zeros only initialise the members; period and gen must still be given, since field()
    // looks at the ArgForm default_value, not at a member initialiser.
    std::uint64_t period = 0;
    std::uint32_t gen = 0;
    std::string session_name;

    static constexpr SubcommandInfo info{"_psyche-wrapper", "PsycheWrapper",
                                         "Hidden: Psyche wrapper loop (spawned by live start)",
                                         true};
    // Words fill the members by position: "_psyche-wrapper me 300 2 s1" gives self_id "me", period
    // 300, gen 2 and session_name "s1".
    static constexpr auto fields() {
        return std::tuple{
            field(&PsycheWrapper::self_id, {.id = "self_id"}),
            field(&PsycheWrapper::period, {.id = "period"}),
            field(&PsycheWrapper::gen, {.id = "gen"}),
            field(&PsycheWrapper::session_name, {.id = "session_name"}),
        };
    }
    bool operator==(const PsycheWrapper&) const = default;
};

struct SpineWrapper {
    std::string spine_id;
    std::string touch_id;

    static constexpr SubcommandInfo info{"_spine-wrapper", "SpineWrapper",
                                         "Hidden: Spine wrapper loop (spawned by boot-spine)",
                                         true};
    // Both are text, so swapped words would parse without complaint; keep this order in step with
    // whatever spawns the loop.
    static constexpr auto fields() {
        return std::tuple{
            field(&SpineWrapper::spine_id, {.id = "spine_id"}),
            field(&SpineWrapper::touch_id, {.id = "touch_id"}),
        };
    }
    bool operator==(const SpineWrapper&) const = default;
};

struct TouchWrapper {
    std::string spine_id;
    std::string touch_id;

    static constexpr SubcommandInfo info{
        "_touch-wrapper", "TouchWrapper",
        "Hidden: Touch health-check loop (spawned by Spine wrapper)", true};
    // Takes the two ids in the same order as SpineWrapper, spine first.
    static constexpr auto fields() {
        return std::tuple{
            field(&TouchWrapper::spine_id, {.id = "spine_id"}),
            field(&TouchWrapper::touch_id, {.id = "touch_id"}),
        };
    }
    bool operator==(const TouchWrapper&) const = default;
};

struct HookCheck {
    static constexpr SubcommandInfo info{
        "hook-check", "HookCheck", "Hidden: PreToolUse hook handler (reads stdin JSON)", true};
    bool operator==(const HookCheck&) const = default;
};

struct HookIdle {
    static constexpr SubcommandInfo info{
        "hook-idle", "HookIdle", "Hidden: Notification|idle_prompt hook handler (reads stdin JSON)",
        true};
    bool operator==(const HookIdle&) const = default;
};

struct HookPrompt {
    static constexpr SubcommandInfo info{"hook-prompt", "HookPrompt",
                                         "Hidden: UserPromptSubmit hook handler (reads stdin JSON)",
                                         true};
    bool operator==(const HookPrompt&) const = default;
};

struct EchoCommune {
    std::string session_uuid;
    std::string self_id;
    std::string psyche_id;

    static constexpr SubcommandInfo info{"_echo-commune", "EchoCommune",
                                         "Hidden: Echo commune handler (spawned by Stop hook)",
                                         true};
    // Three text words that only their position tells apart; reordering the entries would change
    // which member each word of an existing call reaches.
    static constexpr auto fields() {
        return std::tuple{
            field(&EchoCommune::session_uuid, {.id = "session_uuid"}),
            field(&EchoCommune::self_id, {.id = "self_id"}),
            field(&EchoCommune::psyche_id, {.id = "psyche_id"}),
        };
    }
    bool operator==(const EchoCommune&) const = default;
};

}  // namespace mirrel::cmd
