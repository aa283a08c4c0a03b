#pragma once
// A file system that carries a request out and then answers EINTR, as a
// network or FUSE mount can when a signal lands while the server works: the
// change is made, the answer is lost. rename, remove, open, opendir,
// pwrite64, fsync and fdatasync are defined in this test program over the C library's
// (InterruptingFileSystem.cpp; SQLite's calls reach them too) and pass
// straight through unless the calling thread armed one.

#include <functional>

namespace filetest {

enum class Call { Rename, Remove, CreateExclusive, Sync, Open, OpenDir, Write };

// The next such call on this thread is made (or `instead` runs in its place:
// another process's change, say), then answers -1 with errno EINTR. An open
// with O_CREAT|O_EXCL counts as CreateExclusive; the descriptor it got is
// closed, as the interrupted call never returns it.
void interruptAfterActing(Call call, std::function<void()> instead = nullptr);

// The next such call on this thread (Open, OpenDir: of a path ending with `pathEnd`;
// Sync: fsync or fdatasync; Write: pwrite64) fails with `error` without
// being made: a failure that passes, as a network file system's can.
void failNext(Call call, int error, const char* pathEnd = "");

// Whether the armed call has not come yet.
bool interruptionPending();

} // namespace filetest
