#pragma once
// Whole-file replacement that never leaves a half-written file behind. Any
// thread; two writers of the same path race only on which rename lands last.

#include <cstddef>
#include <string>

namespace engine::AtomicFile {

// Writes the bytes to a new file beside the path, syncs and closes it, then
// renames it over the path. On any failure the temporary file is removed, the
// old file (if any) is left as it was, one line is logged and the answer is
// false. The new file gets the usual 0666 less the umask, not the old mode.
bool write(const std::string& path, const void* bytes, size_t size);

} // namespace engine::AtomicFile
