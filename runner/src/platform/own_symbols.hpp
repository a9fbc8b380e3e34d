#pragma once

#include <optional>
#include <string>

namespace runner {

// The mangled name of the function of the running program's own file that holds `address`, read
// from the file's symbol table (the full one when the file keeps it, else the dynamic one). This
// names the frames of a statically linked program and the functions a dynamic one does not
// export, which the C library cannot. Nothing for an address outside the program's own code or
// a file without symbols.
std::optional<std::string> own_function_at(const void* address);

}  // namespace runner
