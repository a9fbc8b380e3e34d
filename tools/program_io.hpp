#pragma once

#include <string>
#include <vector>

// What differs between systems at the edges of a program: how its words arrive and how its
// output leaves. One file per platform.

// The words of the command line after the program name, as UTF-8. On Windows they are read from
// the UTF-16 command line; a word that is not valid UTF-16 stays recognisably invalid UTF-8.
std::vector<std::string> program_arguments(int argc, char** argv);

// Output goes out as written ("\n" ends a line on every system), and a closed pipe is a failed
// write rather than the end of the program.
void prepare_standard_streams();
