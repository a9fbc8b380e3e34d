#pragma once

namespace program_edges {

// Readies standard output and standard error for a program's reports: a closed pipe must surface
// as a failed write, and bytes go out as written, with no line-end translation. Shared by the
// runner and the mirrel-parse tool.
void prepare_standard_streams();

}  // namespace program_edges
