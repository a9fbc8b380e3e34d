// Tries the grammar by hand: `mirrel-parse WORD...` parses ["mirrel", WORD...] and shows what the
// tool would receive.

#include <iostream>
#include <string>
#include <vector>

#include "mirrel/cli.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args{"mirrel"};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

    const mirrel::ParseResult result = mirrel::parse_from_args(args);
    if (const auto* cli = std::get_if<mirrel::Cli>(&result)) {
        std::cout << (cli->command ? mirrel::debug_repr(*cli->command) : "None") << '\n';
        return std::cout.flush() ? 0 : 1;
    }
    const auto& error = std::get<mirrel::CommandParseError>(result);
    const bool request = error.kind == argparse::ErrorKind::help_request ||
                         error.kind == argparse::ErrorKind::version_request;
    (request ? std::cout : std::cerr) << mirrel::render(error);
    return request ? 0 : 2;
}
