/*
 * Describes commands as plain records that pair data members with static metadata. info carries
 * the command word, the variant name used in diagnostics and the help line, plus a hidden flag and
 * aliases where given; fields() ties members to arguments. The engine in record_engine.hpp reads
 * both to declare a command, fill a record from the matches and render it, so a member left out of
 * the tuple is neither parsed nor printed. Tuple order is also the order of extraction and
 * rendering.
 */
#pragma once

// The messaging commands: perches (listener inboxes), polling, sending and ringing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "mirrel/cli/declaration.hpp"

namespace mirrel::cmd {

struct Setup {
    std::string id;
    // The default "listen" belongs to the argument declaration, not to the member: a Setup built
    // directly in code starts with an empty mode.
    std::string mode;

    static constexpr SubcommandInfo info{"setup", "Setup", "Register a perch (listener inbox)"};
    static constexpr auto fields() {
        return std::tuple{
            field(&Setup::id, {.id = "id"}),
            field(&Setup::mode, {.id = "mode", .default_value = "listen"}),
        };
    }
    // Compares the data members; the static info and fields() take no part.
    bool operator==(const Setup&) const = default;
};

struct Poll {
    std::string id;
    std::string mode;
    // The flags are plain bools rather than optionals, so the engine expects the matches to yield
    // a value even for a flag that was not given.
    bool setup = false;
    bool live = false;
    bool psyche = false;
    // In milliseconds. The argument declares 500 as its default, while a Poll built directly in
    // code starts at 0.
    std::uint64_t timeout = 0;
    std::optional<std::string> session_id;
    // Optional so that an option left out stays distinct from an explicit 0.
    std::optional<std::uint64_t> pulse_interval;

    static constexpr SubcommandInfo info{"poll", "Poll", "Poll for incoming messages"};
    static constexpr auto fields() {
        // id and mode have no long_option and go by position, so their order here matters: `poll a
        // b` gives id "a" and mode "b".
        return std::tuple{
            field(&Poll::id, {.id = "id"}),
            field(&Poll::mode, {.id = "mode", .default_value = "listen"}),
            field(&Poll::setup, {.id = "setup", .long_option = true}),
            field(&Poll::live, {.id = "live", .long_option = true}),
            field(&Poll::psyche, {.id = "psyche", .long_option = true}),
            field(&Poll::timeout, {.id = "timeout",
                                   .long_option = true,
                                   .default_value = "500",
                                   .help = "TCP accept timeout in milliseconds (default: 500)"}),
            field(&Poll::session_id,
                  {.id = "session_id",
                   .long_option = true,
                   .help =
                       "Use this session ID instead of generating one (accepts Claude Code UUID)"}),
            field(&Poll::pulse_interval,
                  {.id = "pulse_interval",
                   .long_option = true,
                   .help = "Pulse interval in seconds. Emit PULSE_TRIGGER and exit after this many "
                           "seconds with no message"}),
        };
    }
    bool operator==(const Poll&) const = default;
};

// Holds the addressing and the delivery choice; no field carries the message text.
struct Send {
    std::string target;
    std::optional<std::string> from;
    std::optional<std::string> reply_to;
    bool deferred = false;

    // Stands before info because a static member's initialiser can use just the members declared
    // above it.
    static constexpr std::string_view alias_words[] = {"deliver"};
    static constexpr SubcommandInfo info{
        "send", "Send", "Send a message to a target perch (fire-and-forget)", false, alias_words};
    static constexpr auto fields() {
        return std::tuple{
            field(&Send::target, {.id = "target"}),
            field(&Send::from, {.id = "from"}),
            field(&Send::reply_to,
                  {.id = "reply_to",
                   .long_option = true,
                   .help = "Reply to a sender (formerly standalone reply command)"}),
            field(&Send::deferred, {.id = "deferred",
                                    .long_option = true,
                                    .help = "Deferred delivery: spool only, no TCP wake. Hooks "
                                            "deliver on natural cadence"}),
        };
    }
    bool operator==(const Send&) const = default;
};

struct Ring {
    std::string target;
    std::optional<std::string> from;

    // Reaches the parser through info.aliases. The engine picks a record by comparing info.word,
    // so the matches must name this command "ring" even when "ask" was typed.
    static constexpr std::string_view alias_words[] = {"ask"};
    static constexpr SubcommandInfo info{
        "ring", "Ring", "Send a message and wait for reply (alias: ask)", false, alias_words};
    static constexpr auto fields() {
        return std::tuple{
            field(&Ring::target, {.id = "target"}),
            field(&Ring::from, {.id = "from"}),
        };
    }
    bool operator==(const Ring&) const = default;
};

struct List {
    bool online = false;

    static constexpr SubcommandInfo info{"list", "List", "List active perches"};
    static constexpr auto fields() {
        return std::tuple{
            field(&List::online,
                  {.id = "online", .long_option = true, .help = "Show only online perches"}),
        };
    }
    bool operator==(const List&) const = default;
};

// Has no data members, so any two values compare equal; what counts is which alternative the
// variant holds.
struct Whoami {
    static constexpr SubcommandInfo info{"whoami", "Whoami",
                                         "Identify which active perch belongs to this session"};
    bool operator==(const Whoami&) const = default;
};

// The declaration does not tie id to all, so code acting on a Stop has to decide what both
// together mean, and what neither means.
struct Stop {
    std::optional<std::string> id;
    bool all = false;

    static constexpr SubcommandInfo info{"stop", "Stop", "Stop a perch or all perches"};
    static constexpr auto fields() {
        return std::tuple{
            field(&Stop::id, {.id = "id"}),
            field(&Stop::all, {.id = "all", .long_option = true}),
        };
    }
    bool operator==(const Stop&) const = default;
};

// The final true in info sets hidden. Extraction still fills a Reply, not a Send, so code visiting
// the variant meets it as a separate alternative.
struct Reply {
    std::string sender;
    std::optional<std::string> my_id;

    static constexpr SubcommandInfo info{"reply", "Reply",
                                         "Deprecated: use `send --reply-to` instead", true};
    static constexpr auto fields() {
        return std::tuple{
            field(&Reply::sender, {.id = "sender"}),
            field(&Reply::my_id, {.id = "my_id"}),
        };
    }
    bool operator==(const Reply&) const = default;
};

}  // namespace mirrel::cmd
