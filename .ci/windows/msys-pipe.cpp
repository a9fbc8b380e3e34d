// Starts a program with its standard output on a named pipe called as an MSYS2 or Cygwin
// terminal's pipes are ("msys-...-pty0-to-master"), and copies what it writes to our standard
// output: how a program sees a mintty window, without one.
//   msys-pipe.exe PROGRAM [ARGS...]   (the command line after PROGRAM is passed on as written)
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

int main() {
    const wchar_t* line = GetCommandLineW();
    // Skip our own name (quoted or not) to keep the rest of the command line as given.
    bool quoted = false;
    for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
        if (*line == L'"') quoted = !quoted;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    std::wstring command(line);

    const wchar_t* name = L"\\\\.\\pipe\\msys-1888ae32e00d56aa-pty0-to-master";
    HANDLE server = CreateNamedPipeW(name, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                     4096, 0, nullptr);
    if (server == INVALID_HANDLE_VALUE) return 120;
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE client = CreateFileW(name, GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (client == INVALID_HANDLE_VALUE) return 121;

    STARTUPINFOW start{};
    start.cb = sizeof(start);
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = client;
    start.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &start, &process)) {
        return 122;
    }
    CloseHandle(client);

    _setmode(_fileno(stdout), _O_BINARY);
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(server, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
        std::fwrite(buffer, 1, got, stdout);
    }
    std::fflush(stdout);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
