/*
 * Sorts failures into kinds. A Fault is the precise cause, an ErrorKind the coarser class that a
 * report carries, and kind_name gives that class its text. Several faults share one kind, so the
 * way back from kind to fault is not possible; the exact wording has to be chosen from the fault.
 */
#include "mirrel/argparse/error.hpp"

namespace argparse {

std::string_view kind_name(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::help_display:
            return "HelpDisplay";
        case ErrorKind::help_request:
            return "HelpRequest";
        case ErrorKind::version_request:
            return "VersionRequest";
        case ErrorKind::invalid_subcommand:
            return "InvalidSubcommand";
        case ErrorKind::unexpected_argument:
            return "UnexpectedArgument";
        case ErrorKind::value_error:
            return "ValueError";
        case ErrorKind::invalid_value:
            return "InvalidValue";
        case ErrorKind::invalid_text:
            return "InvalidText";
        case ErrorKind::missing_required_argument:
            return "MissingRequiredArgument";
        case ErrorKind::missing_subcommand:
            return "MissingSubcommand";
    }
    // Reached only by a value that no case names; it also keeps the function from ending without a
    // result.
    return "Unknown";
}

ErrorKind kind_of(Fault fault) {
    switch (fault) {
        case Fault::help_display:
            return ErrorKind::help_display;
        case Fault::unknown_subcommand:
            return ErrorKind::invalid_subcommand;
        case Fault::unknown_argument:
        case Fault::repeated_argument:
        case Fault::unexpected_value:
            return ErrorKind::unexpected_argument;
        case Fault::missing_value:
            return ErrorKind::invalid_value;
        case Fault::invalid_number:
        case Fault::invalid_choice:
        // Running out of memory is reported under the same kind as a value that could not be
        // converted.
        case Fault::out_of_memory:
            return ErrorKind::value_error;
        case Fault::invalid_text:
            return ErrorKind::invalid_text;
        case Fault::missing_arguments:
            return ErrorKind::missing_required_argument;
        case Fault::missing_subcommand:
            return ErrorKind::missing_subcommand;
    }
    return ErrorKind::unexpected_argument;
}

// Marks the reports whose message is the complete output. render prints these unchanged, without
// "error: ", tips or usage. help_display belongs here although it arises as a Fault.
bool ErrorReport::is_help_or_version() const {
    return kind == ErrorKind::help_display || kind == ErrorKind::help_request ||
           kind == ErrorKind::version_request;
}

}  // namespace argparse
