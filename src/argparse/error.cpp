#include "argparse/error.hpp"

namespace argparse {

std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::help_display: return "HelpDisplay";
        case ErrorKind::help_request: return "HelpRequest";
        case ErrorKind::version_request: return "VersionRequest";
        case ErrorKind::invalid_subcommand: return "InvalidSubcommand";
        case ErrorKind::unexpected_argument: return "UnexpectedArgument";
        case ErrorKind::value_error: return "ValueError";
        case ErrorKind::invalid_value: return "InvalidValue";
        case ErrorKind::invalid_text: return "InvalidText";
        case ErrorKind::missing_required_argument: return "MissingRequiredArgument";
        case ErrorKind::missing_subcommand: return "MissingSubcommand";
    }
    return "Unknown";
}

bool Error::is_help_or_version() const {
    return kind == ErrorKind::help_display || kind == ErrorKind::help_request ||
           kind == ErrorKind::version_request;
}

}  // namespace argparse
