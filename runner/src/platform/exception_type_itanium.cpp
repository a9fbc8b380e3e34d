// GCC and clang (on Linux and with MinGW-w64) share the Itanium C++ ABI, whose runtime names the
// type of any exception in flight.

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include <cxxabi.h>

#include "platform/exception_type.hpp"

namespace runner {

std::string type_name(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? demangled.get() : type.name();
}

std::string current_exception_type_name() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) return "unknown type";
    return type_name(*type);
}

}  // namespace runner
