#include "engine/hot-update/UpdateCommit.h"

#include "engine/files/AtomicFile.h"
#include "engine/foundation/Log.h"
#include "engine/foundation/LogText.h"
#include "engine/foundation/RetryInterrupted.h"
#include "engine/hot-update/Manifest.h"
#include "engine/hot-update/NoFollow.h"
#include "platform/foundation/ReadFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <unordered_set>

namespace engine::extension {

namespace fs = std::filesystem;
using nofollow::Folder;
using nofollow::Kind;

namespace {

const char* kRecord = "project.manifest";
const char* kMoves = "moves";
const char* kBackup = "backup";

std::function<bool(int)>& stepHook() {
    static std::function<bool(int)> hook;
    return hook;
}

// After a walk (openFolder without making) that failed: whether it found no
// folder there (missing, or a file or link in its place) rather than failing
// to look.
bool walkFoundNothing() { return errno == ENOENT || errno == ENOTDIR || errno == ELOOP; }

// Removes the folder at path (no link in it followed).
void removePath(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t cut = p.find_last_of('/');
    if (cut == std::string::npos) return;
    Folder parent = nofollow::openRoot(p.substr(0, cut + 1), false);
    if (parent.valid()) nofollow::removeAt(parent.fd(), p.substr(cut + 1));
}

// False when the folder could not be listed whole: no list, not an empty one.
bool namesIn(int dirFd, std::vector<std::string>* names) {
    int fd = ::dup(dirFd);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::rewinddir(dir);
    for (;;) {
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) break;
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names->emplace_back(entry->d_name);
    }
    const bool whole = errno == 0;
    ::closedir(dir);
    return whole;
}

// A copy of a file between folders (where a second link cannot be made).
bool copyAt(int fromFd, int toFd, const char* name) {
    int in = ::openat(fromFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::openat(toFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool ok = out >= 0;
    char buffer[65536];
    for (ssize_t n; ok && (n = ::read(in, buffer, sizeof buffer)) != 0;) {
        ok = n > 0 && ::write(out, buffer, size_t(n)) == n;
    }
    ::close(in);
    if (out >= 0) ok = ::close(out) == 0 && ok;
    return ok;
}

Folder openChild(int dirFd, const std::string& name) {
    return Folder(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Puts the backed-up tree back over the storage folder. Anything standing
// where an old entry goes was made by the commit (its files went back to the
// temporary folder first).
bool restore(int from, int to, const std::string& prefix) {
    std::vector<std::string> names;
    if (!namesIn(from, &names)) {
        log("AssetsManager: cannot list %s to restore it", clipForLog(prefix.empty() ? "the backup" : prefix).c_str());
        return false;
    }
    bool ok = true;
    for (const std::string& name : names) {
        const Kind source = nofollow::kindAt(from, name);
        const Kind target = nofollow::kindAt(to, name);
        if (source == Kind::UNKNOWN || target == Kind::UNKNOWN) {
            log("AssetsManager: cannot look at %s to restore it", clipForLog(prefix + name).c_str());
            ok = false;
            continue;
        }
        if (source == Kind::FOLDER && target == Kind::FOLDER) {
            Folder a = openChild(from, name), b = openChild(to, name);
            ok = a.valid() && b.valid() && restore(a.fd(), b.fd(), prefix + name + "/") && ok;
            continue;
        }
        if (target != Kind::NONE && !nofollow::removeAt(to, name)) {
            log("AssetsManager: cannot clear %s to restore it", clipForLog(prefix + name).c_str());
            ok = false;
            continue;
        }
        ok = nofollow::moveAt(from, name, to, name, prefix + name) && ok;
    }
    return ok;
}

} // namespace

void UpdateCommit::setStepHook(std::function<bool(int)> hook) { stepHook() = std::move(hook); }

UpdateCommit::UpdateCommit(std::string storage, std::string temp, std::string state)
    : _storage(std::move(storage)), _temp(std::move(temp)), _state(std::move(state)), _commit(_state + "commit/") {}

bool UpdateCommit::step() {
    ++_steps;
    return !stepHook() || stepHook()(_steps);
}

bool UpdateCommit::listTemp(const Manifest* newManifest, std::vector<std::string>* out) const {
    std::vector<std::string>& files = *out;
    // What the downloads and extractions of the new version leave when a
    // removal failed (a download's partial file and resume record, an
    // extracted archive) is no file of it: left to go with the temporary
    // folder, never installed for good.
    std::unordered_set<std::string> leftovers;
    for (const auto& [key, asset] : newManifest->getAssets()) {
        leftovers.insert(asset.path + ".tmp");
        leftovers.insert(asset.path + ".tmp.meta");
        if (asset.compressed) leftovers.insert(asset.path);
    }
    size_t links = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(_temp, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_type type = it->symlink_status(ec).type();
        // A look that failed is no file that is not there: the commit stops
        // (the next increment would clear the error).
        if (ec) break;
        if (type == fs::file_type::symlink) ++links;
        if (type != fs::file_type::regular) continue;
        std::string relative = it->path().string().substr(_temp.size());
        // The installed manifest's name is the manifest's alone.
        if (relative == kRecord || leftovers.count(relative)) continue;
        files.push_back(std::move(relative));
    }
    if (ec) {
        log("AssetsManager: cannot list %s: %s", clipForLog(_temp).c_str(), ec.message().c_str());
        return false;
    }
    if (links) log("AssetsManager: %zu links in %s are not installed", links, clipForLog(_temp).c_str());
    std::sort(files.begin(), files.end());
    return true;
}

bool UpdateCommit::readMoves(std::vector<std::string>* moves) const {
    // No list is an empty one; a list that could not be read is no list.
    platform::FileContents contents = platform::readFileContents(_commit + kMoves);
    if (contents.status == platform::FileContents::Status::Absent) return true;
    if (!contents.read()) return false;
    const std::string& all = contents.bytes;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        if (end > start) moves->push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool UpdateCommit::run(const Manifest* oldManifest, const Manifest* newManifest) {
    // A record that an earlier commit could not undo comes first: its backup
    // holds the old version.
    const Outcome earlier = recover();
    if (earlier == Outcome::FAILED) return false;
    if (earlier == Outcome::FINISHED) return true;
    _steps = 0;
    removePath(_commit);
    std::vector<std::string> moves;
    if (!listTemp(newManifest, &moves)) return false;
    std::string list;
    for (const std::string& m : moves) list.append(m).push_back('\0');
    Folder commit = nofollow::openRoot(_commit, true);
    if (!commit.valid() || !AtomicFile::write(_commit + kMoves, list.data(), list.size())) {
        log("AssetsManager: cannot write the commit's file list in %s", clipForLog(_commit).c_str());
        removePath(_commit);
        return false;
    }
    // The record, last of all: from here on the next start finishes or
    // undoes this commit.
    if (!newManifest->saveToFile(_commit + kRecord)) {
        removePath(_commit);
        return false;
    }
    if (forward(oldManifest, newManifest, moves)) {
        finish();
        return true;
    }
    if (!undo(moves)) log("AssetsManager: the commit could not be undone; the next start tries again");
    return false;
}

UpdateCommit::Outcome UpdateCommit::recover() {
    _steps = 0;
    Folder commit = nofollow::openRoot(_commit, false);
    if (!commit.valid() && walkFoundNothing()) return Outcome::NONE;
    const Kind record = commit.valid() ? nofollow::kindAt(commit.fd(), kRecord) : Kind::UNKNOWN;
    if (record == Kind::UNKNOWN) {
        // Whether a commit is under way cannot be told now: nothing is
        // finished, undone or removed on that; the next start looks again.
        log("AssetsManager: cannot look at the commit in %s: %s", clipForLog(_commit).c_str(), std::strerror(errno));
        return Outcome::FAILED;
    }
    if (record != Kind::FILE) {
        // A commit that finished, was undone, or never wrote its record.
        removePath(_commit);
        return Outcome::NONE;
    }
    std::vector<std::string> moves;
    if (!readMoves(&moves)) {
        // Nothing is finished or undone on a list that could not be read.
        log("AssetsManager: cannot read the commit's file list in %s", clipForLog(_commit).c_str());
        return Outcome::FAILED;
    }
    Manifest* next = new (std::nothrow) Manifest(_commit + kRecord);
    Manifest* previous = nullptr;
    // A record that could not be read is neither finished nor undone on.
    bool unread = next && next->lastFileRead() == Manifest::FileRead::Unreadable;
    if (next && next->isLoaded()) {
        previous = new (std::nothrow) Manifest(_storage + kRecord);
        unread = unread || (previous && previous->lastFileRead() == Manifest::FileRead::Unreadable);
        if (previous && !previous->isLoaded()) {
            previous->release();
            previous = nullptr;
        }
    }
    Outcome outcome = Outcome::FAILED;
    if (unread) {
        log("AssetsManager: cannot read a record of the interrupted update; the next start tries again");
    } else if (next && next->isLoaded() && forward(previous, next, moves)) {
        log("AssetsManager: finished the interrupted update to version %s", next->getVersion().c_str());
        finish();
        outcome = Outcome::FINISHED;
    } else if (undo(moves)) {
        log("AssetsManager: undid the interrupted update; the installed version stays");
        outcome = Outcome::UNDONE;
    } else {
        log("AssetsManager: the interrupted update could not be finished nor undone");
    }
    if (previous) previous->release();
    if (next) next->release();
    return outcome;
}

bool UpdateCommit::backupEntry(int parentFd, const std::string& name, const std::string& relative) {
    std::vector<std::string> parts = nofollow::split(relative);
    if (parts.empty()) return false;
    Folder root(::dup(_backupFd));
    // The backup is the commit's own folder: anything in its way goes.
    Folder into = nofollow::openFolder(root, parts, parts.size() - 1, true,
                                       [](int p, const std::string& n, const std::string&) {
                                           return nofollow::removeAt(p, n);
                                       });
    if (!into.valid()) {
        log("AssetsManager: cannot make the backup folder of %s", clipForLog(relative).c_str());
        return false;
    }
    // Backed up by an earlier run of this commit: that copy is the old one.
    const Kind backedUp = nofollow::kindAt(into.fd(), parts.back());
    if (backedUp == Kind::UNKNOWN) return false;
    if (backedUp != Kind::NONE) return nofollow::removeAt(parentFd, name) && step();
    return nofollow::moveAt(parentFd, name, into.fd(), parts.back(), relative) && step();
}

bool UpdateCommit::forward(const Manifest* oldManifest, const Manifest* newManifest,
                           const std::vector<std::string>& moves) {
    Folder storage = nofollow::openRoot(_storage, true);
    Folder temp = nofollow::openRoot(_temp, false);
    Folder backup = nofollow::openRoot(_commit + kBackup + "/", true);
    Folder commit = nofollow::openRoot(_commit, false);
    if (!storage.valid() || !temp.valid() || !backup.valid() || !commit.valid()) {
        log("AssetsManager: cannot open the folders of the commit: %s", std::strerror(errno));
        return false;
    }
    _backupFd = backup.fd();
    auto clear = [this](int parent, const std::string& name, const std::string& relative) {
        return backupEntry(parent, name, relative);
    };
    // 1. Each new file, after what stands at its place.
    for (const std::string& path : moves) {
        std::vector<std::string> parts = nofollow::split(path);
        if (parts.empty()) continue;
        const std::string& leaf = parts.back();
        Folder from = nofollow::openFolder(temp, parts, parts.size() - 1, false);
        const Kind pending = from.valid() ? nofollow::kindAt(from.fd(), leaf)
                                          : walkFoundNothing() ? Kind::NONE : Kind::UNKNOWN;
        if (pending == Kind::UNKNOWN) {
            // Not seen is not moved: the commit stops (and is undone).
            log("AssetsManager: cannot look at %s: %s", clipForLog(path).c_str(), std::strerror(errno));
            return false;
        }
        if (pending != Kind::FILE) continue; // moved already
        Folder to = nofollow::openFolder(storage, parts, parts.size() - 1, true, clear);
        if (!to.valid()) {
            log("AssetsManager: cannot make the folder of %s: %s", clipForLog(path).c_str(), std::strerror(errno));
            return false;
        }
        const Kind there = nofollow::kindAt(to.fd(), leaf);
        if (there == Kind::UNKNOWN || (there != Kind::NONE && !backupEntry(to.fd(), leaf, path))) return false;
        if (!nofollow::moveAt(from.fd(), leaf, to.fd(), leaf, path) || !step()) return false;
    }
    // 2. Files of the old version that the new one drops (a path the new
    // version still uses stays).
    if (oldManifest) {
        std::unordered_set<std::string> kept(moves.begin(), moves.end());
        for (const auto& [key, asset] : newManifest->getAssets()) kept.insert(asset.path);
        for (const auto& [key, asset] : oldManifest->getAssets()) {
            if (newManifest->getAssets().count(key) || kept.count(asset.path) || asset.path == kRecord) continue;
            std::vector<std::string> parts = nofollow::split(asset.path);
            if (parts.empty()) continue;
            Folder at = nofollow::openFolder(storage, parts, parts.size() - 1, false);
            if (!at.valid() && walkFoundNothing()) continue;
            const Kind kind = at.valid() ? nofollow::kindAt(at.fd(), parts.back()) : Kind::UNKNOWN;
            if (kind == Kind::UNKNOWN) return false;
            if (kind == Kind::NONE || kind == Kind::FOLDER) continue;
            if (!backupEntry(at.fd(), parts.back(), asset.path)) return false;
        }
    }
    // 3. The manifest by one rename: the storage folder names the new version
    // only once all of its files are in place. The old one stays in the
    // backup (a second link, or a copy) until the commit is over, so that an
    // undo from here on restores it too.
    const Kind installed = nofollow::kindAt(storage.fd(), kRecord);
    const Kind kept = nofollow::kindAt(backup.fd(), kRecord);
    if (installed == Kind::UNKNOWN || kept == Kind::UNKNOWN) {
        log("AssetsManager: cannot look at the installed manifest: %s", std::strerror(errno));
        return false;
    }
    if (installed == Kind::FILE && kept == Kind::NONE &&
        ::linkat(storage.fd(), kRecord, backup.fd(), kRecord, 0) != 0 && !copyAt(storage.fd(), backup.fd(), kRecord)) {
        log("AssetsManager: cannot keep the installed manifest: %s", std::strerror(errno));
        return false;
    }
    if (!nofollow::moveAt(commit.fd(), kRecord, storage.fd(), kRecord, _storage + kRecord) || !step()) return false;
    _backupFd = -1;
    return true;
}

bool UpdateCommit::undo(const std::vector<std::string>& moves) {
    Folder storage = nofollow::openRoot(_storage, false);
    Folder temp = nofollow::openRoot(_temp, true);
    if (!storage.valid() || !temp.valid()) return false;
    bool ok = true;
    // 1. The new files back into the temporary folder, for a later retry.
    for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
        std::vector<std::string> parts = nofollow::split(*it);
        if (parts.empty()) continue;
        const std::string& leaf = parts.back();
        // What cannot be looked at is neither moved back nor taken for
        // moved: the undo fails, and the next start tries again.
        Folder pending = nofollow::openFolder(temp, parts, parts.size() - 1, false);
        const Kind waiting = pending.valid() ? nofollow::kindAt(pending.fd(), leaf)
                                             : walkFoundNothing() ? Kind::NONE : Kind::UNKNOWN;
        if (waiting == Kind::UNKNOWN) {
            ok = false;
            continue;
        }
        if (waiting != Kind::NONE) continue; // never moved
        Folder at = nofollow::openFolder(storage, parts, parts.size() - 1, false);
        const Kind moved = at.valid() ? nofollow::kindAt(at.fd(), leaf) : walkFoundNothing() ? Kind::NONE : Kind::UNKNOWN;
        if (moved == Kind::UNKNOWN) {
            ok = false;
            continue;
        }
        if (moved != Kind::FILE) continue;
        Folder back = nofollow::openFolder(temp, parts, parts.size() - 1, true,
                                           [](int p, const std::string& n, const std::string&) {
                                               return nofollow::removeAt(p, n);
                                           });
        ok = back.valid() && nofollow::moveAt(at.fd(), leaf, back.fd(), leaf, *it) && ok;
    }
    // 2. What they replaced, and the dropped files.
    Folder backup = nofollow::openRoot(_commit + kBackup + "/", false);
    if (backup.valid()) {
        ok = restore(backup.fd(), storage.fd(), "") && ok;
    } else {
        // A backup folder there but not opened is the old files' only copy:
        // the undo waits for a start that can open it.
        struct stat look;
        if (::lstat((_commit + kBackup).c_str(), &look) == 0 ? S_ISDIR(look.st_mode) : errno != ENOENT) ok = false;
    }
    if (!ok) return false;
    // The record goes only once the old version is whole again.
    if (unlinkRetryingInterrupted((_commit + kRecord).c_str()) != 0 && errno != ENOENT) return false;
    removePath(_commit);
    return true;
}

void UpdateCommit::finish() {
    // The temporary folder before the state folder: a temporary folder
    // without a state folder beside it is one that older builds wrote.
    removePath(_temp);
    removePath(_state);
}

} // namespace engine::extension
