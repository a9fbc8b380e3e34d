// The pieces of starting the running program again on Windows: pipes read with overlapped I/O,
// the environment block, and CreateProcessW with an explicit list of inherited handles, in a job
// of the child's own.

#include "platform/child_launch_windows.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cwchar>

#include "platform/signal_names.hpp"
#include "platform/wide_text.hpp"

namespace runner::child_launch {
namespace {

// A failed start that names the program, its rights or its format fails the same way again; any
// other failure may be the system's passing want.
bool worth_another_start(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        case ERROR_INVALID_PARAMETER:
        case ERROR_FILENAME_EXCED_RANGE:
            return false;
        default:
            return true;
    }
}
constexpr int start_retries = 3;
constexpr DWORD start_retry_pause_ms = 20;

// A job that ends every process in it once the last handle to it closes: the runner's, when it
// ends in any way. Each child has one of its own, so that ending a child that ran out of time ends
// what it started too.
HANDLE job_ending_with_runner() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring_view name_of(std::wstring_view entry) {
    // Entries such as "=C:=C:\dir" name the current directory of a drive: the name starts after
    // the first character.
    return entry.substr(0, entry.find(L'=', 1));
}

}  // namespace

std::string system_message(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message(text != nullptr ? text : L"", length);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.')) {
        message.pop_back();
    }
    if (message.empty()) return "system error " + std::to_string(error);
    return utf8_from_wide(message);
}

std::optional<Pipe> make_pipe() {
    static std::atomic<unsigned long> counter{0};
    const std::wstring name = L"\\\\.\\pipe\\mirrel-test-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(counter++);
    Pipe pipe;
    pipe.read = Handle(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 1 << 16,
        0, nullptr));
    if (!pipe.read) return std::nullopt;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    pipe.write = Handle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!pipe.write) return std::nullopt;
    return pipe;
}

std::wstring own_executable() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// "NAME=value" entries, each ended by a zero, sorted by name ignoring case, and one more zero at
// the end.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& on_top) {
    std::vector<std::wstring> set;
    for (const auto& [name, value] : on_top)
        set.push_back(wide_word(name) + L"=" + wide_word(value));

    std::vector<std::wstring> entries;
    if (wchar_t* own = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = own; *entry != L'\0'; entry += wcslen(entry) + 1) {
            const std::wstring_view name = name_of(entry);
            const bool overridden = std::any_of(set.begin(), set.end(), [&](const auto& variable) {
                return same_name(name_of(variable), name);
            });
            if (!overridden) entries.emplace_back(entry);
        }
        FreeEnvironmentStringsW(own);
    }
    entries.insert(entries.end(), set.begin(), set.end());
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const std::wstring_view x = name_of(a), y = name_of(b);
        return CompareStringOrdinal(x.data(), static_cast<int>(x.size()), y.data(),
                                    static_cast<int>(y.size()), TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) block.append(entry).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// Handles are written in the variable as the decimal number of their value.
std::string channel_text(HANDLE report_write_end) {
    return std::to_string(reinterpret_cast<std::uintptr_t>(report_write_end));
}

HANDLE channel_handle(std::string_view channel) {
    std::uintptr_t value = 0;
    const auto parsed = std::from_chars(channel.data(), channel.data() + channel.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != channel.data() + channel.size() || value == 0)
        return nullptr;
    return reinterpret_cast<HANDLE>(value);
}

ChildEnd end_from_status(DWORD status) {
    if (status == aborted_child_status) return {ChildEnd::How::signalled, SIGABRT};
    // The system's statuses of error severity, and the few others known, are the codes of
    // exceptions nothing handled; exit(-1) and the like are not.
    if ((status & 0xF0000000u) == 0xC0000000u || !exception_name(status).empty())
        return {ChildEnd::How::crashed, static_cast<long long>(status)};
    return {ChildEnd::How::exited, static_cast<long long>(status)};
}

Expected<StartedChild, DWORD> start_child(const std::wstring& program, std::wstring command_line,
                                          std::wstring environment, const ChildHandles& handles) {
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles.input;
    startup.StartupInfo.hStdOutput = handles.output;
    startup.StartupInfo.hStdError = handles.error;

    // A handle listed twice makes the list invalid.
    std::vector<HANDLE> inherited;
    for (HANDLE handle : handles.inherited) {
        if (handle != nullptr &&
            std::find(inherited.begin(), inherited.end(), handle) == inherited.end())
            inherited.push_back(handle);
    }
    SIZE_T attributes_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &attributes_size);
    std::vector<unsigned char> attributes_memory(attributes_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_memory.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &attributes_size))
        return unexpected(GetLastError());
    const bool listed = UpdateProcThreadAttribute(
        attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
        inherited.size() * sizeof(HANDLE), nullptr, nullptr);
    startup.lpAttributeList = attributes;

    PROCESS_INFORMATION started{};
    // Suspended until it is in the job, so that nothing it starts escapes the job. A start can
    // fail for a moment on a loaded system (seen as ERROR_INTERNAL_ERROR); the child has run
    // nothing then, so a few more tries cost nothing but the wait.
    BOOL ok = FALSE;
    for (int attempt = 0; listed && !ok; ++attempt) {
        ok = CreateProcessW(
            program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
            CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
            environment.data(), nullptr, &startup.StartupInfo, &started);
        if (ok || attempt == start_retries || !worth_another_start(GetLastError())) break;
        Sleep(start_retry_pause_ms << attempt);
    }
    // The reason is read before anything else can set the last error.
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    DeleteProcThreadAttributeList(attributes);
    if (!ok) return unexpected(error);
    StartedChild child;
    child.process = Handle(started.hProcess);
    child.job = Handle(job_ending_with_runner());
    if (child.job && !AssignProcessToJobObject(child.job.get(), started.hProcess))
        child.job.reset();
    ResumeThread(started.hThread);
    CloseHandle(started.hThread);
    return child;
}

PipeReader::PipeReader(Handle pipe, std::function<void(std::string_view)> into)
    : pipe_(std::move(pipe)),
      event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      into_(std::move(into)) {
    if (!pipe_ || !event_) {
        open_ = false;
        return;
    }
    begin_read();
}

PipeReader::~PipeReader() {
    stop();
}

void PipeReader::on_event() {
    finish_read(true);
}

void PipeReader::drain() {
    while (open_) {
        if (!finish_read(false)) {
            DWORD available = 0;
            if (PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr) &&
                available > 0) {
                WaitForSingleObject(event_.get(), INFINITE);
                continue;
            }
            stop();
        }
    }
}

void PipeReader::begin_read() {
    while (open_) {
        ResetEvent(event_.get());
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event_.get();
        if (ReadFile(pipe_.get(), buffer_, sizeof buffer_, nullptr, &overlapped_) ||
            GetLastError() == ERROR_IO_PENDING) {
            pending_ = true;
            return;
        }
        open_ = false;  // the end of the pipe, or an error that ends it as well
    }
}

// False when the pending read has not completed yet (and `wait` is false).
bool PipeReader::finish_read(bool wait) {
    if (!pending_) return true;
    DWORD got = 0;
    if (!GetOverlappedResult(pipe_.get(), &overlapped_, &got, wait ? TRUE : FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE) return false;
        pending_ = false;
        open_ = false;
        return true;
    }
    pending_ = false;
    into_(std::string_view(buffer_, got));
    begin_read();
    return true;
}

void PipeReader::stop() {
    if (pending_) {
        CancelIoEx(pipe_.get(), &overlapped_);
        DWORD got = 0;
        if (GetOverlappedResult(pipe_.get(), &overlapped_, &got, TRUE))
            into_(std::string_view(buffer_, got));
        pending_ = false;
    }
    open_ = false;
}

void read_until_ended(HANDLE process, PipeReader* first, PipeReader* second) {
    for (;;) {
        HANDLE waited[3] = {process};
        PipeReader* readers[3] = {nullptr};
        DWORD count = 1;
        for (PipeReader* reader : {first, second}) {
            if (reader == nullptr || !reader->open()) continue;
            readers[count] = reader;
            waited[count++] = reader->event();
        }
        const DWORD which = WaitForMultipleObjects(count, waited, FALSE, INFINITE);
        if (which > WAIT_OBJECT_0 && which < WAIT_OBJECT_0 + count) {
            readers[which - WAIT_OBJECT_0]->on_event();
            continue;
        }
        // The child has ended (or the wait failed, and then its end is waited for alone).
        if (which != WAIT_OBJECT_0) WaitForSingleObject(process, INFINITE);
        break;
    }
    for (PipeReader* reader : {first, second}) {
        if (reader != nullptr) reader->drain();
    }
}

}  // namespace runner::child_launch
