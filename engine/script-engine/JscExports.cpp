#include "engine/script-engine/JscExports.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace se::detail {

namespace {

// The library's symbol of each name of kJscExportNames, in that order.
constexpr const char* kSymbols[] = {
    "_ZN3WTF20initializeMainThreadEv",
    "JSSynchronousGarbageCollectForDebugging",
    "JSReportExtraMemoryCost",
    "_ZN3JSC4Heap4sizeEv",
    "_ZN3JSC4Heap8capacityEv",
    "_ZN3JSC4Heap15extraMemorySizeEv",
    "_ZN3JSC4Heap12collectAsyncENS_9GCRequestE",
    "_ZN3JSC12JSLockHolderC1ERNS_2VME",
    "_ZN3JSC12JSLockHolderD1Ev",
};
static_assert(std::size(kSymbols) == std::size(kJscExportNames));

// Whether ENGINE_JSC_MISSING names `name` (or says "all").
bool namedMissing(const char* list, const char* name) {
    if (!list || !*list) return false;
    const std::string names = std::string(",") + list + ",";
    return names.find(",all,") != std::string::npos || names.find("," + std::string(name) + ",") != std::string::npos;
}

// The library that gives the public API this program calls (its soname
// stays across the library's updates), so that a name is looked up there
// and nowhere else; else the one that holds JSGlobalContextCreate.
void* publicLibrary() {
    if (void* library = dlopen("libjavascriptcoregtk-4.1.so.0", RTLD_LAZY | RTLD_NOLOAD)) return library;
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&JSGlobalContextCreate), &info) || !info.dli_fname) return nullptr;
    return dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
}

template <typename Function>
void take(void* symbol, Function* into) {
    *into = reinterpret_cast<Function>(symbol);
}

JscExports lookUp() {
    JscExports found;
    void* library = publicLibrary();
    const char* missingList = getenv("ENGINE_JSC_MISSING");
    void* symbols[std::size(kSymbols)] = {};
    std::string missing;
    for (size_t i = 0; i < std::size(kSymbols); ++i) {
        if (library && !namedMissing(missingList, kJscExportNames[i])) symbols[i] = dlsym(library, kSymbols[i]);
        if (!symbols[i]) missing += std::string(missing.empty() ? "" : ", ") + kJscExportNames[i];
    }
    take(symbols[0], &found.initializeMainThread);
    take(symbols[1], &found.collectSynchronously);
    take(symbols[2], &found.reportExtraMemoryCost);
    take(symbols[3], &found.heapSize);
    take(symbols[4], &found.heapCapacity);
    take(symbols[5], &found.heapExtraMemorySize);
    take(symbols[6], &found.heapCollectAsync);
    take(symbols[7], &found.lockHolderConstruct);
    take(symbols[8], &found.lockHolderDestruct);
    if (!missing.empty()) {
        fprintf(stderr, "ScriptEngine: JavaScriptCore does not export %s: the collector runs on its fallback\n",
                missing.c_str());
        fflush(stderr);
    }
    return found;
}

} // namespace

const JscExports& jscExports() {
    static const JscExports exports = lookUp();
    return exports;
}

} // namespace se::detail
