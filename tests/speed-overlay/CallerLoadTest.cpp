// Where a load through the overlay borrows its return address: in the
// caller's own code, at a site whose unwind row the overlay can honour, found
// from rsp in code without a frame pointer and from rbp in code with one (so
// the table's unwinding rows, RebindingTest.cpp, pass both kinds). A host
// without unwind tables still has its loads resolved as its own, through a
// site that no unwinder reads; the program's own requests borrow nothing.

#include "speed-overlay/CallerLoad.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>

namespace {

using OpenMode = void* (*)(const char*, int);

void programCode() {}

TEST(CallerLoad, BorrowedSitesLieInTheCallersCode) {
    struct Case {
        const char* host;
        bool unwinds;
        bool framePointer;
    };
    const Case cases[] = {{SPEED_HOST_FRAMELESS, true, false},
                          {SPEED_HOST_FRAMED, true, true},
                          {SPEED_HOST_UNTABLED, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        void* host = dlopen(c.host, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(host, nullptr) << dlerror();
        auto open = reinterpret_cast<OpenMode>(dlsym(host, "speed_fixture_open_mode"));
        ASSERT_NE(open, nullptr);
        const speed_overlay::BorrowedSite site = speed_overlay::borrowedSiteFor(reinterpret_cast<const void*>(open));
        Dl_info siteObject{}, hostObject{};
        ASSERT_NE(dladdr(site.at, &siteObject), 0);
        ASSERT_NE(dladdr(reinterpret_cast<const void*>(open), &hostObject), 0);
        EXPECT_STREQ(siteObject.dli_fname, hostObject.dli_fname);
        EXPECT_EQ(*static_cast<const uint8_t*>(site.at), 0xC3);
        EXPECT_EQ(site.unwinds, c.unwinds);
        EXPECT_EQ(site.framePointer, c.framePointer);
        // A plug-in by its bare name, found through the host's RUNPATH.
        void* plugin = open("libspeed_fixture_bare.so", RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(plugin, nullptr) << dlerror();
        if (plugin) dlclose(plugin);
        dlclose(host);
    }
    EXPECT_EQ(speed_overlay::borrowedSiteFor(reinterpret_cast<const void*>(&programCode)).at, nullptr);
}

} // namespace
