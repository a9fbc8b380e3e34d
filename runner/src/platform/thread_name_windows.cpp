#include <windows.h>

#include "platform/thread_name.hpp"
#include "platform/wide_text.hpp"

namespace runner {

void name_this_thread(std::string_view name) {
    // SetThreadDescription exists from Windows 10 1607 on; looked up so older systems still run.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (set_description == nullptr) return;
    set_description(GetCurrentThread(), wide_from_utf8(name).c_str());
}

}  // namespace runner
