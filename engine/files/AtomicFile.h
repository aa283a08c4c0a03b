#pragma once
// Whole-file replacement that never leaves a half-written file behind. Any
// thread; two writers of the same path race only on which rename lands last.

#include <cstddef>
#include <string>

namespace engine::AtomicFile {

// Writes the bytes to a new file beside the path, syncs and closes it, then
// renames it over the path. On any failure the temporary file is removed, the
// old file (if any) is left as it was, one line is logged and the answer is
// false. The new file gets `mode` less the umask (not the old file's mode):
// 0666 by default, 0600 for a file only its owner may read.
//
// The first write into a folder in a process clears that folder's
// temporaries left by writes a kill or a crash interrupted (as
// clearStaleTemporaries does).
bool write(const std::string& path, const void* bytes, size_t size, unsigned mode = 0666);

// Removes the folder's temporaries of writes whose process has ended (its
// files named "<name>.tmp-<pid>-<n>" whose process id names no running
// process); answers how many. What a start calls on its stores' folder.
int clearStaleTemporaries(const std::string& folder);

} // namespace engine::AtomicFile
