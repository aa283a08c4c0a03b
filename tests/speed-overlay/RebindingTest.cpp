// The rebinding of gettimeofday over the loaded images, checked against the
// images themselves: readelf's relocations, /proc/self/maps, and fixture
// libraries that read the clock through their own entries.

#include "speed-overlay/SymbolRebinding.h"
#include "speed-overlay/VirtualClock.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/time.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

extern "C" {
int speed_fixture_lazy_read(struct timeval* tv);
int speed_fixture_now_read(struct timeval* tv);
int speed_fixture_call_x(struct timeval* tv);
int speed_fixture_call_suffix(struct timeval* tv);
extern int (*const speed_fixture_clock_pointer)(struct timeval*, void*);
int speed_fixture_load_table(const char* hostRunpath, const char* hostOrigin, const char* originPlugin, char* out,
                             size_t size);
}

namespace {

using speed_overlay::SymbolHook;

// Rated reads would write a line each; these tests read the clock a lot.
const bool quietClock = [] {
    speed_overlay::setClockLogDescriptor(open("/dev/null", O_WRONLY | O_CLOEXEC));
    return true;
}();

// A replacement that marks what it returns, and passes through otherwise so
// that the rest of the process keeps a working clock.
constexpr time_t kMarker = 4242;
std::atomic<int> markerCalls{0};
void* markerPrevious = nullptr;

int markerClock(struct timeval* tv, void*) {
    markerCalls.fetch_add(1);
    tv->tv_sec = kMarker;
    tv->tv_usec = 7;
    return 0;
}

bool installMarker() {
    const SymbolHook hook{"gettimeofday", reinterpret_cast<void*>(&markerClock), &markerPrevious};
    return speed_overlay::installSymbolHooks(&hook, 1) == 0;
}

using Reader = int (*)(struct timeval*);

time_t readWith(Reader reader) {
    struct timeval tv{};
    reader(&tv);
    return tv.tv_sec;
}

int executableRead(struct timeval* tv) { return gettimeofday(tv, nullptr); }

Reader openedReader(void** handle) {
    *handle = dlopen(SPEED_FIXTURE_OPENED, RTLD_LAZY | RTLD_LOCAL);
    if (!*handle) return nullptr;
    return reinterpret_cast<Reader>(dlsym(*handle, "speed_fixture_opened_read"));
}

TEST(SpeedClockRebinding, ReachedImagesReadTheReplacementTwice) {
    ASSERT_TRUE(installMarker());
    void* handle = nullptr;
    Reader opened = openedReader(&handle);
    ASSERT_NE(opened, nullptr) << dlerror();
    const std::pair<const char*, Reader> readers[] = {{"executable", executableRead},
                                                      {"lazy fixture", speed_fixture_lazy_read},
                                                      {"bound-now fixture", speed_fixture_now_read},
                                                      {"opened fixture", opened}};
    for (const auto& [name, reader] : readers) {
        // The second read catches an entry that a lazy-binding stub re-bound.
        EXPECT_EQ(readWith(reader), kMarker) << name << ", first read";
        EXPECT_EQ(readWith(reader), kMarker) << name << ", second read";
    }
    // The data pointer is not reached: it still names the platform function.
    EXPECT_NE(reinterpret_cast<void*>(speed_fixture_clock_pointer), reinterpret_cast<void*>(&markerClock));
    struct timeval tv{};
    speed_fixture_clock_pointer(&tv, nullptr);
    EXPECT_NE(tv.tv_sec, kMarker);
    dlclose(handle);
}

// Address ranges with their permissions and backing, adjacent equal ones merged.
std::vector<std::string> mapsPermissions() {
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> merged;
    uintptr_t lastEnd = 0;
    std::string lastRest;
    uintptr_t runStart = 0;
    std::string line;
    auto flush = [&] {
        if (lastEnd) {
            std::ostringstream out;
            out << std::hex << runStart << "-" << lastEnd << " " << lastRest;
            merged.push_back(out.str());
        }
    };
    while (std::getline(maps, line)) {
        std::istringstream in(line);
        std::string range, perms, offset, device, inode, path;
        in >> range >> perms >> offset >> device >> inode;
        std::getline(in, path);
        uintptr_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        std::string rest = perms + path;
        if (start == lastEnd && rest == lastRest) {
            lastEnd = end;
            continue;
        }
        flush();
        runStart = start;
        lastEnd = end;
        lastRest = rest;
    }
    flush();
    return merged;
}

TEST(SpeedClockRebinding, MapsPermissionsAreUnchanged) {
    std::vector<std::string> before = mapsPermissions();
    // Every gettimeofday entry holds the overlay's replacement: this install
    // rewrites them all again, the read-only ones through mprotect.
    ASSERT_TRUE(installMarker());
    EXPECT_EQ(readWith(speed_fixture_now_read), kMarker);
    std::vector<std::string> after = mapsPermissions();
    std::set<std::string> lost(before.begin(), before.end()), gained(after.begin(), after.end());
    for (const auto& range : before) gained.erase(range);
    for (const auto& range : after) lost.erase(range);
    // Heap and stack ranges may move between the two reads; the images may not.
    auto onlyImages = [](std::set<std::string>& ranges) {
        for (auto it = ranges.begin(); it != ranges.end();) {
            it = it->find(".so") == std::string::npos && it->find("test_speed_overlay") == std::string::npos
                     ? ranges.erase(it)
                     : std::next(it);
        }
    };
    onlyImages(lost);
    onlyImages(gained);
    EXPECT_TRUE(lost.empty() && gained.empty())
        << "first changed range: " << (lost.empty() ? *gained.begin() : *lost.begin());
}

struct LoadedObject {
    std::string path;
    uintptr_t bias;
};

std::vector<LoadedObject> loadedObjects() {
    std::vector<LoadedObject> objects;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            uintptr_t vdso = getauxval(AT_SYSINFO_EHDR);
            if (vdso && uintptr_t(info->dlpi_phdr) == vdso + reinterpret_cast<ElfW(Ehdr)*>(vdso)->e_phoff) return 0;
            std::string name = info->dlpi_name ? info->dlpi_name : "";
            static_cast<std::vector<LoadedObject>*>(data)->push_back({name, info->dlpi_addr});
            return 0;
        },
        &objects);
    return objects;
}

// readelf's gettimeofday JUMP_SLOT and GLOB_DAT offsets of one file.
std::set<uintptr_t> readelfOffsets(const std::string& path) {
    testsupport::Spawned run = testsupport::spawn({"readelf", "-rW", path});
    EXPECT_EQ(run.status, 0) << path;
    std::set<uintptr_t> offsets;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string offset, info, type, value, symbol;
        if (!(in >> offset >> info >> type >> value >> symbol)) continue;
        if (type != "R_X86_64_JUMP_SLOT" && type != "R_X86_64_GLOB_DAT") continue;
        if (symbol.substr(0, symbol.find('@')) != "gettimeofday") continue;
        offsets.insert(std::stoull(offset, nullptr, 16));
    }
    return offsets;
}

TEST(SpeedClockRebinding, PatchedAddressesMatchReadelf) {
    void* handle = nullptr;
    ASSERT_NE(openedReader(&handle), nullptr);
    speed_overlay::rescanLoadedImages();
    std::map<uintptr_t, std::set<uintptr_t>> patched; // by bias
    for (const auto& entry : speed_overlay::patchedEntries()) {
        if (entry.symbol == "gettimeofday") patched[entry.bias].insert(entry.address);
    }
    size_t objectsWithEntries = 0;
    for (const LoadedObject& object : loadedObjects()) {
        std::string path = object.path.empty() ? std::filesystem::read_symlink("/proc/self/exe").string() : object.path;
        std::set<uintptr_t> expected;
        for (uintptr_t offset : readelfOffsets(path)) expected.insert(object.bias + offset);
        if (!expected.empty()) ++objectsWithEntries;
        EXPECT_EQ(patched[object.bias], expected) << path;
        patched.erase(object.bias);
    }
    EXPECT_TRUE(patched.empty()) << "entries listed for an object that is not loaded";
    // The executable, three fixtures and at least one system library.
    EXPECT_GE(objectsWithEntries, 5u);
    dlclose(handle);
}

// The record cases: a null slot, a second pass, a newer batch chaining, names
// that only look alike, relocation types other than the two pointer kinds.
int replacementA(struct timeval* tv, void*) {
    tv->tv_sec = 100;
    tv->tv_usec = 0;
    return 0;
}
int replacementB(struct timeval* tv, void*) {
    tv->tv_sec = 200;
    tv->tv_usec = 0;
    return 0;
}

TEST(SpeedClockRebinding, RecordCases) {
    // A null slot: entries rewritten, nothing saved anywhere.
    const SymbolHook a{"gettimeofday", reinterpret_cast<void*>(&replacementA), nullptr};
    ASSERT_EQ(speed_overlay::installSymbolHooks(&a, 1), 0);
    EXPECT_EQ(readWith(speed_fixture_lazy_read), 100);
    EXPECT_EQ(readWith(speed_fixture_now_read), 100);

    // A newer batch: wins everywhere, and its slot receives the older
    // replacement, so replacements chain.
    void* previous = nullptr;
    const SymbolHook b{"gettimeofday", reinterpret_cast<void*>(&replacementB), &previous};
    ASSERT_EQ(speed_overlay::installSymbolHooks(&b, 1), 0);
    EXPECT_EQ(readWith(speed_fixture_lazy_read), 200);
    EXPECT_EQ(readWith(executableRead), 200);
    EXPECT_EQ(previous, reinterpret_cast<void*>(&replacementA));

    // A second full walk of the same images (any install makes one): the
    // entries already hold B, so the slot keeps what it has rather than
    // receiving B itself.
    previous = reinterpret_cast<void*>(0x1);
    uint64_t relocations = speed_overlay::walkedRelocations();
    const SymbolHook unrelated{"speed_overlay_no_such_symbol", reinterpret_cast<void*>(&replacementA), nullptr};
    ASSERT_EQ(speed_overlay::installSymbolHooks(&unrelated, 1), 0);
    EXPECT_GT(speed_overlay::walkedRelocations(), relocations);
    EXPECT_EQ(previous, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(readWith(speed_fixture_lazy_read), 200);
    EXPECT_EQ(readWith(executableRead), 200);

    // A pass over a new object (a load forces one): whatever its entry held
    // (its lazy stub or libc's function), the slot never receives B.
    uint64_t scans = speed_overlay::scanCount();
    void* handle = nullptr;
    Reader opened = openedReader(&handle);
    ASSERT_NE(opened, nullptr);
    EXPECT_GT(speed_overlay::scanCount(), scans);
    EXPECT_EQ(readWith(opened), 200);
    EXPECT_NE(previous, reinterpret_cast<void*>(&replacementB));
    dlclose(handle);

    // Names that only look alike are left alone, in both directions.
    const SymbolHook lookAlikes[] = {{"gettimeofda", reinterpret_cast<void*>(&replacementA), nullptr},
                                     {"ettimeofday", reinterpret_cast<void*>(&replacementA), nullptr}};
    ASSERT_EQ(speed_overlay::installSymbolHooks(lookAlikes, 2), 0);
    EXPECT_EQ(readWith(speed_fixture_now_read), 200);
    EXPECT_EQ(readWith(speed_fixture_call_x), 1);      // xgettimeofday
    EXPECT_EQ(readWith(speed_fixture_call_suffix), 2); // gettimeofday_x
    for (const auto& entry : speed_overlay::patchedEntries()) {
        EXPECT_TRUE(entry.symbol == "gettimeofday") << entry.symbol << " in " << entry.object;
    }
    // The data pointer (R_X86_64_64) keeps naming the platform's function.
    struct timeval tv{};
    speed_fixture_clock_pointer(&tv, nullptr);
    EXPECT_GT(tv.tv_sec, 1000000000);
}

TEST(SpeedClockRebinding, PreviousValueSkipsLazyStubs) {
    // The opened fixture is lazily bound and has never called the clock: its
    // entry holds its own binding stub. The slot must not receive it, or a
    // caller through the slot would re-bind the entry and undo the rewrite.
    void* previous = nullptr;
    const SymbolHook hook{"gettimeofday", reinterpret_cast<void*>(&replacementA), &previous};
    ASSERT_EQ(speed_overlay::installSymbolHooks(&hook, 1), 0);
    previous = nullptr;
    void* handle = nullptr;
    Reader opened = openedReader(&handle);
    ASSERT_NE(opened, nullptr);
    if (!getenv("LD_BIND_NOW")) {
        EXPECT_EQ(previous, nullptr);
    }
    EXPECT_EQ(readWith(opened), 100);
    EXPECT_EQ(readWith(opened), 100);
    dlclose(handle);
}

// readelf's count of one file's dynamic relocation records (.rela.dyn and
// .rela.plt): what a scan of that object alone reads.
uint64_t readelfRelocationCount(const std::string& path) {
    testsupport::Spawned run = testsupport::spawn({"readelf", "-rW", path});
    EXPECT_EQ(run.status, 0) << path;
    uint64_t total = 0;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        auto at = line.find(" contains ");
        if (line.rfind("Relocation section", 0) == 0 && at != std::string::npos) {
            total += std::stoull(line.substr(at + 10));
        }
    }
    return total;
}

TEST(SpeedClockRebinding, RescanWalksOnlyNewObjects) {
    ASSERT_TRUE(installMarker());
    // Nothing loaded: a frame's rescan reads no relocation at all.
    uint64_t before = speed_overlay::walkedRelocations();
    for (int i = 0; i < 3; ++i) speed_overlay::rescanLoadedImages();
    EXPECT_EQ(speed_overlay::walkedRelocations(), before);
    // A dlopen of an object already loaded adds nothing either.
    void* again = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(again, nullptr);
    dlclose(again);
    EXPECT_EQ(speed_overlay::walkedRelocations(), before);
    // A new object: its own records only, not every loaded object's again.
    ASSERT_EQ(dlopen(SPEED_FIXTURE_OPENED, RTLD_LAZY | RTLD_NOLOAD), nullptr) << "the fixture is still loaded";
    void* handle = nullptr;
    Reader opened = openedReader(&handle);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(speed_overlay::walkedRelocations() - before, readelfRelocationCount(SPEED_FIXTURE_OPENED));
    EXPECT_EQ(readWith(opened), kMarker);
    uint64_t afterLoad = speed_overlay::walkedRelocations();
    speed_overlay::rescanLoadedImages();
    EXPECT_EQ(speed_overlay::walkedRelocations(), afterLoad);
    dlclose(handle);
}

// A module opened and closed again and again (every frame, say): each load
// after a close walks the new object's records, not every object's again.
TEST(SpeedClockRebinding, LoadAfterACloseWalksOnlyTheNewObject) {
    ASSERT_TRUE(installMarker());
    const uint64_t fixtureRecords = readelfRelocationCount(SPEED_FIXTURE_OPENED);
    ASSERT_GT(fixtureRecords, 0u);
    void* handle = nullptr;
    ASSERT_NE(openedReader(&handle), nullptr);
    for (int round = 0; round < 3; ++round) {
        dlclose(handle);
        ASSERT_EQ(dlopen(SPEED_FIXTURE_OPENED, RTLD_LAZY | RTLD_NOLOAD), nullptr) << "the fixture is still loaded";
        uint64_t before = speed_overlay::walkedRelocations();
        Reader opened = openedReader(&handle);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(speed_overlay::walkedRelocations() - before, fixtureRecords) << "round " << round;
        EXPECT_EQ(readWith(opened), kMarker) << "round " << round;
    }
    dlclose(handle);
}

TEST(SpeedClockRebinding, ObjectLoadedWhereAClosedOneWasIsScanned) {
    ASSERT_TRUE(installMarker());
    void* handle = nullptr;
    Reader opened = openedReader(&handle);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(readWith(opened), kMarker);
    Dl_info first{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(opened), &first), 0);
    dlclose(handle);
    ASSERT_EQ(dlopen(SPEED_FIXTURE_OPENED, RTLD_LAZY | RTLD_NOLOAD), nullptr) << "the fixture is still loaded";
    // Loaded again, it takes the place it had (same name, same bias, same
    // program headers) with its entries bound afresh by the loader.
    opened = openedReader(&handle);
    ASSERT_NE(opened, nullptr);
    Dl_info second{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(opened), &second), 0);
    EXPECT_EQ(second.dli_fbase, first.dli_fbase) << "loaded elsewhere: the case is not reached";
    EXPECT_EQ(readWith(opened), kMarker);
    EXPECT_EQ(readWith(opened), kMarker);
    dlclose(handle);

    // Closed and loaded again behind the redirected dlopen's back (the C
    // library's own function, as for the objects it opens for itself): the
    // frame's rescan catches it.
    using Dlopen = void* (*)(const char*, int);
    auto libraryDlopen = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
    ASSERT_NE(libraryDlopen, nullptr);
    handle = libraryDlopen(SPEED_FIXTURE_OPENED, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    opened = reinterpret_cast<Reader>(dlsym(handle, "speed_fixture_opened_read"));
    ASSERT_NE(opened, nullptr);
    speed_overlay::rescanLoadedImages();
    EXPECT_EQ(readWith(opened), kMarker);
    EXPECT_EQ(readWith(opened), kMarker);
    dlclose(handle);
}

// Namespaces made by dlmopen: dl_iterate_phdr lists only its caller's.
TEST(SpeedClockRebinding, ObjectsInANewNamespaceReadTheReplacement) {
    ASSERT_TRUE(installMarker());
    using Dlmopen = void* (*)(Lmid_t, const char*, int);
    auto libraryDlmopen = reinterpret_cast<Dlmopen>(dlsym(RTLD_NEXT, "dlmopen"));
    ASSERT_NE(libraryDlmopen, nullptr);
    struct Case {
        const char* how;
        Dlmopen open;
    };
    // The redirected dlmopen rewrites at once; a namespace loaded behind its
    // back (the C library's own function) waits for the frame's rescan.
    for (const Case& c : {Case{"redirected dlmopen", &dlmopen}, Case{"frame's rescan", libraryDlmopen}}) {
        void* handle = c.open(LM_ID_NEWLM, SPEED_FIXTURE_NAMESPACE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << c.how << ": " << dlerror();
        Lmid_t space = LM_ID_BASE;
        ASSERT_EQ(dlinfo(handle, RTLD_DI_LMID, &space), 0);
        EXPECT_NE(space, LM_ID_BASE) << c.how;
        auto read = reinterpret_cast<Reader>(dlsym(handle, "speed_fixture_namespace_read"));
        ASSERT_NE(read, nullptr) << c.how;
        if (c.open == libraryDlmopen) speed_overlay::rescanLoadedImages();
        EXPECT_EQ(readWith(read), kMarker) << c.how;
        EXPECT_EQ(readWith(read), kMarker) << c.how;
        dlclose(handle);
    }
}

// A library's own request keeps its own resolution: "$ORIGIN", a bare name
// through its RUNPATH, and its namespace, as in a program without the overlay.
TEST(SpeedClockRebinding, LibrariesOpenPluginsAsTheirOwnCodeAsks) {
    ASSERT_TRUE(installMarker());
    // The executable's own search does not reach the plug-in's folder.
    ASSERT_EQ(dlopen(SPEED_PLUGIN_RUNPATH, RTLD_NOW | RTLD_LOCAL), nullptr);
    using Opener = void* (*)(const char*);
    struct Case {
        const char* host;
        Lmid_t space; // where the host is loaded
        std::string plugin;
        const char* reader;
    };
    const Case cases[] = {
        {SPEED_HOST_ORIGIN, LM_ID_BASE, std::string("$ORIGIN/") + SPEED_PLUGIN_ORIGIN, "speed_fixture_plugin_origin_read"},
        {SPEED_HOST_ORIGIN, LM_ID_NEWLM, std::string("${ORIGIN}/") + SPEED_PLUGIN_ORIGIN,
         "speed_fixture_plugin_origin_read"},
        {SPEED_HOST_RUNPATH, LM_ID_BASE, SPEED_PLUGIN_RUNPATH, "speed_fixture_plugin_runpath_read"},
        {SPEED_HOST_RUNPATH, LM_ID_NEWLM, SPEED_PLUGIN_RUNPATH, "speed_fixture_plugin_runpath_read"},
    };
    for (const Case& c : cases) {
        std::string name = c.plugin + (c.space == LM_ID_BASE ? "" : " from a new namespace");
        void* host = c.space == LM_ID_BASE ? dlopen(c.host, RTLD_NOW | RTLD_LOCAL)
                                           : dlmopen(c.space, c.host, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(host, nullptr) << name << ": " << dlerror();
        auto open = reinterpret_cast<Opener>(dlsym(host, "speed_fixture_open"));
        ASSERT_NE(open, nullptr) << name;
        void* plugin = open(c.plugin.c_str());
        if (!plugin) {
            ADD_FAILURE() << name << ": " << dlerror();
            dlclose(host);
            continue;
        }
        Lmid_t hostSpace = -1, pluginSpace = -2;
        dlinfo(host, RTLD_DI_LMID, &hostSpace);
        dlinfo(plugin, RTLD_DI_LMID, &pluginSpace);
        EXPECT_EQ(pluginSpace, hostSpace) << name;
        auto read = reinterpret_cast<Reader>(dlsym(plugin, c.reader));
        ASSERT_NE(read, nullptr) << name;
        EXPECT_EQ(readWith(read), kMarker) << name;
        dlclose(plugin);
        dlclose(host);
    }
    // A name that none of the caller's folders holds is the loader's own
    // search: found in the system's, refused with the loader's message.
    void* host = dlopen(SPEED_HOST_RUNPATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(host, nullptr);
    auto open = reinterpret_cast<Opener>(dlsym(host, "speed_fixture_open"));
    void* system = open("libz.so.1");
    EXPECT_NE(system, nullptr) << dlerror();
    if (system) dlclose(system);
    EXPECT_EQ(open("libspeed_no_such_plugin.so"), nullptr);
    const char* error = dlerror();
    EXPECT_TRUE(error && strstr(error, "libspeed_no_such_plugin.so: cannot open shared object file")) << error;
    dlclose(host);
}

// A library none of whose return sites can be borrowed (rows that name a
// personality routine) has its call go on to the C library unchanged: the
// plug-in is its own load, and is rewritten by the next load through the
// overlay.
TEST(SpeedClockRebinding, APlugInOfACallerNotBorrowedFromIsRewrittenByTheNextLoad) {
    ASSERT_TRUE(installMarker());
    void* host = dlopen(SPEED_HOST_CXX, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(host, nullptr) << dlerror();
    using OpenMode = void* (*)(const char*, int);
    auto open = reinterpret_cast<OpenMode>(dlsym(host, "speed_fixture_open_mode"));
    ASSERT_NE(open, nullptr);
    void* plugin = open(SPEED_PLUGIN_RUNPATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();
    auto read = reinterpret_cast<Reader>(dlsym(plugin, "speed_fixture_plugin_runpath_read"));
    ASSERT_NE(read, nullptr);
    void* next = dlopen(SPEED_FIXTURE_OPENED, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(next, nullptr) << dlerror();
    EXPECT_EQ(readWith(read), kMarker);
    dlclose(next);
    dlclose(plugin);
    dlclose(host);
}

// Loads asked by libraries give the same objects with and without the
// overlay: the table (fixtures/load_table.c) run here, under the overlay,
// and in a program without it.
// A library loaded with RTLD_DEEPBIND binds its own definitions first: its
// calls to the gettimeofday it defines stay its own (bound at once, or
// lazily at the first call), also after later scans; the same library loaded
// without it reads the redirection, as every other library does. Opened by
// a host library, as a sanitizer refuses deep binding from the program.
TEST(SpeedClockRebinding, ADeepBoundLibraryKeepsItsOwnDefinition) {
    ASSERT_TRUE(installMarker());
    void* host = dlopen(SPEED_HOST_ORIGIN, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(host, nullptr) << dlerror();
    using OpenMode = void* (*)(const char*, int);
    auto open = reinterpret_cast<OpenMode>(dlsym(host, "speed_fixture_open_mode"));
    ASSERT_NE(open, nullptr);
    constexpr time_t kOwn = 42;
    const struct {
        const char* path;
        int mode;
        time_t read;
    } cases[] = {
        {SPEED_FIXTURE_DEEP_NOW, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND, kOwn},
        {SPEED_FIXTURE_DEEP_LAZY, RTLD_LAZY | RTLD_LOCAL | RTLD_DEEPBIND, kOwn},
        {SPEED_FIXTURE_DEEP_PLAIN, RTLD_NOW | RTLD_LOCAL, kMarker},
    };
    std::vector<void*> handles;
    for (const auto& c : cases) {
        void* handle = open(c.path, c.mode);
        ASSERT_NE(handle, nullptr) << c.path << ": " << dlerror();
        handles.push_back(handle);
        auto read = reinterpret_cast<Reader>(dlsym(handle, "speed_fixture_deep_read"));
        ASSERT_NE(read, nullptr) << c.path;
        EXPECT_EQ(readWith(read), c.read) << c.path;
        speed_overlay::rescanLoadedImages();
        ASSERT_TRUE(installMarker()); // a full walk of every object
        EXPECT_EQ(readWith(read), c.read) << c.path << ", after later scans";
    }
    for (void* handle : handles) dlclose(handle);
    dlclose(host);
}

TEST(SpeedClockRebinding, LoadsAreTheLoadersOwn) {
    ASSERT_TRUE(installMarker());
    std::vector<char> out(65536);
    ASSERT_EQ(speed_fixture_load_table(SPEED_HOST_RUNPATH, SPEED_HOST_ORIGIN, SPEED_PLUGIN_ORIGIN, out.data(),
                                       out.size()),
              0);
    const std::string underOverlay(out.data());
    testsupport::Spawned plain = testsupport::spawn({SPEED_LOAD_TABLE, SPEED_HOST_RUNPATH, SPEED_HOST_ORIGIN,
                                                     SPEED_PLUGIN_ORIGIN});
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(underOverlay, plain.out);
    // The table itself reaches what it is for, in the program without it.
    EXPECT_NE(plain.out.find("the same name from another library: /"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("(another)"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("(the host's namespace)"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("a name no folder holds: none"), std::string::npos) << plain.out;
    if (__builtin_cpu_supports("x86-64-v2")) {
        EXPECT_NE(plain.out.find("glibc-hwcaps/x86-64-v2/libspeed_fixture_variant.so x86-64-v2"), std::string::npos)
            << plain.out;
    }
}

// A load through the overlay unwinds as the loader's own: a backtrace taken
// in a plug-in's constructor (or in a signal handler while it runs) walks as
// far as without the overlay, and an exception thrown there ends where it
// ends without it. The whole table and its unwinding rows, through hosts of
// the shapes callers come in, in the program without the overlay and in the
// same program with it, each in a process of its own (an exception through
// the loader leaves the loader's lock with the thread): the same lines and
// the same exit. The overlay's own log lines aside.
TEST(SpeedClockRebinding, LoadsUnwindAsTheLoadersOwn) {
    const std::string reached = "a backtrace in a plug-in's constructor: the walk reaches main\n"
                                "a backtrace in a signal during a plug-in's constructor: the walk reaches main\n";
    const std::string caught = "an exception from a plug-in's constructor: the caller caught \"the plug-in refused "
                               "to load\"\n";
    struct Case {
        std::string host;
        std::string rows;  // the unwinding rows without the overlay
        int status;        // -1: ended by a signal (terminate's abort)
    };
    std::vector<Case> cases = {
        {SPEED_HOST_FRAMELESS, reached + caught, 0},
        {SPEED_HOST_FRAMED, reached + caught, 0},
        {SPEED_HOST_KEEPING, reached + caught, 0},     // push %rbx ... pop %rbx; ret
        {SPEED_HOST_LARGE_FRAME, reached + caught, 0}, // a 4 KiB frame
        {SPEED_HOST_CXX, reached + caught, 0},         // rows with a personality routine
        // Another namespace's C++ runtime cannot hand its exception to this one's.
        {SPEED_HOST_NEW_NAMESPACE, reached, -1},
        // No unwinder passes a frame without tables.
        {SPEED_HOST_UNTABLED,
         "a backtrace in a plug-in's constructor: the walk stops short of main\n"
         "a backtrace in a signal during a plug-in's constructor: the walk stops short of main\n",
         -1},
    };
    // The kept register and the 4 KiB frame as each compiler writes them at
    // each optimisation level.
    std::istringstream eachWay(SPEED_HOSTS_EACH_WAY);
    for (std::string host; std::getline(eachWay, host, ':');) cases.push_back({host, reached + caught, 0});
    EXPECT_GE(cases.size(), 15u);
    auto withoutLog = [](const std::string& out) {
        std::istringstream lines(out);
        std::string kept;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("speed overlay: ", 0) != 0) kept += line + "\n";
        return kept;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        auto table = [&](const char* program) {
            return testsupport::spawn({program, SPEED_HOST_RUNPATH, SPEED_HOST_ORIGIN, SPEED_PLUGIN_ORIGIN, c.host});
        };
        testsupport::Spawned plain = table(SPEED_LOAD_TABLE);
        testsupport::Spawned overlaid = table(SPEED_LOAD_TABLE_OVERLAY);
        EXPECT_EQ(plain.status, c.status) << plain.out;
        EXPECT_EQ(overlaid.status, plain.status) << overlaid.out;
        // The overlay's install says which game it found, first.
        const std::string banner = "***** Engine2D Game *****\n";
        ASSERT_EQ(overlaid.out.compare(0, banner.size(), banner), 0) << "no install:\n" << overlaid.out;
        EXPECT_EQ(withoutLog(overlaid.out.substr(banner.size())), plain.out);
        ASSERT_GE(plain.out.size(), c.rows.size());
        EXPECT_EQ(plain.out.substr(plain.out.size() - c.rows.size()), c.rows) << plain.out;
    }
}

TEST(SpeedClockRebinding, RescansWhileAnotherThreadOpensAndCloses) {
    ASSERT_TRUE(installMarker());
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0}, missed{0};
    std::thread opener([&] {
        while (!stop.load()) {
            void* handle = nullptr;
            Reader opened = openedReader(&handle);
            if (!opened) break;
            loads.fetch_add(1);
            if (readWith(opened) != kMarker) missed.fetch_add(1);
            dlclose(handle);
        }
    });
    // 1,000 rescans, and on until the opener has made a few loads.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; (i < 1000 || loads.load() < 20) && std::chrono::steady_clock::now() < deadline; ++i) {
        speed_overlay::rescanLoadedImages();
    }
    stop = true;
    opener.join();
    EXPECT_GT(loads.load(), 0);
    // Every load that returned read the replacement.
    EXPECT_EQ(missed.load(), 0);
    void* handle = nullptr;
    Reader opened = openedReader(&handle);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(readWith(opened), kMarker);
    dlclose(handle);
}

} // namespace
