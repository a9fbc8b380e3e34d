// Tries the grammar by hand: `mirrel-parse WORD...` parses ["mirrel", WORD...] and shows what the
// tool would receive.
//
// With MIRREL_COMPLETE set to a shell's name it completes instead: alone it prints the shell's
// adaptor script (`source <(MIRREL_COMPLETE=bash mirrel-parse)`), and with words it answers what
// may be typed at the last one.
//
// With MIRREL_MANPAGE set (to anything but nothing) and no word, it prints the grammar's manual
// page in roff (`MIRREL_MANPAGE=1 mirrel-parse > mirrel.1`); the build makes the installed page
// and completion files this way, from the same declarations the program parses with.
//
// Exit status: 0 when the words give a command, help or the version and all of it was written;
// 2 when the words are refused (the error on standard error); 1 when the output could not be
// written, with one line saying why on standard error.

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "mirrel/argparse/complete_protocol.hpp"
#include "mirrel/argparse/manual_page.hpp"
#include "mirrel/cli/cli.hpp"
#include "program_edges/command_line.hpp"
#include "program_edges/standard_streams.hpp"

namespace {

constexpr int refused_status = 2;
constexpr int write_failed_status = 1;

// The command the shells complete, and the variable that asks this program for completion.
constexpr std::string_view completed_program = "mirrel-parse";
constexpr const char* completion_variable = "MIRREL_COMPLETE";
// The variable that asks this program for the grammar's manual page.
constexpr const char* manual_page_variable = "MIRREL_MANPAGE";

bool set_and_not_empty(const char* value) {
    return value != nullptr && *value != '\0';
}

// Writes all of `text` and flushes it; on failure, the reason.
const char* write_all(std::FILE* stream, std::string_view text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    if (written && std::fflush(stream) == 0) return nullptr;
    return errno != 0 ? std::strerror(errno) : "unknown error";
}

int write_output(std::string_view text) {
    if (const char* reason = write_all(stdout, text)) {
        std::fprintf(stderr, "error: cannot write to standard output: %s\n", reason);
        return write_failed_status;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    program_edges::prepare_standard_streams();
    // The words are viewed where they stand; the parse copies only what the record keeps. The
    // program's own name gives way to the tool's.
    const std::vector<std::string> words = program_edges::command_line_words(argc, argv);
    std::vector<std::string_view> args{"mirrel"};
    args.reserve(words.size());
    for (std::size_t i = 1; i < words.size(); ++i) args.emplace_back(words[i]);

    // Completion first: a shell's adaptor must be answered whatever else the environment holds.
    const char* shell = std::getenv(completion_variable);
    if (set_and_not_empty(shell)) {
        const mirrel::CliCommand grammar = mirrel::build_cli_command();
        const argparse::CompletionReply reply = argparse::completion_reply(
            grammar.root(), completion_variable, shell, completed_program, args);
        if (reply.ok) return write_output(reply.text);
        write_all(stderr, "error: " + reply.text);
        return refused_status;
    }

    if (set_and_not_empty(std::getenv(manual_page_variable))) {
        if (args.size() > 1) {
            write_all(stderr, std::string("error: ") + manual_page_variable +
                                  " is set, which prints the manual page and takes no word\n");
            return refused_status;
        }
        const mirrel::CliCommand grammar = mirrel::build_cli_command();
        return write_output(argparse::manual_page(grammar.root()));
    }

    const mirrel::ParseResult result =
        mirrel::parse_from_args(std::span<const std::string_view>(args));
    if (const auto* cli = std::get_if<mirrel::Cli>(&result)) {
        return write_output((cli->command ? mirrel::debug_repr(*cli->command) : "None") + "\n");
    }
    const auto& error = std::get<mirrel::CommandParseError>(result);
    const bool request = error.kind == argparse::ErrorKind::help_request ||
                         error.kind == argparse::ErrorKind::version_request;
    if (request) return write_output(mirrel::render(error));
    // Nothing sensible is left to do when standard error itself cannot be written.
    write_all(stderr, mirrel::render(error));
    return refused_status;
}
