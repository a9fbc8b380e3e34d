#pragma once

#include <string>
#include <vector>

namespace program_edges {

// The words of the process's command line, program name first, as UTF-8: the arguments of main
// where the system hands them over as bytes, the system's own UTF-16 command line where it
// does not (a word that is not valid UTF-16 stays recognisably invalid UTF-8).
std::vector<std::string> command_line_words(int argc, char** argv);

}  // namespace program_edges
