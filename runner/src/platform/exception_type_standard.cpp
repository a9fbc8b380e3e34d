// Standard C++ cannot name the type of an arbitrary exception in flight; exceptions derived from
// std::exception are named, anything else is reported as of unknown type.

#include <exception>
#include <typeinfo>

#include "platform/exception_type.hpp"

namespace runner {

std::string type_name(const std::type_info& type) {
    return type.name();
}

std::string current_exception_type_name() {
    try {
        throw;
    } catch (const std::exception& error) {
        return typeid(error).name();
    } catch (...) {
        return "unknown type";
    }
}

}  // namespace runner
