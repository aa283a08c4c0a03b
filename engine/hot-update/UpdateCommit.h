#pragma once
// Installs a verified update into the storage folder so that a crash or a
// failed step at any point leaves either the old version or the new one
// whole at the next start, never a mixture.
//
// Folders (each path ends with '/'): storage (the installed version and its
// "project.manifest"), temp (the new files at their asset paths) and state,
// whose "commit/" holds "moves" (the files to install, NUL-separated),
// "backup/" (what they replace, and the old version's files the new one
// drops) and "project.manifest" (the new manifest): the commit record,
// written after every file was verified and before anything is moved.
//
// Order: the record; per file, what stands at its place (a file, a link, or
// a folder that becomes a file, whole) into the backup, then the new file
// into place; the dropped files into the backup; the manifest by one rename;
// then the temporary and state folders go. Every path is walked without
// following links (NoFollow.h). A step that fails undoes the commit from the
// backup at once. At the next start a record means a commit was interrupted:
// it is finished, or undone when a step fails again.
// Threads: the manager's thread (the engine thread).

#include <functional>
#include <string>
#include <vector>

namespace engine::extension {

class Manifest;

class UpdateCommit {
public:
    enum class Outcome { NONE, FINISHED, UNDONE, FAILED };

    UpdateCommit(std::string storage, std::string temp, std::string state);

    // Writes the record and installs the temporary folder's files. False when
    // the new version is not installed (the old one is whole again and the
    // temporary folder holds the new files, unless undoing failed too: then
    // the record stays for the next start).
    bool run(const Manifest* oldManifest, const Manifest* newManifest);

    // At start: finishes or undoes a commit that was interrupted, and
    // removes what a finished one left.
    Outcome recover();

    // Test hook: called after each rename of a commit with the count so far;
    // false fails the commit there.
    static void setStepHook(std::function<bool(int step)> hook);

private:
    bool forward(const Manifest* oldManifest, const Manifest* newManifest, const std::vector<std::string>& moves);
    bool undo(const std::vector<std::string>& moves);
    bool backupEntry(int parentFd, const std::string& name, const std::string& relative);
    bool step();
    void finish();
    bool listTemp(const Manifest* newManifest, std::vector<std::string>* files) const;
    // False when the list is there but could not be read (none is empty).
    bool readMoves(std::vector<std::string>* moves) const;

    std::string _storage;
    std::string _temp;
    std::string _state;
    std::string _commit;
    int _backupFd = -1;
    int _steps = 0;
};

} // namespace engine::extension
