#include "speed-overlay/SymbolRebinding.h"

#include "engine/foundation/Log.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace speed_overlay {

namespace {

struct SymbolHookBatch {
    SymbolHook* records = nullptr;
    uint64_t count = 0;
    SymbolHookBatch* next = nullptr; // older
    bool internal = false;           // the loader redirections, not listed
};

// Everything below is guarded by `mutex`, except the real loader functions,
// which are set once before the first scan.
std::mutex mutex;
SymbolHookBatch* head = nullptr;
uint64_t lastAdds = 0;
uint64_t scans = 0;
using ObjectKey = std::pair<std::string, uintptr_t>;
using FoundMap = std::map<ObjectKey, std::vector<PatchedEntry>>;
// Made on first use: the install runs from a constructor, before the
// dynamic initialisation of this file's objects.
FoundMap& found() {
    static FoundMap* map = new FoundMap();
    return *map;
}

using DlopenFunction = void* (*)(const char*, int);
using DlmopenFunction = void* (*)(Lmid_t, const char*, int);
DlopenFunction realDlopen = nullptr;
DlmopenFunction realDlmopen = nullptr;

int addsCallback(dl_phdr_info* info, size_t size, void* data) {
    if (size >= offsetof(dl_phdr_info, dlpi_adds) + sizeof(info->dlpi_adds)) {
        *static_cast<uint64_t*>(data) = info->dlpi_adds;
    }
    return 1; // the counter is the same in every record
}

uint64_t loaderAdds() {
    uint64_t adds = 0;
    dl_iterate_phdr(addsCallback, &adds);
    return adds;
}

bool isReplacement(uintptr_t value) {
    for (const SymbolHookBatch* batch = head; batch; batch = batch->next) {
        for (uint64_t i = 0; i < batch->count; ++i) {
            if (uintptr_t(batch->records[i].replacement) == value) return true;
        }
    }
    return false;
}

// The protection of the page holding `address`, as /proc/self/maps states
// it now (an object mid-load may not have its RELRO pages protected yet, so
// the program headers alone could name the wrong one). -1 when not found.
int pageProtection(uintptr_t address) {
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char buffer[4096];
    size_t filled = 0;
    int result = -1;
    bool done = false;
    while (!done) {
        ssize_t n = read(fd, buffer + filled, sizeof(buffer) - 1 - filled);
        if (n <= 0) break;
        filled += size_t(n);
        buffer[filled] = '\0';
        char* line = buffer;
        while (char* end = strchr(line, '\n')) {
            *end = '\0';
            char* cursor = line;
            uintptr_t start = strtoull(cursor, &cursor, 16);
            uintptr_t stop = (*cursor == '-') ? strtoull(cursor + 1, &cursor, 16) : 0;
            if (address >= start && address < stop && *cursor == ' ' && strlen(cursor) >= 4) {
                result = (cursor[1] == 'r' ? PROT_READ : 0) | (cursor[2] == 'w' ? PROT_WRITE : 0) |
                         (cursor[3] == 'x' ? PROT_EXEC : 0);
                done = true;
                break;
            }
            line = end + 1;
        }
        if (done) break;
        filled = size_t(buffer + filled - line);
        memmove(buffer, line, filled);
        if (filled == sizeof(buffer) - 1) filled = 0; // an overlong line: drop it
    }
    close(fd);
    return result;
}

struct ObjectView {
    uintptr_t bias = 0;
    const ElfW(Phdr)* phdr = nullptr;
    ElfW(Half) phnum = 0;

    // A value inside one of the object's executable segments: for a lazy
    // entry, the loader's binding stub in its own PLT.
    bool inOwnCode(uintptr_t value) const {
        for (ElfW(Half) i = 0; i < phnum; ++i) {
            const ElfW(Phdr)& p = phdr[i];
            if (p.p_type != PT_LOAD || !(p.p_flags & PF_X)) continue;
            uintptr_t start = bias + p.p_vaddr;
            if (value >= start && value < start + p.p_memsz) return true;
        }
        return false;
    }
    // A value the loader has not relocated yet: an address inside the
    // object's link-time range (which a biased object does not occupy).
    bool isLinkTimeAddress(uintptr_t value) const {
        if (bias == 0) return false;
        for (ElfW(Half) i = 0; i < phnum; ++i) {
            const ElfW(Phdr)& p = phdr[i];
            if (p.p_type == PT_LOAD && value >= p.p_vaddr && value < p.p_vaddr + p.p_memsz) return true;
        }
        return false;
    }
    // Dynamic-section pointers are absolute once the loader has relocated
    // them (a writable dynamic section), else link-time addresses.
    uintptr_t pointer(uintptr_t value) const { return (bias != 0 && value < bias) ? value + bias : value; }
};

struct Scan {
    FoundMap found;
};

uintptr_t vdsoPhdr() {
    uintptr_t base = getauxval(AT_SYSINFO_EHDR);
    if (!base) return 0;
    auto* ehdr = reinterpret_cast<const ElfW(Ehdr)*>(base);
    return base + ehdr->e_phoff;
}

void store(uintptr_t* entry, uintptr_t value, long pageSize, uintptr_t& cachedPage, int& cachedProtection) {
    uintptr_t page = uintptr_t(entry) & ~uintptr_t(pageSize - 1);
    if (page != cachedPage) {
        cachedPage = page;
        cachedProtection = pageProtection(uintptr_t(entry));
    }
    int protection = cachedProtection;
    if (protection < 0) return; // not mapped as we know it: leave it alone
    if (protection & PROT_WRITE) {
        __atomic_store_n(entry, value, __ATOMIC_RELEASE);
        return;
    }
    if (mprotect(reinterpret_cast<void*>(page), size_t(pageSize), protection | PROT_WRITE) != 0) {
        engine::log("speed overlay: cannot make %p writable: %s", reinterpret_cast<void*>(page), strerror(errno));
        return;
    }
    __atomic_store_n(entry, value, __ATOMIC_RELEASE);
    mprotect(reinterpret_cast<void*>(page), size_t(pageSize), protection);
}

void patchTable(const ObjectView& object, const ElfW(Rela)* table, size_t bytes, const ElfW(Sym)* symbols,
                const char* strings, size_t stringsSize, std::vector<PatchedEntry>& listed,
                std::vector<uintptr_t>& seen, const char* name, long pageSize) {
    uintptr_t cachedPage = 0;
    int cachedProtection = -1;
    for (size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i) {
        const ElfW(Rela)& rela = table[i];
        uint32_t type = ELF64_R_TYPE(rela.r_info);
        if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT) continue;
        uint32_t symbolIndex = ELF64_R_SYM(rela.r_info);
        if (symbolIndex == 0) continue;
        ElfW(Word) nameOffset = symbols[symbolIndex].st_name;
        if (stringsSize && nameOffset >= stringsSize) continue;
        const char* symbolName = strings + nameOffset;

        const SymbolHook* match = nullptr;
        const SymbolHookBatch* matchBatch = nullptr;
        for (const SymbolHookBatch* batch = head; batch && !match; batch = batch->next) {
            for (uint64_t r = 0; r < batch->count; ++r) {
                if (strcmp(symbolName, batch->records[r].symbolName) == 0) {
                    match = &batch->records[r];
                    matchBatch = batch;
                    break;
                }
            }
        }
        if (!match) continue;
        uintptr_t address = object.bias + rela.r_offset;
        bool duplicate = false; // a table counted twice (JMPREL inside RELA)
        for (uintptr_t s : seen) duplicate = duplicate || s == address;
        if (duplicate) continue;
        seen.push_back(address);
        if (!matchBatch->internal) listed.push_back({name, object.bias, address, symbolName});

        auto* entry = reinterpret_cast<uintptr_t*>(address);
        uintptr_t value = __atomic_load_n(entry, __ATOMIC_ACQUIRE);
        uintptr_t replacement = uintptr_t(match->replacement);
        if (value == replacement) continue;
        // Not relocated yet (an object another thread is still loading): its
        // loader will write the entry; the rescan after that load rewrites it.
        if (value == 0 || object.isLinkTimeAddress(value)) continue;
        // A lazy entry still holding its own binding stub is rewritten, but
        // the stub is no function to call through: calling it would bind the
        // entry again and undo the redirection in that object.
        bool lazyStub = type == R_X86_64_JUMP_SLOT && object.inOwnCode(value) && !isReplacement(value);
        if (match->previousSlot && !lazyStub) *match->previousSlot = reinterpret_cast<void*>(value);
        store(entry, replacement, pageSize, cachedPage, cachedProtection);
    }
}

// Runs with the loader's lock held: it calls no loader function, so that a
// concurrent dlclose cannot unmap the object between the read and the write.
int scanCallback(dl_phdr_info* info, size_t, void* data) {
    auto* scan = static_cast<Scan*>(data);
    static const uintptr_t vdso = vdsoPhdr();
    if (vdso && uintptr_t(info->dlpi_phdr) == vdso) return 0;

    ObjectView object{info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum};
    const ElfW(Dyn)* dynamic = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) {
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        }
    }
    if (!dynamic) return 0;

    uintptr_t symtab = 0, strtab = 0, jmprel = 0, rela = 0;
    size_t strsz = 0, pltrelsz = 0, relasz = 0;
    long pltrel = DT_RELA;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB: symtab = object.pointer(d->d_un.d_ptr); break;
        case DT_STRTAB: strtab = object.pointer(d->d_un.d_ptr); break;
        case DT_STRSZ: strsz = d->d_un.d_val; break;
        case DT_JMPREL: jmprel = object.pointer(d->d_un.d_ptr); break;
        case DT_PLTRELSZ: pltrelsz = d->d_un.d_val; break;
        case DT_PLTREL: pltrel = long(d->d_un.d_val); break;
        case DT_RELA: rela = object.pointer(d->d_un.d_ptr); break;
        case DT_RELASZ: relasz = d->d_un.d_val; break;
        default: break;
        }
    }
    if (!symtab || !strtab) return 0;

    const char* name = info->dlpi_name ? info->dlpi_name : "";
    auto& listed = scan->found[{name, info->dlpi_addr}];
    std::vector<uintptr_t> seen;
    static const long pageSize = sysconf(_SC_PAGESIZE);
    const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(symtab);
    const auto* strings = reinterpret_cast<const char*>(strtab);
    if (jmprel && pltrel == DT_RELA) {
        patchTable(object, reinterpret_cast<const ElfW(Rela)*>(jmprel), pltrelsz, symbols, strings, strsz, listed,
                   seen, name, pageSize);
    }
    if (rela) {
        patchTable(object, reinterpret_cast<const ElfW(Rela)*>(rela), relasz, symbols, strings, strsz, listed, seen,
                   name, pageSize);
    }
    if (listed.empty()) scan->found.erase({name, info->dlpi_addr});
    return 0;
}

void scanLocked(bool force) {
    uint64_t adds = loaderAdds();
    if (!force && adds == lastAdds) return;
    lastAdds = adds;
    ++scans;
    Scan scan;
    dl_iterate_phdr(scanCallback, &scan);
    found() = std::move(scan.found);
}

// The loader redirections: load, then rewrite what the load added.
void* redirectedDlopen(const char* file, int mode) {
    uint64_t before = loaderAdds();
    void* handle = realDlopen(file, mode);
    if (handle && loaderAdds() != before) {
        std::lock_guard lock(mutex);
        scanLocked(true);
    }
    return handle;
}

void* redirectedDlmopen(Lmid_t namespaceId, const char* file, int mode) {
    uint64_t before = loaderAdds();
    void* handle = realDlmopen(namespaceId, file, mode);
    if (handle && loaderAdds() != before) {
        std::lock_guard lock(mutex);
        scanLocked(true);
    }
    return handle;
}

SymbolHookBatch* makeBatch(const SymbolHook* records, size_t count, bool internal) {
    auto* batch = new (std::nothrow) SymbolHookBatch;
    if (!batch) return nullptr;
    batch->records = count ? new (std::nothrow) SymbolHook[count] : nullptr;
    if (count && !batch->records) {
        delete batch;
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) batch->records[i] = records[i];
    batch->count = count;
    batch->internal = internal;
    return batch;
}

// Called from this executable's own object, so RTLD_NEXT names the next
// definition after the executable: the C library's, or a sanitizer's
// interceptor, which must keep seeing every load.
bool takeLoaderFunctions() {
    if (realDlopen && realDlmopen) return true;
    realDlopen = reinterpret_cast<DlopenFunction>(dlsym(RTLD_NEXT, "dlopen"));
    realDlmopen = reinterpret_cast<DlmopenFunction>(dlsym(RTLD_NEXT, "dlmopen"));
    return realDlopen && realDlmopen;
}

} // namespace

int installSymbolHooks(const SymbolHook* records, size_t count) {
    std::lock_guard lock(mutex);
    SymbolHookBatch* batch = makeBatch(records, count, false);
    if (!batch) return -1;
    if (!head) {
        // The first install also redirects the loader, as the oldest batch.
        if (takeLoaderFunctions()) {
            const SymbolHook loader[] = {{"dlopen", reinterpret_cast<void*>(&redirectedDlopen), nullptr},
                                         {"dlmopen", reinterpret_cast<void*>(&redirectedDlmopen), nullptr}};
            SymbolHookBatch* internal = makeBatch(loader, 2, true);
            if (!internal) {
                delete[] batch->records;
                delete batch;
                return -1;
            }
            head = internal;
        } else {
            engine::log("speed overlay: no dlopen after the executable; later loads are caught per frame only");
        }
    }
    batch->next = head;
    head = batch;
    scanLocked(true);
    return 0;
}

void rescanLoadedImages() {
    std::lock_guard lock(mutex);
    if (!head) return;
    scanLocked(false);
}

std::vector<PatchedEntry> patchedEntries() {
    std::lock_guard lock(mutex);
    std::vector<PatchedEntry> result;
    for (const auto& [key, entries] : found()) result.insert(result.end(), entries.begin(), entries.end());
    return result;
}

uint64_t scanCount() {
    std::lock_guard lock(mutex);
    return scans;
}

} // namespace speed_overlay
