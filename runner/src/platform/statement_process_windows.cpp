// The statement's process on Windows: CreateProcessW of the program's own file, in a job of its
// own, its standard error and report channel read through overlapped pipes until it has ended. The
// process claims its channel as a test's child does, so it ends as one does: an abort with the
// status the runner reads as SIGABRT, an exception nothing handled with that exception's code.

#include <windows.h>

#include <optional>
#include <string_view>

#include "platform/child_launch_windows.hpp"
#include "platform/quoted_command_line.hpp"
#include "platform/statement_process.hpp"

namespace runner {
namespace {

using child_launch::Handle;

std::string failure(std::string_view what, DWORD error) {
    return std::string(what) + ": " + child_launch::system_message(error);
}

// The null device, for a standard handle the process inherits.
Handle inheritable_null_device(DWORD access) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return Handle(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

Expected<StatementRun, std::string> run_statement_process(
    const std::vector<std::string>& args,
    const std::vector<std::pair<std::string, std::string>>& variables,
    const std::string& report_channel_variable) {
    const std::wstring program = child_launch::own_executable();
    if (program.empty())
        return unexpected(failure("cannot find the running program", GetLastError()));
    std::optional<child_launch::Pipe> error_output = child_launch::make_pipe();
    std::optional<child_launch::Pipe> report = child_launch::make_pipe();
    if (!error_output || !report)
        return unexpected(failure("cannot create a pipe", GetLastError()));
    Handle input = inheritable_null_device(GENERIC_READ);
    Handle output = inheritable_null_device(GENERIC_WRITE);
    if (!input || !output) return unexpected(failure("cannot open NUL", GetLastError()));

    child_launch::ChildHandles handles;
    handles.input = input.get();
    handles.output = output.get();
    handles.error = error_output->write.get();
    handles.inherited = {report->write.get(), handles.input, handles.output, handles.error};
    std::vector<std::pair<std::string, std::string>> all = variables;
    all.emplace_back(report_channel_variable, child_launch::channel_text(report->write.get()));
    Expected<child_launch::StartedChild, DWORD> started = child_launch::start_child(
        program, quoted_command_line(args), child_launch::environment_block(all), handles);
    if (!started)
        return unexpected(failure("cannot start the statement's process", started.reason()));
    // The process holds the write ends now; the pipes end when it (and what it started) let go.
    error_output->write.reset();
    report->write.reset();

    StatementRun run;
    {
        child_launch::PipeReader error_reader(
            std::move(error_output->read),
            [&run](std::string_view piece) { run.error_output.append(piece); });
        child_launch::PipeReader report_reader(
            std::move(report->read), [&run](std::string_view piece) { run.report.append(piece); });
        child_launch::read_until_ended(started->process.get(), &error_reader, &report_reader);
    }
    // What the statement started ends with it.
    if (started->job) TerminateJobObject(started->job.get(), 1);
    DWORD status = 0;
    GetExitCodeProcess(started->process.get(), &status);
    run.end = child_launch::end_from_status(status);
    return run;
}

}  // namespace runner
