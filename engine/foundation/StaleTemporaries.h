#pragma once
// Temporary files of writes a kill or a crash interrupted: each writer names
// its temporaries after its process, so a later start knows which ones no
// running process will finish. Any thread.

#include <functional>
#include <string>
#include <sys/types.h>

namespace engine {

// Whether `pid` names no running process (nor this one).
bool processHasEnded(pid_t pid);

// Removes the regular files directly in `folder` whose name `ownerOf` reads
// a process id from (0: not a temporary) when that process has ended; one
// log line when any went. Answers how many were removed.
int removeTemporariesOfEndedProcesses(const std::string& folder, const std::function<pid_t(const char* name)>& ownerOf);

} // namespace engine
