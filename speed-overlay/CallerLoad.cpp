#include "speed-overlay/CallerLoad.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace speed_overlay {

namespace {

// The object holding `address`, as the loader knows it; null outside any.
link_map* objectAt(const void* address) {
    Dl_info info;
    void* map = nullptr;
    if (!dladdr1(address, &info, &map, RTLD_DL_LINKMAP)) return nullptr;
    return static_cast<link_map*>(map);
}

// The object this code is in (the executable): a load it asks for is
// already its caller's own.
link_map* ownObject() {
    static link_map* const own = objectAt(reinterpret_cast<const void*>(&objectAt));
    return own;
}

// The directory "$ORIGIN" stands for: the object's file name as loaded (the
// executable's from /proc/self/exe). A relative name is taken from the
// current directory, where the loader took the one at load time.
std::string originOf(const link_map* object) {
    std::string name = object->l_name ? object->l_name : "";
    if (name.empty()) {
        char buffer[PATH_MAX];
        ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
        if (length <= 0 || size_t(length) >= sizeof(buffer)) return {};
        name.assign(buffer, size_t(length));
    } else if (name[0] != '/') {
        char directory[PATH_MAX];
        if (!getcwd(directory, sizeof(directory))) return {};
        name = std::string(directory) + "/" + name;
    }
    size_t slash = name.rfind('/');
    return slash == 0 ? "/" : name.substr(0, slash);
}

std::string expandOrigin(const char* file, const link_map* caller) {
    std::string result, origin;
    bool originKnown = false;
    for (const char* p = file; *p;) {
        size_t token = 0;
        if (strncmp(p, "${ORIGIN}", 9) == 0) token = 9;
        else if (strncmp(p, "$ORIGIN", 7) == 0 && !isalnum((unsigned char)p[7]) && p[7] != '_') token = 7;
        if (!token) {
            result += *p++;
            continue;
        }
        if (!originKnown) {
            origin = originOf(caller);
            originKnown = true;
        }
        result += origin;
        p += token;
    }
    return result;
}

// The directories the loader would search for a bare name asked by
// `object`, in its order (the ld.so cache, between RUNPATH and the system
// directories, is not listed).
std::vector<std::string> searchDirectories(link_map* object) {
    Dl_serinfo size{};
    if (dlinfo(object, RTLD_DI_SERINFOSIZE, &size) != 0 || size.dls_size < sizeof(Dl_serinfo)) return {};
    std::unique_ptr<Dl_serinfo, decltype(&free)> info(static_cast<Dl_serinfo*>(malloc(size.dls_size)), &free);
    if (!info) return {};
    *info = size;
    if (dlinfo(object, RTLD_DI_SERINFO, info.get()) != 0) return {};
    std::vector<std::string> directories;
    for (unsigned i = 0; i < info->dls_cnt; ++i) directories.emplace_back(info->dls_serpath[i].dls_name);
    return directories;
}

// The caller's directories that a load from the executable would not search
// in the same place: what comes before the tail the two lists share (the
// system directories, at least).
std::vector<std::string> callerOnlyDirectories(link_map* caller) {
    std::vector<std::string> own = ownObject() ? searchDirectories(ownObject()) : std::vector<std::string>();
    std::vector<std::string> directories = searchDirectories(caller);
    while (!directories.empty() && !own.empty() && directories.back() == own.back()) {
        directories.pop_back();
        own.pop_back();
    }
    return directories;
}

// A file the loader would take from this directory: it opens, and is no ELF
// object of another class or machine (which the loader passes over).
bool loaderWouldTake(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ElfW(Ehdr) header{};
    bool whole = read(fd, &header, sizeof(header)) == ssize_t(sizeof(header));
    close(fd);
    bool elf = whole && memcmp(header.e_ident, ELFMAG, SELFMAG) == 0;
    return !elf || (header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_machine == EM_X86_64);
}

void* load(const LoaderFunctions& loader, Lmid_t namespaceId, const char* file, int mode) {
    return namespaceId == LM_ID_BASE ? loader.dlopen(file, mode) : loader.dlmopen(namespaceId, file, mode);
}

void* loadForCaller(const LoaderFunctions& loader, link_map* caller, Lmid_t namespaceId, const char* file,
                    int mode) {
    if (strchr(file, '/')) {
        // Setuid programs: the loader's own rules for "$ORIGIN" apply.
        if (!strchr(file, '$') || getauxval(AT_SECURE)) return load(loader, namespaceId, file, mode);
        return load(loader, namespaceId, expandOrigin(file, caller).c_str(), mode);
    }
    // A name already loaded in the namespace is that object, wherever the
    // caller would search (a new namespace holds nothing yet).
    if (namespaceId != LM_ID_NEWLM) {
        if (void* handle = load(loader, namespaceId, file, mode | RTLD_NOLOAD)) return handle;
        dlerror(); // the probe's "cannot open" is no error of the caller's
    }
    for (const std::string& directory : callerOnlyDirectories(caller)) {
        std::string path = directory + (directory.ends_with('/') ? "" : "/") + file;
        if (loaderWouldTake(path)) return load(loader, namespaceId, path.c_str(), mode);
    }
    return load(loader, namespaceId, file, mode);
}

// Whether `address` lies in a segment of this code's object: checked before
// dladdr1, which also searches the object's symbols for the nearest one (a
// long search in an executable that exports its symbols).
bool inOwnObject(const void* address) {
    struct Range {
        uintptr_t start, stop;
    };
    static const std::vector<Range> ranges = [] {
        std::vector<Range> own;
        const ElfW(Phdr)* phdr = nullptr;
        int count = ownObject() ? dlinfo(ownObject(), RTLD_DI_PHDR, &phdr) : 0;
        for (int i = 0; i < count && phdr; ++i) {
            if (phdr[i].p_type != PT_LOAD) continue;
            uintptr_t start = ownObject()->l_addr + phdr[i].p_vaddr;
            own.push_back({start, start + phdr[i].p_memsz});
        }
        return own;
    }();
    for (const Range& range : ranges)
        if (uintptr_t(address) >= range.start && uintptr_t(address) < range.stop) return true;
    return false;
}

// The caller's object, when it is another than this code's.
link_map* foreignCaller(const void* caller, const char* file) {
    if (!file || !*file) return nullptr; // the executable, for any caller
    if (inOwnObject(caller)) return nullptr;
    link_map* object = objectAt(caller);
    return object == ownObject() ? nullptr : object;
}

} // namespace

void* openForCaller(const LoaderFunctions& loader, const void* caller, const char* file, int mode) {
    link_map* object = foreignCaller(caller, file);
    if (!object) return loader.dlopen(file, mode);
    Lmid_t namespaceId = LM_ID_BASE;
    if (dlinfo(object, RTLD_DI_LMID, &namespaceId) != 0) namespaceId = LM_ID_BASE;
    return loadForCaller(loader, object, namespaceId, file, mode);
}

void* openInNamespaceForCaller(const LoaderFunctions& loader, const void* caller, Lmid_t namespaceId,
                               const char* file, int mode) {
    link_map* object = foreignCaller(caller, file);
    if (!object) return loader.dlmopen(namespaceId, file, mode);
    return loadForCaller(loader, object, namespaceId, file, mode);
}

} // namespace speed_overlay
