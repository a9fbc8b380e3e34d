#pragma once

// For fixtures whose tests run forked from the runner's template: finding that template among
// the test process's siblings (the runner's other children).

#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace template_process {

// The template this process was forked from: the oldest sibling under the template's name, since
// a test's process forked a moment ago may still carry it; 0 when there is none.
inline pid_t the_template() {
    pid_t oldest = 0;
    unsigned long long oldest_start = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid_text = entry.path().filename().string();
        if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "PID (COMM) STATE PPID ...": the command name ends at the last ')'; the start time is
        // the 20th field after it.
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        if (line.substr(open + 1, close - open - 1) != "test-template") continue;
        std::istringstream fields(line.substr(close + 1));
        char state = 0;
        long parent = 0;
        fields >> state >> parent;
        std::string skipped;
        for (int field = 0; field < 17 && fields; ++field) fields >> skipped;
        unsigned long long started = 0;
        if (!(fields >> started) || parent != ::getppid()) continue;
        if (oldest == 0 || started < oldest_start) {
            oldest = static_cast<pid_t>(std::stol(pid_text));
            oldest_start = started;
        }
    }
    return oldest;
}

}  // namespace template_process
