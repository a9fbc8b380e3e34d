#pragma once

#include <string>

namespace runner {

// The readable type name of the exception being handled, for the failure a stray exception
// causes; "unknown type" where the compiler's runtime cannot tell.
std::string current_exception_type_name();

}  // namespace runner
