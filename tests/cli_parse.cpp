// The parse cases of the mirrel grammar: each hands one argument vector to the parse entry and
// checks the command it yields. Every case stands at a fixed line that the registry reports.

#include "case_support.hpp"

namespace cases {
namespace {

// --- messaging and sessions ----------------------------------------------------------------------
// Cases stand in the order the commands were introduced, not in name order.

TC(parse_setup) {
    // The pattern that many cases below repeat: keep the parsed command in a named local, because
    // `get_if` returns a pointer into it; stop on the wrong variant with a message that prints
    // what was parsed; then bind the fields and compare them. A refused vector has already failed
    // inside `parsed_command`, so what is left to check is which command came back.
    const Commands command = parsed_command({"mirrel", "setup", "testid"});
    const auto* found = std::get_if<Commands::Setup>(&command);
    // `get_if` gives null for another variant instead of throwing. The dereference below depends
    // on `runner::fail` leaving the case rather than returning.
    if (found == nullptr) {
        runner::fail("expected Setup, got " + debug_repr(command));
    }

    // A structured binding must name each member of `Setup`, in declaration order. Adding a field
    // to the command stops this line from compiling, while swapping two fields of the same type
    // would silently swap the names.
    const auto& [id, mode] = *found;
    check_eq(id, "testid");
    // The vector has no word for the mode, so "listen" is the parser's default.
    check_eq(mode, "listen");
}

// The second word must replace the default mode. `TC` also records where the name stands: with
// "TC(" at the very start of the line, the 21 characters of this name run from column 4 to column
// 25. Indenting the macro would make the reported columns wrong.
TC(parse_setup_with_mode) {
    const Commands command = parsed_command({"mirrel", "setup", "testid", "wait"});
    const auto* found = std::get_if<Commands::Setup>(&command);
    if (found == nullptr) {
        runner::fail("expected Setup, got " + debug_repr(command));
    }

    const auto& [id, mode] = *found;
    check_eq(id, "testid");
    check_eq(mode, "wait");
}

// Only an id follows `poll`, so the other values compared here are defaults.
TC(parse_poll_minimal) {
    const Commands command = parsed_command({"mirrel", "poll", "myid"});
    const auto* poll = std::get_if<Commands::Poll>(&command);
    if (poll == nullptr) {
        runner::fail("expected Poll, got " + debug_repr(command));
    }

    // The binding has to name all eight members, including `session_id` and `pulse_interval`,
    // which this case does not compare.
    const auto& [id, mode, setup, live, psyche, timeout, session_id, pulse_interval] = *poll;
    check_eq(id, "myid");
    check_eq(mode, "listen");
    RUNNER_CHECK(!setup);
    RUNNER_CHECK(!live);
    RUNNER_CHECK(!psyche);
    // Nothing in the vector sets a timeout; 500 is what the parser fills in.
    check_eq(timeout, 500u);
}

// The three flags stand after both positional words, and each must set its own field. The timeout
// must still be 500, so giving flags does not disturb a default.
TC(parse_poll_all_flags) {
    const Commands command =
        parsed_command({"mirrel", "poll", "myid", "listen", "--setup", "--live", "--psyche"});
    const auto* poll = std::get_if<Commands::Poll>(&command);
    if (poll == nullptr) {
        runner::fail("expected Poll, got " + debug_repr(command));
    }
    const auto& [id, mode, setup, live, psyche, timeout, session_id, pulse_interval] = *poll;
    check_eq(id, "myid");
    check_eq(mode, "listen");
    RUNNER_CHECK(setup);
    RUNNER_CHECK(live);
    RUNNER_CHECK(psyche);
    check_eq(timeout, 500u);
}

// The word after `--session-id` must become the option's value.
TC(parse_poll_session_id) {
    const Commands command =
        parsed_command({"mirrel", "poll", "myid", "--session-id", "abc-123-uuid"});
    const auto* poll = std::get_if<Commands::Poll>(&command);
    if (poll == nullptr) {
        runner::fail("expected Poll, got " + debug_repr(command));
    }
    const auto& [id, mode, setup, live, psyche, timeout, session_id, pulse_interval] = *poll;
    check_eq(id, "myid");
    // `some` wraps the text in an optional string, so the check fails both when the session id is
    // missing and when it differs.
    check_eq(session_id, some("abc-123-uuid"));
}

// Without the flag `fix` must be false; the next case is the same command with it.
TC(parse_doctor) {
    const Commands command = parsed_command({"mirrel", "doctor"});
    const auto* doctor = std::get_if<Commands::Doctor>(&command);
    if (doctor == nullptr) {
        runner::fail("expected Doctor, got " + debug_repr(command));
    }

    // The brackets matter even for one field: `const auto& fix = *doctor` would bind the whole
    // `Doctor` instead of its flag.
    const auto& [fix] = *doctor;
    RUNNER_CHECK(!fix);
}

// Together with `parse_doctor` this rules out a field that is stuck at one value.
TC(parse_doctor_fix) {
    const Commands command = parsed_command({"mirrel", "doctor", "--fix"});
    const auto* doctor = std::get_if<Commands::Doctor>(&command);
    if (doctor == nullptr) {
        runner::fail("expected Doctor, got " + debug_repr(command));
    }

    const auto& [fix] = *doctor;
    RUNNER_CHECK(fix);
}

// The first word is the target and the second fills the optional `from`. The two texts differ, so
// a parser that swapped them would fail the first check.
TC(parse_send) {
    const Commands command = parsed_command({"mirrel", "send", "target", "from"});
    const auto* send = std::get_if<Commands::Send>(&command);
    if (send == nullptr) {
        runner::fail("expected Send, got " + debug_repr(command));
    }

    const auto& [target, from, reply_to, deferred] = *send;
    check_eq(target, "target");
    check_eq(from, some("from"));
    // Comparing with `nullopt` asks whether the optional is empty; one that holds an empty string
    // would fail.
    check_eq(reply_to, std::nullopt);
    RUNNER_CHECK(!deferred);
}

// With the second word left out, `from` must be empty, not an empty string and not a copy of the
// target.
TC(parse_send_without_from) {
    const Commands command = parsed_command({"mirrel", "send", "target"});
    const auto* send = std::get_if<Commands::Send>(&command);
    if (send == nullptr) {
        runner::fail("expected Send, got " + debug_repr(command));
    }

    const auto& [target, from, reply_to, deferred] = *send;
    check_eq(target, "target");
    check_eq(from, std::nullopt);
    check_eq(reply_to, std::nullopt);
    RUNNER_CHECK(!deferred);
}

// `--reply-to` must take "myid" as its value. Were the word read as a positional one it would land
// in `from`, which is why `from` is checked to be empty.
TC(parse_send_with_reply_to) {
    const Commands command = parsed_command({"mirrel", "send", "target", "--reply-to", "myid"});
    const auto* send = std::get_if<Commands::Send>(&command);
    if (send == nullptr) {
        runner::fail("expected Send with --reply-to, got " + debug_repr(command));
    }

    const auto& [target, from, reply_to, deferred] = *send;
    check_eq(target, "target");
    check_eq(from, std::nullopt);
    check_eq(reply_to, some("myid"));
    RUNNER_CHECK(!deferred);
}

// The flag comes last, after both positional words, and must leave their values as they are in
// `parse_send`.
TC(parse_send_deferred) {
    const Commands command = parsed_command({"mirrel", "send", "target", "from", "--deferred"});
    const auto* send = std::get_if<Commands::Send>(&command);
    if (send == nullptr) {
        runner::fail("expected Send with --deferred, got " + debug_repr(command));
    }

    const auto& [target, from, reply_to, deferred] = *send;
    check_eq(target, "target");
    check_eq(from, some("from"));
    check_eq(reply_to, std::nullopt);
    RUNNER_CHECK(deferred);
}

// The vector is that of `parse_send` with another command word, and the expected fields are the
// same. None of the four fields of `Send` records the spelling, so code that receives the command
// cannot tell `deliver` from `send`.
TC(parse_deliver_alias) {
    const Commands command = parsed_command({"mirrel", "deliver", "target", "from"});
    const auto* send = std::get_if<Commands::Send>(&command);
    if (send == nullptr) {
        runner::fail("expected Send (via deliver alias), got " + debug_repr(command));
    }

    const auto& [target, from, reply_to, deferred] = *send;
    check_eq(target, "target");
    check_eq(from, some("from"));
    check_eq(reply_to, std::nullopt);
    RUNNER_CHECK(!deferred);
}

// `ring` waits for the reply; the hidden `ask` is the same command.
TC(parse_ring) {
    // These are the same two words that `parse_send` uses, yet a `Send` would fail here: the
    // variants are told apart by type, not by what their fields hold.
    const Commands command = parsed_command({"mirrel", "ring", "target", "from"});
    const auto* ring = std::get_if<Commands::Ring>(&command);
    if (ring == nullptr) {
        runner::fail("expected Ring, got " + debug_repr(command));
    }

    const auto& [target, from] = *ring;
    check_eq(target, "target");
    check_eq(from, some("from"));
}

// As with `send`, a missing second word leaves `from` empty and the parse still succeeds.
TC(parse_ring_without_from) {
    const Commands command = parsed_command({"mirrel", "ring", "target"});
    const auto* ring = std::get_if<Commands::Ring>(&command);
    if (ring == nullptr) {
        runner::fail("expected Ring, got " + debug_repr(command));
    }

    const auto& [target, from] = *ring;
    check_eq(target, "target");
    check_eq(from, std::nullopt);
}

// The alias must give a `Ring` with the same two fields as `parse_ring`, so whatever handles the
// command needs no separate branch for `ask`.
TC(parse_ask_alias) {
    const Commands command = parsed_command({"mirrel", "ask", "target", "from"});
    const auto* ring = std::get_if<Commands::Ring>(&command);
    if (ring == nullptr) {
        runner::fail("expected Ring (via ask alias), got " + debug_repr(command));
    }

    const auto& [target, from] = *ring;
    check_eq(target, "target");
    check_eq(from, some("from"));
}

// `reply` is hidden and deprecated, yet parses like a listed command.
TC(parse_reply_deprecated) {
    const Commands command = parsed_command({"mirrel", "reply", "sender", "myid"});
    const auto* reply = std::get_if<Commands::Reply>(&command);
    if (reply == nullptr) {
        runner::fail("expected Reply (deprecated), got " + debug_repr(command));
    }

    // The order is the sender first, then the optional `my_id`. The texts differ, so swapped
    // fields would fail.
    const auto& [sender, my_id] = *reply;
    check_eq(sender, "sender");
    check_eq(my_id, some("myid"));
}

// One combined check: the whole command equals `List` with `online` false.
TC(parse_list) {
    const Commands command = parsed_command({"mirrel", "list"});
    // Two commands are equal only when they hold the same variant with equal fields, so this one
    // line covers both the variant check and the field check of the longer cases.
    RUNNER_CHECK(command == Commands{Commands::List{.online = false}});
}

// `stop` takes an optional id and a flag; neither requires the other.
TC(parse_stop_id) {
    // An id without the flag: the word fills the optional `id` and `all` keeps its default of
    // false.
    const Commands command = parsed_command({"mirrel", "stop", "myid"});
    const auto* found = std::get_if<Commands::Stop>(&command);
    if (found == nullptr) {
        runner::fail("expected Stop, got " + debug_repr(command));
    }

    const auto& [id, all] = *found;
    check_eq(id, some("myid"));
    RUNNER_CHECK(!all);
}

// The flag without an id: "--all" must set `all` and must not be taken for the id, which stays
// empty.
TC(parse_stop_all) {
    const Commands command = parsed_command({"mirrel", "stop", "--all"});
    const auto* found = std::get_if<Commands::Stop>(&command);
    if (found == nullptr) {
        runner::fail("expected Stop, got " + debug_repr(command));
    }

    const auto& [id, all] = *found;
    check_eq(id, std::nullopt);
    RUNNER_CHECK(all);
}

// The session id may be left out, and the parse must then report it as empty rather than refuse
// the vector.
TC(parse_cleanup_session) {
    const Commands command = parsed_command({"mirrel", "cleanup-session"});
    const auto* cleanup_session = std::get_if<Commands::CleanupSession>(&command);
    if (cleanup_session == nullptr) {
        runner::fail("expected CleanupSession, got " + debug_repr(command));
    }

    const auto& [session_id] = *cleanup_session;
    check_eq(session_id, std::nullopt);
}

// The session id is a plain positional word here, whereas `poll` takes it through the
// `--session-id` option.
TC(parse_cleanup_session_with_id) {
    const Commands command = parsed_command({"mirrel", "cleanup-session", "sess123"});
    const auto* cleanup_session = std::get_if<Commands::CleanupSession>(&command);
    if (cleanup_session == nullptr) {
        runner::fail("expected CleanupSession, got " + debug_repr(command));
    }

    const auto& [session_id] = *cleanup_session;
    check_eq(session_id, some("sess123"));
}

// No field is named, so the command is compared whole with a `GsdSetup` built without values, as
// in `parse_list`.
TC(parse_gsd_setup) {
    const Commands command = parsed_command({"mirrel", "gsd-setup"});
    RUNNER_CHECK(command == Commands{Commands::GsdSetup{}});
}

// The id of `reboot` is optional (see the next case).
TC(parse_reboot) {
    const Commands command = parsed_command({"mirrel", "reboot", "myid"});
    const auto* reboot = std::get_if<Commands::Reboot>(&command);
    if (reboot == nullptr) {
        runner::fail("expected Reboot, got " + debug_repr(command));
    }

    const auto& [id] = *reboot;
    check_eq(id, some("myid"));
}

// Leaving the id out gives an empty optional, not a refused parse, so code that receives a
// `Reboot` has to handle a missing id.
TC(parse_reboot_without_id) {
    const Commands command = parsed_command({"mirrel", "reboot"});
    const auto* reboot = std::get_if<Commands::Reboot>(&command);
    if (reboot == nullptr) {
        runner::fail("expected Reboot, got " + debug_repr(command));
    }

    const auto& [id] = *reboot;
    check_eq(id, std::nullopt);
}

// One word fills `id`; the second, optional word is absent and must come back as an empty
// optional.
TC(parse_stash) {
    const Commands command = parsed_command({"mirrel", "stash", "myid"});
    const auto* stash = std::get_if<Commands::Stash>(&command);
    if (stash == nullptr) {
        runner::fail("expected Stash, got " + debug_repr(command));
    }

    const auto& [id, has_psyche] = *stash;
    check_eq(id, "myid");
    check_eq(has_psyche, std::nullopt);
}

// The second word is kept as text. The expected value is the string "has_psyche" itself, not a
// true or false made from it, so `has_psyche` is not a flag despite its name.
TC(parse_stash_with_psyche) {
    const Commands command = parsed_command({"mirrel", "stash", "myid", "has_psyche"});
    const auto* stash = std::get_if<Commands::Stash>(&command);
    if (stash == nullptr) {
        runner::fail("expected Stash, got " + debug_repr(command));
    }

    const auto& [id, has_psyche] = *stash;
    check_eq(id, "myid");
    check_eq(has_psyche, some("has_psyche"));
}

// Another whole comparison, with no field named: any variant other than `SessionResume` fails it.
TC(parse_session_resume) {
    const Commands command = parsed_command({"mirrel", "session-resume"});
    RUNNER_CHECK(command == Commands{Commands::SessionResume{}});
}

// --- the live group ----------------------------------------------------------------------------
// Each case expects `Live` holding the named live command.

TC(parse_live_start) {
    // `live_command` looks through two layers: the outer command must hold `Live`, and the command
    // inside that must be `Start`. It gives null when either differs, so the printed command in
    // the message is what tells the two apart.
    const Commands command = parsed_command({"mirrel", "live", "start", "waffle"});
    const auto* start = live_command<LiveCommands::Start>(command);
    if (start == nullptr) {
        runner::fail("expected Live Start, got " + debug_repr(command));
    }

    const auto& [id, period] = *start;
    check_eq(id, "waffle");
    check_eq(period, std::nullopt);
}

// The text "600" must arrive as a number. `some(600)` picks the overload for `std::uint64_t`; a
// literal 0 in its place would not compile, because 0 converts equally well to a null `const
// char*`.
TC(parse_live_start_period) {
    const Commands command =
        parsed_command({"mirrel", "live", "start", "waffle", "--period", "600"});
    const auto* start = live_command<LiveCommands::Start>(command);
    if (start == nullptr) {
        runner::fail("expected Live Start, got " + debug_repr(command));
    }
    const auto& [id, period] = *start;
    check_eq(id, "waffle");
    check_eq(period, some(600));
}

// `LiveCommands::Stop` is a separate type from the `Commands::Stop` of the top level, although
// both have an optional id and a flag. The vector of `parse_stop_id` would give null here.
TC(parse_live_stop) {
    const Commands command = parsed_command({"mirrel", "live", "stop", "myid"});
    const auto* found = live_command<LiveCommands::Stop>(command);
    if (found == nullptr) {
        runner::fail("expected Live Stop, got " + debug_repr(command));
    }

    const auto& [id, all] = *found;
    check_eq(id, some("myid"));
    RUNNER_CHECK(!all);
}

// As in `parse_stop_all`, the flag alone is enough and the id stays empty.
TC(parse_live_stop_all) {
    const Commands command = parsed_command({"mirrel", "live", "stop", "--all"});
    const auto* found = live_command<LiveCommands::Stop>(command);
    if (found == nullptr) {
        runner::fail("expected Live Stop, got " + debug_repr(command));
    }

    const auto& [id, all] = *found;
    check_eq(id, std::nullopt);
    RUNNER_CHECK(all);
}

// Finding `List` inside `Live` is the whole check; no field is compared. The top-level `list` in
// `parse_list` is a different type, `Commands::List`.
TC(parse_live_list) {
    const Commands command = parsed_command({"mirrel", "live", "list"});
    const auto* found = live_command<LiveCommands::List>(command);
    if (found == nullptr) {
        runner::fail("expected Live List, got " + debug_repr(command));
    }
}

// `commune` reads its message from standard input; the id is optional.
TC(parse_live_commune) {
    const Commands command = parsed_command({"mirrel", "live", "commune", "selfid"});
    const auto* commune = live_command<LiveCommands::Commune>(command);
    if (commune == nullptr) {
        runner::fail("expected Live Commune, got " + debug_repr(command));
    }

    const auto& [self_id] = *commune;
    check_eq(self_id, some("selfid"));
}

// The vector ends at the subcommand, so the parse must succeed with an empty id.
TC(parse_live_commune_no_id) {
    const Commands command = parsed_command({"mirrel", "live", "commune"});
    const auto* commune = live_command<LiveCommands::Commune>(command);
    if (commune == nullptr) {
        runner::fail("expected Live Commune, got " + debug_repr(command));
    }

    const auto& [self_id] = *commune;
    check_eq(self_id, std::nullopt);
}

// The first word after the subcommand is the id and the other three form the message. They must
// stay separate strings in the order typed, not be joined into "extra work done".
TC(parse_live_amend_signoff) {
    const Commands command =
        parsed_command({"mirrel", "live", "amend-signoff", "tarn", "extra", "work", "done"});
    const auto* amend_signoff = live_command<LiveCommands::AmendSignoff>(command);
    if (amend_signoff == nullptr) {
        runner::fail("expected Live AmendSignoff, got " + debug_repr(command));
    }
    const auto& [self_id, message] = *amend_signoff;
    check_eq(self_id, "tarn");
    // `texts` builds a vector of strings, so a missing, extra or reordered word fails the check.
    check_eq(message, texts({"extra", "work", "done"}));
}

// The word "120" stands alone as a positional value and must be converted to the number 120.
TC(parse_live_pulse_wait) {
    const Commands command = parsed_command({"mirrel", "live", "pulse-wait", "120"});
    const auto* pulse_wait = live_command<LiveCommands::PulseWait>(command);
    if (pulse_wait == nullptr) {
        runner::fail("expected Live PulseWait, got " + debug_repr(command));
    }

    const auto& [seconds] = *pulse_wait;
    check_eq(seconds, 120u);
}

// The hyphenated word must be matched whole: `list-psyches` has to give `ListPsyches`, not the
// `List` that `list` gives in `parse_live_list`.
TC(parse_live_list_psyches) {
    const Commands command = parsed_command({"mirrel", "live", "list-psyches"});
    const auto* list_psyches = live_command<LiveCommands::ListPsyches>(command);
    if (list_psyches == nullptr) {
        runner::fail("expected Live ListPsyches, got " + debug_repr(command));
    }
}

// Every word after the first summary word belongs to the summary.
TC(parse_live_context_save) {
    // "selfid" is taken first as the id, which leaves "summary" and "text" as two entries of the
    // summary.
    const Commands command =
        parsed_command({"mirrel", "live", "context-save", "selfid", "summary", "text"});
    const auto* context_save = live_command<LiveCommands::ContextSave>(command);
    if (context_save == nullptr) {
        runner::fail("expected Live ContextSave, got " + debug_repr(command));
    }
    const auto& [self_id, summary] = *context_save;
    check_eq(self_id, "selfid");
    check_eq(summary, texts({"summary", "text"}));
}

// The id is compared as an optional, so the check covers both its presence and its text.
TC(parse_live_psyche_download) {
    const Commands command = parsed_command({"mirrel", "live", "psyche-download", "selfid"});
    const auto* psyche_download = live_command<LiveCommands::PsycheDownload>(command);
    if (psyche_download == nullptr) {
        runner::fail("expected Live PsycheDownload, got " + debug_repr(command));
    }

    const auto& [self_id] = *psyche_download;
    check_eq(self_id, some("selfid"));
}

// The same shape of vector as `parse_live_psyche_download`; only the subcommand differs, and it
// alone must decide which variant comes back.
TC(parse_live_clear_psyche) {
    const Commands command = parsed_command({"mirrel", "live", "clear-psyche", "selfid"});
    const auto* clear_psyche = live_command<LiveCommands::ClearPsyche>(command);
    if (clear_psyche == nullptr) {
        runner::fail("expected Live ClearPsyche, got " + debug_repr(command));
    }

    const auto& [self_id] = *clear_psyche;
    check_eq(self_id, some("selfid"));
}

// Without `--period` the field must be empty, so code that receives the command can tell "not
// given" from a number the user typed.
TC(parse_live_revive) {
    const Commands command = parsed_command({"mirrel", "live", "revive", "myid"});
    const auto* revive = live_command<LiveCommands::Revive>(command);
    if (revive == nullptr) {
        runner::fail("expected Live Revive, got " + debug_repr(command));
    }

    const auto& [id, period] = *revive;
    check_eq(id, "myid");
    check_eq(period, std::nullopt);
}

// The option follows the id and takes the next word, so "300" becomes the period as a number and
// "myid" stays the id.
TC(parse_live_revive_period) {
    const Commands command =
        parsed_command({"mirrel", "live", "revive", "myid", "--period", "300"});
    const auto* revive = live_command<LiveCommands::Revive>(command);
    if (revive == nullptr) {
        runner::fail("expected Live Revive, got " + debug_repr(command));
    }
    const auto& [id, period] = *revive;
    check_eq(id, "myid");
    check_eq(period, some(300));
}

// A word that names no subcommand is refused. Which error comes back is the parser's affair;
// the case only demands that the vector does not parse.
TC(reject_unknown_subcommand) {
    // Calls the parser directly, because `parsed_command` would fail the case on the very refusal
    // that is wanted here.
    const mirrel::ParseResult result = mirrel::parse_from_args({"mirrel", "foobar"});
    // Holding a `Cli` at all counts as a parse, even one whose `command` is empty, so that outcome
    // fails the case too.
    if (std::holds_alternative<mirrel::Cli>(result)) {
        runner::fail("unknown subcommand 'foobar' should fail to parse");
    }
}

}  // namespace

// In name order, as the runner lists them.
constexpr const runner::TestDescriptor* registry[] = {
    &parse_ask_alias_case,
    &parse_cleanup_session_case,
    &parse_cleanup_session_with_id_case,
    &parse_deliver_alias_case,
    &parse_doctor_case,
    &parse_doctor_fix_case,
    &parse_gsd_setup_case,
    &parse_list_case,
    &parse_live_amend_signoff_case,
    &parse_live_clear_psyche_case,
    &parse_live_commune_case,
    &parse_live_commune_no_id_case,
    &parse_live_context_save_case,
    &parse_live_list_case,
    &parse_live_list_psyches_case,
    &parse_live_psyche_download_case,
    &parse_live_pulse_wait_case,
    &parse_live_revive_case,
    &parse_live_revive_period_case,
    &parse_live_start_case,
    &parse_live_start_period_case,
    &parse_live_stop_case,
    &parse_live_stop_all_case,
    &parse_poll_all_flags_case,
    &parse_poll_minimal_case,
    &parse_poll_session_id_case,
    &parse_reboot_case,
    &parse_reboot_without_id_case,
    &parse_reply_deprecated_case,
    &parse_ring_case,
    &parse_ring_without_from_case,
    &parse_send_case,
    &parse_send_deferred_case,
    &parse_send_with_reply_to_case,
    &parse_send_without_from_case,
    &parse_session_resume_case,
    &parse_setup_case,
    &parse_setup_with_mode_case,
    &parse_stash_case,
    &parse_stash_with_psyche_case,
    &parse_stop_all_case,
    &parse_stop_id_case,
    &reject_unknown_subcommand_case,
};

// Compares each name with the one before it. The comparison is strict, so a case listed twice is
// rejected as well as one out of place. A name that is the beginning of another sorts first:
// "parse_live_stop" comes before "parse_live_stop_all". Only the listed entries are seen, so a new
// case needs its own line in `registry` as well as its `TC`.
constexpr bool in_name_order() {
    // Starts at 1 because entry 0 has no predecessor; a list of one entry would count as ordered.
    for (std::size_t i = 1; i < std::size(registry); ++i) {
        if (!(registry[i - 1]->name < registry[i]->name)) return false;
    }
    return true;
}
// The descriptors and the table are `constexpr`, so this runs while compiling. Placing
// `parse_stop_all_case` after `parse_stop_id_case`, for example, stops the build instead of
// showing up when the tests run.
static_assert(in_name_order(), "the registry must list the cases in name order");

}  // namespace cases

// Hands the runner the command line and the table. The cases have internal linkage and are reached
// through their descriptors. If the call returns, `main` ends with status 0, so any other status
// has to come from inside it.
int main(int argc, char** argv) {
    runner::test_main_static(argc, argv, cases::registry);
}
