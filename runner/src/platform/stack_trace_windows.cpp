#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include <windows.h>
// dbghelp.h needs the declarations of windows.h first.
#include <dbghelp.h>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

#include "platform/stack_trace.hpp"
#include "platform/wide_text.hpp"

namespace runner {
namespace {

// GCC and clang name C++ functions in the Itanium scheme; MSVC's names come out readable from
// the symbol handler itself.
std::string readable_name(const char* name) {
#if defined(__GNUC__)
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled) return demangled.get();
#endif
    return name;
}

std::string module_of(const void* address, std::uintptr_t& base) {
    HMODULE module = nullptr;
    base = 0;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module)) {
        return "?";
    }
    base = reinterpret_cast<std::uintptr_t>(module);
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return utf8_from_wide(std::wstring_view(path, length));
}

// The symbol handler serves one caller at a time and is set up once per process; it reads the
// symbols it can find for each module (a PDB, or what the executable itself carries).
class SymbolHandler {
  public:
    std::string name_of(const void* address) {
        std::lock_guard lock(mutex_);
        if (!ready_) {
            SymSetOptions(SymGetOptions() | SYMOPT_UNDNAME | SYMOPT_DEFERRED_LOADS);
            ready_ = SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
        }
        if (!ready_) return {};
        alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
        auto* symbol = reinterpret_cast<SYMBOL_INFO*>(storage);
        symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
        symbol->MaxNameLen = MAX_SYM_NAME;
        DWORD64 displacement = 0;
        if (!SymFromAddr(GetCurrentProcess(), reinterpret_cast<DWORD64>(address), &displacement,
                         symbol)) {
            return {};
        }
        return readable_name(symbol->Name);
    }

  private:
    std::mutex mutex_;
    bool ready_ = false;
};

}  // namespace

StackTrace StackTrace::capture() noexcept {
    StackTrace trace;
    // Frame 0 would be this function.
    trace.size = CaptureStackBackTrace(1, max_frames, trace.frames.data(), nullptr);
    return trace;
}

std::string format_stack_trace(const StackTrace& trace) {
    static SymbolHandler symbols;
    std::string text = "stack backtrace:\n";
    // From the first frame that is not the runner's; all of them when none is another's.
    int first = 0;
    while (first < trace.size &&
           is_runner_frame(symbols.name_of(trace.frames[static_cast<std::size_t>(first)])))
        ++first;
    if (first == trace.size) first = 0;
    for (int i = first; i < trace.size; ++i) {
        const void* address = trace.frames[static_cast<std::size_t>(i)];
        std::uintptr_t base = 0;
        const std::string module = module_of(address, base);
        char line[64];
        std::snprintf(line, sizeof line, "%4d: ", i - first);
        text += line;
        const std::string name = symbols.name_of(address);
        if (!name.empty()) text.append(name).append("\n             at ");
        const auto offset = reinterpret_cast<std::uintptr_t>(address) - base;
        std::snprintf(line, sizeof line, "+0x%llx", static_cast<unsigned long long>(offset));
        text.append(module).append(line).append("\n");
    }
    return text;
}

}  // namespace runner
