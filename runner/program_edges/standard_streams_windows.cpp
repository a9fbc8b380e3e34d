#include "program_edges/standard_streams.hpp"

#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace program_edges {

// Reports are the same bytes as on other systems: "\n" ends a line, in a console too.
void prepare_standard_streams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

}  // namespace program_edges
