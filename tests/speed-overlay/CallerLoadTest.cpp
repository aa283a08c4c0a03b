// Where a load through the overlay borrows its return address: in the
// caller's own code, at a site whose unwind row the overlay can honour, found
// from rsp in code without a frame pointer and from rbp in code with one (so
// the table's unwinding rows, RebindingTest.cpp, pass both kinds). A host
// with no such site (no unwind tables; rows that name a personality routine)
// is not borrowed from: its own call goes on to the C library. Either way its
// loads are resolved as its own; the program's own requests borrow nothing.

#include "speed-overlay/CallerLoad.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>

namespace {

using OpenMode = void* (*)(const char*, int);

void programCode() {}

TEST(CallerLoad, BorrowedSitesLieInTheCallersCode) {
    using speed_overlay::LoadWay;
    struct Case {
        const char* host;
        LoadWay way;
        bool framePointer;
    };
    const Case cases[] = {{SPEED_HOST_FRAMELESS, LoadWay::Borrowed, false},
                          {SPEED_HOST_FRAMED, LoadWay::Borrowed, true},
                          {SPEED_HOST_KEEPING, LoadWay::Borrowed, false},
                          {SPEED_HOST_LARGE_FRAME, LoadWay::Borrowed, false},
                          {SPEED_HOST_NEW_NAMESPACE, LoadWay::Borrowed, false},
                          {SPEED_HOST_CXX, LoadWay::StepAside, false},
                          {SPEED_HOST_UNTABLED, LoadWay::StepAside, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        void* host = dlopen(c.host, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(host, nullptr) << dlerror();
        auto open = reinterpret_cast<OpenMode>(dlsym(host, "speed_fixture_open_mode"));
        ASSERT_NE(open, nullptr);
        const speed_overlay::BorrowedSite site = speed_overlay::borrowedSiteFor(reinterpret_cast<const void*>(open));
        EXPECT_EQ(site.way, c.way);
        EXPECT_EQ(site.framePointer, c.framePointer);
        if (c.way == LoadWay::Borrowed) {
            Dl_info siteObject{}, hostObject{};
            ASSERT_NE(dladdr(site.at, &siteObject), 0);
            ASSERT_NE(dladdr(reinterpret_cast<const void*>(open), &hostObject), 0);
            EXPECT_STREQ(siteObject.dli_fname, hostObject.dli_fname);
            EXPECT_EQ(*static_cast<const uint8_t*>(site.at), 0xC3);
        }
        // A plug-in by its bare name, found through the host's RUNPATH.
        void* plugin = open("libspeed_fixture_bare.so", RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(plugin, nullptr) << dlerror();
        if (plugin) dlclose(plugin);
        dlclose(host);
    }
    EXPECT_EQ(speed_overlay::borrowedSiteFor(reinterpret_cast<const void*>(&programCode)).way, LoadWay::Direct);
}

} // namespace
