#pragma once

namespace runner {

// The operating system's id of the calling thread, as failure reports show it.
long current_os_thread_id();

// The operating system's id of the calling process.
long current_process_id();

}  // namespace runner
