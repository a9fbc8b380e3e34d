#pragma once

// The mirrel command-line grammar: the typed command model and the parse entry.
//
//   auto result = mirrel::parse_from_args({"mirrel", "send", "target", "--deferred"});
//   if (auto* cli = std::get_if<mirrel::Cli>(&result)) { ... cli->command ... }
//   else { std::cerr << mirrel::render(std::get<mirrel::CommandParseError>(result)); }

#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "mirrel/argparse/command.hpp"
#include "mirrel/argparse/error.hpp"
#include "mirrel/argparse/matches.hpp"
#include "mirrel/cli/records/hooks.hpp"
#include "mirrel/cli/records/live.hpp"
#include "mirrel/cli/records/messaging.hpp"
#include "mirrel/cli/records/session.hpp"

namespace mirrel {

// The subcommand of the `live` group, in the group's fixed order.
struct LiveCommands
    : std::variant<live::Start, live::Stop, live::List, live::Commune, live::PulseWait,
                   live::ListPsyches, live::ContextSave, live::PsycheDownload, live::ClearPsyche,
                   live::Revive, live::BootSpine, live::Signoff, live::AmendSignoff> {
    using variant::variant;
    using Start = live::Start;
    using Stop = live::Stop;
    using List = live::List;
    using Commune = live::Commune;
    using PulseWait = live::PulseWait;
    using ListPsyches = live::ListPsyches;
    using ContextSave = live::ContextSave;
    using PsycheDownload = live::PsycheDownload;
    using ClearPsyche = live::ClearPsyche;
    using Revive = live::Revive;
    using BootSpine = live::BootSpine;
    using Signoff = live::Signoff;
    using AmendSignoff = live::AmendSignoff;

    bool operator==(const LiveCommands&) const = default;
};

namespace cmd {

struct Live {
    LiveCommands command;

    static constexpr SubcommandInfo info{"live", "Live", "Live agent subcommands"};
    static constexpr auto fields() {
        return std::tuple{subcommand_field(&Live::command, "command")};
    }
    bool operator==(const Live&) const = default;
};

}  // namespace cmd

// The top-level command. The position of an alternative is fixed: it is the order of the root's
// subcommands, of the known names and of extraction.
struct Commands
    : std::variant<cmd::Setup, cmd::Poll, cmd::Send, cmd::Ring, cmd::List, cmd::Whoami, cmd::Stop,
                   cmd::CleanupSession, cmd::GsdSetup, cmd::Reboot, cmd::Signoff, cmd::Stash,
                   cmd::Reply, cmd::SessionResume, cmd::PluginSessionStart, cmd::Live,
                   cmd::NewAlarm, cmd::HookSubagentStart, cmd::HookSubagentStop, cmd::ListWorking,
                   cmd::PsycheWrapper, cmd::SpineWrapper, cmd::TouchWrapper, cmd::HookCheck,
                   cmd::HookIdle, cmd::HookPrompt, cmd::Doctor, cmd::EchoCommune> {
    using variant::variant;
    using Setup = cmd::Setup;
    using Poll = cmd::Poll;
    using Send = cmd::Send;
    using Ring = cmd::Ring;
    using List = cmd::List;
    using Whoami = cmd::Whoami;
    using Stop = cmd::Stop;
    using CleanupSession = cmd::CleanupSession;
    using GsdSetup = cmd::GsdSetup;
    using Reboot = cmd::Reboot;
    using Signoff = cmd::Signoff;
    using Stash = cmd::Stash;
    using Reply = cmd::Reply;
    using SessionResume = cmd::SessionResume;
    using PluginSessionStart = cmd::PluginSessionStart;
    using Live = cmd::Live;
    using NewAlarm = cmd::NewAlarm;
    using HookSubagentStart = cmd::HookSubagentStart;
    using HookSubagentStop = cmd::HookSubagentStop;
    using ListWorking = cmd::ListWorking;
    using PsycheWrapper = cmd::PsycheWrapper;
    using SpineWrapper = cmd::SpineWrapper;
    using TouchWrapper = cmd::TouchWrapper;
    using HookCheck = cmd::HookCheck;
    using HookIdle = cmd::HookIdle;
    using HookPrompt = cmd::HookPrompt;
    using Doctor = cmd::Doctor;
    using EchoCommune = cmd::EchoCommune;

    bool operator==(const Commands&) const = default;
};

// The root record.
struct Cli {
    std::optional<Commands> command;

    bool operator==(const Cli&) const = default;
};

// The failure value of a parse: its kind, its message and the command it is presented for.
// Help and version requests come back this way too, so the caller decides what to print.
struct CommandParseError : argparse::ErrorReport {
    bool operator==(const CommandParseError&) const = default;
};

using ParseResult = std::variant<Cli, CommandParseError>;

// Parses an argument vector whose first element is the program name. Never prints, never throws
// for bad input; safe to call from many threads at once.
ParseResult parse_from_args(std::span<const std::string> args);
ParseResult parse_from_args(std::span<const std::string_view> args);
ParseResult parse_from_args(std::initializer_list<std::string_view> args);

// The root command description with the storage of all its subcommands. It neither copies nor
// moves: its commands point into it. Use it through root() while it lives.
class CliCommand {
  public:
    CliCommand();
    CliCommand(const CliCommand&) = delete;
    CliCommand& operator=(const CliCommand&) = delete;

    const argparse::Command& root() const { return root_; }

  private:
    std::array<argparse::Command, std::variant_size_v<LiveCommands::variant>> live_commands_;
    std::array<argparse::Command, std::variant_size_v<Commands::variant>> commands_;
    argparse::Command root_;
};

// The root command with all its subcommands, built afresh on every call.
CliCommand build_cli_command();

// Whether `name` is one of the 28 primary top-level subcommand words (no alias, no `help`).
bool is_known_subcommand(std::string_view name);

// Extraction of the typed record from the parser's matches; each takes out what it reads.
std::variant<Cli, CommandParseError> cli_from_matches(argparse::Matches& matches);
std::variant<Commands, CommandParseError> commands_from_matches(argparse::Matches& matches);
std::variant<LiveCommands, CommandParseError> live_commands_from_matches(
    argparse::Matches& matches);

// Presents an extraction error as an error of the root command (its usage and help hint).
CommandParseError attach_root_context(CommandParseError error);

// The error as a person reads it: "error: ...", usage and hint; help and version as their text.
std::string render(const CommandParseError& error);

// Single-line diagnostic renderings: `Send { target: "t", from: None, ... }`.
std::string debug_repr(const Commands& command);
std::string debug_repr(const LiveCommands& command);
std::string debug_repr(const Cli& cli);
std::string debug_repr(const CommandParseError& error);

}  // namespace mirrel
