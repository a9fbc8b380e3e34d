#pragma once

// The Windows half of child_process.hpp: CreateProcessW with the given environment on top of the
// few variables any Windows program needs, standard output and error into temporary files.

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace child_process {

struct Result {
    int exit_status = -1;  // the exit code; an unhandled exception's code for a crash
    std::string out;
    std::string err;
};

struct Spawn {
    std::vector<std::string> args;  // the program first
    std::vector<std::string> env;   // NAME=value, on top of the system's own variables
    std::string stdout_path;        // where standard output goes when not read back
};

inline std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(std::filesystem::path(wide(path)), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A new empty file of our own; the caller removes it.
inline std::string temp_path() {
    wchar_t directory[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, directory) == 0 ||
        GetTempFileNameW(directory, L"rte", 0, path) == 0) {
        throw std::runtime_error("cannot make a temporary file");
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, -1, narrow.data(), length, nullptr, nullptr);
    narrow.pop_back();  // the terminating zero
    return narrow;
}

inline HANDLE inheritable_file(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = CreateFileW(wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
    return file;
}

// Quoted so that the program's C runtime splits the line back into these words.
inline std::wstring command_line(const std::vector<std::string>& args) {
    std::wstring line;
    for (const std::string& arg : args) {
        const std::wstring word = wide(arg);
        if (!line.empty()) line += L' ';
        line += L'"';
        std::size_t backslashes = 0;
        for (wchar_t c : word) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            if (c == L'"') backslashes = backslashes * 2 + 1;
            line.append(backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(backslashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

inline Result run(const Spawn& spawn) {
    const std::string out_path = spawn.stdout_path.empty() ? temp_path() : spawn.stdout_path;
    const std::string err_path = temp_path();

    // What programs need to start at all (and cmd.exe to be found), then the test's own.
    std::wstring environment;
    for (const wchar_t* name : {L"SystemRoot", L"windir", L"PATH", L"ComSpec", L"TEMP", L"TMP"}) {
        wchar_t value[32768];
        const DWORD length = GetEnvironmentVariableW(name, value, 32768);
        if (length > 0 && length < 32768)
            environment.append(name).append(L"=").append(value) += L'\0';
    }
    for (const std::string& variable : spawn.env) environment.append(wide(variable)) += L'\0';
    environment += L'\0';

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable_file("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = inheritable_file(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = inheritable_file(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    std::wstring line = command_line(spawn.args);
    PROCESS_INFORMATION started{};
    const BOOL ok =
        CreateProcessW(wide(spawn.args.front()).c_str(), line.data(), nullptr, nullptr, TRUE,
                       CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &started);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        CloseHandle(handle);
    if (!ok) throw std::runtime_error("cannot start " + spawn.args.front());
    WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(started.hProcess, &status);
    CloseHandle(started.hProcess);
    CloseHandle(started.hThread);

    Result result;
    result.exit_status = static_cast<int>(status);
    if (spawn.stdout_path.empty()) {
        result.out = read_file(out_path);
        DeleteFileW(wide(out_path).c_str());
    }
    result.err = read_file(err_path);
    DeleteFileW(wide(err_path).c_str());
    return result;
}

}  // namespace child_process
