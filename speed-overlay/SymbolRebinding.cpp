#include "speed-overlay/SymbolRebinding.h"

#include "speed-overlay/CallerLoad.h"

#include "engine/foundation/Log.h"
#include "engine/foundation/RetryInterrupted.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
uint64_t scans = 0;
uint64_t walked = 0; // relocation records read by the scans

// What the scans know of each loaded object, so that a rescan walks only the
// objects loaded since. An object is known by its load bias, program headers
// and name; one closed and another loaded at the same place looks the same,
// which the loader's counters tell (see passLocked).
struct ObjectRecord {
    uintptr_t bias = 0;
    const void* phdr = nullptr;
    std::string name;
    std::vector<PatchedEntry> listed; // entries of user records
    bool complete = true;             // no entry was left for a later scan
    bool visited = false;             // seen by the current pass
    bool deep = false;                // loaded with RTLD_DEEPBIND through the redirected loader
};
struct Known {
    std::map<const void*, ObjectRecord> objects; // by program headers
    uint64_t adds = 0; // the loader's counters at the last pass
    uint64_t subs = 0;
    bool any = false; // a pass has run
    bool incomplete = false;
    // The load biases of the objects just loaded with RTLD_DEEPBIND through
    // the redirected loader, for the pass that follows the load to mark.
    std::vector<uintptr_t> deepLoads;
};

// Made on first use: the install runs from a constructor, before the
// dynamic initialisation of this file's objects.
Known& known() {
    static Known* state = new Known();
    return *state;
}

LoaderFunctions realLoader;
using DlcloseFunction = int (*)(void*);
DlcloseFunction realDlclose = nullptr;

struct LoaderCounters {
    uint64_t adds = 0;
    uint64_t subs = 0;
    bool operator==(const LoaderCounters&) const = default;
};

bool hasCounters(size_t size) {
    return size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof(dl_phdr_info::dlpi_subs);
}

int countersCallback(dl_phdr_info* info, size_t size, void* data) {
    if (hasCounters(size)) *static_cast<LoaderCounters*>(data) = {info->dlpi_adds, info->dlpi_subs};
    return 1; // the counters are the same in every record
}

LoaderCounters loaderCounters() {
    LoaderCounters counters;
    dl_iterate_phdr(countersCallback, &counters);
    return counters;
}

bool isReplacement(uintptr_t value) {
    for (const SymbolHookBatch* batch = head; batch; batch = batch->next) {
        for (uint64_t i = 0; i < batch->count; ++i) {
            if (uintptr_t(batch->records[i].replacement) == value) return true;
        }
    }
    return false;
}

// Each line of /proc/self/maps as (start, end, protection), until `visit`
// returns true. False when the file cannot be opened.
template <class Visit> bool forEachMapping(Visit&& visit) {
    int fd = engine::retryInterrupted([] { return open("/proc/self/maps", O_RDONLY | O_CLOEXEC); });
    if (fd < 0) return false;
    char buffer[4096];
    size_t filled = 0;
    bool done = false;
    while (!done) {
        ssize_t n = engine::retryInterrupted([&] { return read(fd, buffer + filled, sizeof(buffer) - 1 - filled); });
        if (n <= 0) break;
        filled += size_t(n);
        buffer[filled] = '\0';
        char* line = buffer;
        while (char* end = strchr(line, '\n')) {
            *end = '\0';
            char* cursor = line;
            line = end + 1;
            uintptr_t start = strtoull(cursor, &cursor, 16);
            uintptr_t stop = (*cursor == '-') ? strtoull(cursor + 1, &cursor, 16) : 0;
            if (*cursor != ' ' || strlen(cursor) < 4) continue;
            int protection = (cursor[1] == 'r' ? PROT_READ : 0) | (cursor[2] == 'w' ? PROT_WRITE : 0) |
                             (cursor[3] == 'x' ? PROT_EXEC : 0);
            if (visit(start, stop, protection)) {
                done = true;
                break;
            }
        }
        if (done) break;
        filled = size_t(buffer + filled - line);
        memmove(buffer, line, filled);
        if (filled == sizeof(buffer) - 1) filled = 0; // an overlong line: drop it
    }
    close(fd);
    return true;
}

// The protection of the page holding `address`, as /proc/self/maps states
// it now. -1 when not found.
int pageProtection(uintptr_t address) {
    int result = -1;
    forEachMapping([&](uintptr_t start, uintptr_t stop, int protection) {
        if (address < start || address >= stop) return false;
        result = protection;
        return true;
    });
    return result;
}

struct ObjectView {
    uintptr_t bias = 0;
    const ElfW(Phdr)* phdr = nullptr;
    ElfW(Half) phnum = 0;
    uintptr_t relroStart = 0, relroStop = 0; // the whole pages the loader makes read-only
    bool textRelocations = false;
    bool deep = false; // binds its own definitions first, stubs included

    ObjectView(uintptr_t bias_, const ElfW(Phdr)* phdr_, ElfW(Half) phnum_, long pageSize)
        : bias(bias_), phdr(phdr_), phnum(phnum_) {
        for (ElfW(Half) i = 0; i < phnum; ++i) {
            if (phdr[i].p_type != PT_GNU_RELRO) continue;
            // As the loader rounds it: the partial last page stays writable.
            uintptr_t mask = ~uintptr_t(pageSize - 1);
            relroStart = (bias + phdr[i].p_vaddr) & mask;
            relroStop = (bias + phdr[i].p_vaddr + phdr[i].p_memsz) & mask;
        }
    }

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
    // The page belongs to a segment mapped writable.
    bool inWritableSegment(uintptr_t page, long pageSize) const {
        for (ElfW(Half) i = 0; i < phnum; ++i) {
            const ElfW(Phdr)& p = phdr[i];
            if (p.p_type != PT_LOAD || !(p.p_flags & PF_W)) continue;
            uintptr_t start = (bias + p.p_vaddr) & ~uintptr_t(pageSize - 1);
            if (page >= start && page < bias + p.p_vaddr + p.p_memsz) return true;
        }
        return false;
    }
    bool inRelro(uintptr_t page) const { return page >= relroStart && page < relroStop; }
    // Dynamic-section pointers are absolute once the loader has relocated
    // them (a writable dynamic section), else link-time addresses.
    uintptr_t pointer(uintptr_t value) const { return (bias != 0 && value < bias) ? value + bias : value; }
};

// Whether the page holding `entry` takes a write now: the entry's own value
// written back through the kernel, which refuses a page without write access
// (EFAULT) and leaves the page's protection alone.
bool takesWrite(uintptr_t* entry, uintptr_t value) {
    iovec local{&value, sizeof(value)};
    iovec remote{entry, sizeof(value)};
    return process_vm_writev(getpid(), &local, 1, &remote, 1, 0) == ssize_t(sizeof(value));
}

// The protection a page of `object` has now, to be given back after a write,
// without reading /proc/self/maps where the object's headers tell:
// - a page of a segment mapped writable, outside the RELRO range: the loader
//   maps it so and never changes it;
// - a page of the RELRO range: writable while its object is being loaded (by
//   another thread: the loader's lock held for the pass keeps it from being
//   closed meanwhile), then read-only, which the loader sets once, after it
//   has relocated the object; a write of the entry's own value tells which.
// Objects with text relocations are left to /proc/self/maps (the loader
// changes their protections while relocating them).
int protectionFor(const ObjectView& object, uintptr_t* entry, uintptr_t value, long pageSize) {
    uintptr_t page = uintptr_t(entry) & ~uintptr_t(pageSize - 1);
    if (!object.textRelocations && object.inWritableSegment(page, pageSize)) {
        if (!object.inRelro(page)) return PROT_READ | PROT_WRITE;
        return takesWrite(entry, value) ? PROT_READ | PROT_WRITE : PROT_READ;
    }
    return pageProtection(page);
}

uintptr_t vdsoPhdr() {
    uintptr_t base = getauxval(AT_SYSINFO_EHDR);
    if (!base) return 0;
    auto* ehdr = reinterpret_cast<const ElfW(Ehdr)*>(base);
    return base + ehdr->e_phoff;
}

// `value` replaces `current`, the entry's value.
void store(const ObjectView& object, uintptr_t* entry, uintptr_t current, uintptr_t value, long pageSize) {
    uintptr_t page = uintptr_t(entry) & ~uintptr_t(pageSize - 1);
    int protection = protectionFor(object, entry, current, pageSize);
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

// Rewrites the matching entries of one relocation table; false when an entry
// was left for a later scan (not relocated yet).
bool patchTable(const ObjectView& object, const ElfW(Rela)* table, size_t bytes, const ElfW(Sym)* symbols,
                const char* strings, size_t stringsSize, std::vector<PatchedEntry>& listed,
                std::vector<uintptr_t>& seen, const char* name, long pageSize) {
    bool complete = true;
    size_t count = bytes / sizeof(ElfW(Rela));
    walked += count;
    for (size_t i = 0; i < count; ++i) {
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
        // loader will write the entry; a later scan rewrites it.
        if (value == 0 || object.isLinkTimeAddress(value)) {
            complete = false;
            continue;
        }
        // A lazy entry still holding its own binding stub is rewritten, but
        // the stub is no function to call through: calling it would bind the
        // entry again and undo the redirection in that object.
        bool lazyStub = type == R_X86_64_JUMP_SLOT && object.inOwnCode(value) && !isReplacement(value);
        // An object that binds its own definition of the symbol first (loaded
        // with RTLD_DEEPBIND, linked with -Bsymbolic) keeps its calls to it:
        // an entry holding that definition is left alone, and so is one still
        // holding its binding stub in an object loaded deep.
        const ElfW(Sym)& symbol = symbols[symbolIndex];
        if (symbol.st_shndx != SHN_UNDEF && symbol.st_value != 0 &&
            (value == object.bias + symbol.st_value || (lazyStub && object.deep)))
            continue;
        if (match->previousSlot && !lazyStub) *match->previousSlot = reinterpret_cast<void*>(value);
        store(object, entry, value, replacement, pageSize);
    }
    return complete;
}

// Walks one object's relocation tables into `record`.
void walkObject(dl_phdr_info* info, ObjectRecord& record) {
    static const long pageSize = sysconf(_SC_PAGESIZE);
    ObjectView object(info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum, pageSize);
    object.deep = record.deep;
    const ElfW(Dyn)* dynamic = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC) {
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
        }
    }
    if (!dynamic) return;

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
        case DT_TEXTREL: object.textRelocations = true; break;
        case DT_FLAGS: object.textRelocations |= (d->d_un.d_val & DF_TEXTREL) != 0; break;
        default: break;
        }
    }
    if (!symtab || !strtab) return;

    const char* name = record.name.c_str();
    std::vector<uintptr_t> seen;
    const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(symtab);
    const auto* strings = reinterpret_cast<const char*>(strtab);
    if (jmprel && pltrel == DT_RELA) {
        record.complete &= patchTable(object, reinterpret_cast<const ElfW(Rela)*>(jmprel), pltrelsz, symbols, strings,
                                      strsz, record.listed, seen, name, pageSize);
    }
    if (rela) {
        record.complete &= patchTable(object, reinterpret_cast<const ElfW(Rela)*>(rela), relasz, symbols, strings,
                                      strsz, record.listed, seen, name, pageSize);
    }
}

struct Pass {
    bool all = false; // walk every object, known or not
    std::map<const void*, ObjectRecord>* objects = nullptr;
    bool counted = false; // the C library reports its counters
    LoaderCounters counters;
    uint64_t newObjects = 0; // objects seen with no record
    bool namespacesVisited = false;
};

// Applies the batches to one object of the pass, unless a pass has seen it
// whole already. Runs with the loader's lock held (see scanCallback).
void visitObject(dl_phdr_info* info, Pass* pass) {
    const char* name = info->dlpi_name ? info->dlpi_name : "";
    auto [it, inserted] = pass->objects->try_emplace(info->dlpi_phdr);
    ObjectRecord& record = it->second;
    if (!inserted && record.visited) return; // a second view of one object
    bool known = !inserted && record.bias == info->dlpi_addr && record.name == name;
    if (!known) {
        ++pass->newObjects;
        std::vector<uintptr_t>& deepLoads = ::speed_overlay::known().deepLoads;
        auto deep = std::find(deepLoads.begin(), deepLoads.end(), uintptr_t(info->dlpi_addr));
        record.deep = deep != deepLoads.end();
        if (record.deep) deepLoads.erase(deep);
    }
    record.visited = true;
    if (known && record.complete && !pass->all) return;
    record.bias = info->dlpi_addr;
    record.phdr = info->dlpi_phdr;
    record.name = name;
    record.listed.clear();
    record.complete = true;
    static const uintptr_t vdso = vdsoPhdr();
    if (vdso && uintptr_t(info->dlpi_phdr) == vdso) return;
    walkObject(info, record);
}

// The loader's record for debuggers, which the loader writes into the
// executable's DT_DEBUG entry: one list of objects per namespace.
const r_debug_extended* loaderDebugRecord(const dl_phdr_info* executable) {
    for (ElfW(Half) i = 0; i < executable->dlpi_phnum; ++i) {
        const ElfW(Phdr)& p = executable->dlpi_phdr[i];
        if (p.p_type != PT_DYNAMIC) continue;
        for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(executable->dlpi_addr + p.p_vaddr); d->d_tag != DT_NULL; ++d) {
            if (d->d_tag == DT_DEBUG) return reinterpret_cast<const r_debug_extended*>(d->d_un.d_ptr);
        }
    }
    return nullptr;
}

// The objects of the namespaces made by dlmopen, which dl_iterate_phdr does
// not list (it lists the caller's namespace only). Their lists change under
// the lock that the scan callback holds; dlinfo takes no loader lock.
void visitOtherNamespaces(const r_debug_extended* base, Pass* pass) {
    if (!base || __atomic_load_n(&base->base.r_version, __ATOMIC_ACQUIRE) < 2) return;
    for (const r_debug_extended* space = __atomic_load_n(&base->r_next, __ATOMIC_ACQUIRE); space;
         space = __atomic_load_n(&space->r_next, __ATOMIC_ACQUIRE)) {
        for (link_map* map = __atomic_load_n(&space->base.r_map, __ATOMIC_ACQUIRE); map; map = map->l_next) {
            const ElfW(Phdr)* phdr = nullptr;
            int count = dlinfo(map, RTLD_DI_PHDR, &phdr);
            if (count <= 0 || !phdr) continue;
            dl_phdr_info info{};
            info.dlpi_addr = map->l_addr;
            info.dlpi_name = map->l_name;
            info.dlpi_phdr = phdr;
            info.dlpi_phnum = ElfW(Half)(count);
            visitObject(&info, pass);
        }
    }
}

// Runs with the loader's lock held: it calls no loader function that takes
// the loader's other lock, so that a concurrent dlclose cannot unmap an
// object between the read and the write.
int scanCallback(dl_phdr_info* info, size_t size, void* data) {
    auto* pass = static_cast<Pass*>(data);
    if (hasCounters(size)) {
        pass->counted = true;
        pass->counters = {info->dlpi_adds, info->dlpi_subs};
    }
    if (!pass->namespacesVisited) {
        // The first object listed is the executable.
        pass->namespacesVisited = true;
        static const r_debug_extended* debug = loaderDebugRecord(info);
        visitOtherNamespaces(debug, pass);
    }
    visitObject(info, pass);
    return 0;
}

// One pass over the loaded objects: walks the objects loaded since the last
// pass (and those a pass left incomplete), or all of them.
void passLocked(bool all) {
    Known& state = known();
    auto* objects = &state.objects;
    if (!state.any) all = true;
    for (auto& [phdr, record] : *objects) record.visited = false;
    Pass pass;
    pass.all = all;
    pass.objects = objects;
    dl_iterate_phdr(scanCallback, &pass);
    state.incomplete = false;
    for (auto it = objects->begin(); it != objects->end();) {
        if (!it->second.visited) {
            it = objects->erase(it);
            continue;
        }
        state.incomplete |= !it->second.complete;
        ++it;
    }
    ++scans;
    state.deepLoads.clear();
    // An object closed and another loaded in its place looks known. Every
    // load since the last pass raised the add counter and is either still
    // loaded or was closed (raising the remove counter): when objects were
    // closed and the objects seen for the first time do not account for
    // every load, one of the known ones may be such a newcomer, and all are
    // walked again.
    bool reloadPossible = !all && (!pass.counted || (pass.counters.subs != state.subs &&
                                                     pass.counters.adds - state.adds != pass.newObjects));
    state.adds = pass.counters.adds;
    state.subs = pass.counters.subs;
    state.any = true;
    if (reloadPossible) passLocked(true);
}

bool countersChanged() {
    const Known& state = known();
    LoaderCounters now = loaderCounters();
    return now.adds != state.adds || now.subs != state.subs;
}

// Loads the redirection stepped aside for (CallerLoad.h) were not followed
// by a rescan: the next load or close through the overlay makes it, if the
// frame's has not.
std::atomic<bool> steppedAside{false};

void rescanAfterSteppedAside() {
    if (!steppedAside.exchange(false)) return;
    std::lock_guard lock(mutex);
    if (known().incomplete || countersChanged()) passLocked(false);
}

// The loader redirections' hooks: rewrite what a load added.
uint64_t beforeLoad() {
    rescanAfterSteppedAside();
    return loaderCounters().adds;
}

void afterLoad(void* handle, uint64_t addsBefore, int mode) {
    if (!handle || loaderCounters().adds == addsBefore) return;
    std::lock_guard lock(mutex);
    link_map* map = nullptr;
    if ((mode & RTLD_DEEPBIND) && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map) known().deepLoads.push_back(map->l_addr);
    passLocked(false);
}

void noteSteppedAside() { steppedAside = true; }

// A close that unloaded objects forgets them at once: the next load then
// finds its objects new, where a load in a closed object's place would look
// known and have every object walked again.
__attribute__((noinline)) int redirectedDlclose(void* handle) {
    rescanAfterSteppedAside();
    uint64_t subsBefore = loaderCounters().subs;
    int result = realDlclose(handle);
    if (loaderCounters().subs != subsBefore) {
        std::lock_guard lock(mutex);
        passLocked(false);
    }
    return result;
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
    if (realLoader.dlopen && realLoader.dlmopen && realDlclose && realLoader.libraryDlopen) return true;
    realLoader.dlopen = reinterpret_cast<DlopenFunction>(dlsym(RTLD_NEXT, "dlopen"));
    realLoader.dlmopen = reinterpret_cast<DlmopenFunction>(dlsym(RTLD_NEXT, "dlmopen"));
    realDlclose = reinterpret_cast<DlcloseFunction>(dlsym(RTLD_NEXT, "dlclose"));
    if (void* libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
        realLoader.libraryDlopen = reinterpret_cast<DlopenFunction>(dlsym(libc, "dlopen"));
        realLoader.libraryDlmopen = reinterpret_cast<DlmopenFunction>(dlsym(libc, "dlmopen"));
        dlclose(libc);
    }
    if (!realLoader.libraryDlopen || !realLoader.libraryDlmopen) {
        realLoader.libraryDlopen = realLoader.dlopen;
        realLoader.libraryDlmopen = realLoader.dlmopen;
    }
    if (!realLoader.dlopen || !realLoader.dlmopen || !realDlclose) return false;
    setLoader(realLoader, {beforeLoad, afterLoad, noteSteppedAside});
    return true;
}

} // namespace

int installSymbolHooks(const SymbolHook* records, size_t count) {
    std::lock_guard lock(mutex);
    SymbolHookBatch* batch = makeBatch(records, count, false);
    if (!batch) return -1;
    if (!head) {
        // The first install also redirects the loader, as the oldest batch.
        if (takeLoaderFunctions()) {
            const SymbolHook loader[] = {{"dlopen", redirectedDlopenEntry(), nullptr},
                                         {"dlmopen", redirectedDlmopenEntry(), nullptr},
                                         {"dlclose", reinterpret_cast<void*>(&redirectedDlclose), nullptr}};
            SymbolHookBatch* internal = makeBatch(loader, 3, true);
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
    passLocked(true);
    return 0;
}

void rescanLoadedImages() {
    std::lock_guard lock(mutex);
    if (!head) return;
    if (known().incomplete || countersChanged()) passLocked(false);
}

std::vector<PatchedEntry> patchedEntries() {
    std::lock_guard lock(mutex);
    std::vector<PatchedEntry> result;
    for (const auto& [phdr, record] : known().objects) {
        result.insert(result.end(), record.listed.begin(), record.listed.end());
    }
    return result;
}

uint64_t scanCount() {
    std::lock_guard lock(mutex);
    return scans;
}

uint64_t walkedRelocations() {
    std::lock_guard lock(mutex);
    return walked;
}

} // namespace speed_overlay
