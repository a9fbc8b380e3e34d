#pragma once

#include <string>
#include <typeinfo>

namespace runner {

// The readable type name of the exception being handled, for the failure a stray exception
// causes; "unknown type" where the compiler's runtime cannot tell.
std::string current_exception_type_name();

// The readable name of a type (demangled where the runtime can).
std::string type_name(const std::type_info& type);

}  // namespace runner
