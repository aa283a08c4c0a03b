// Nothing in the platform libraries reads the wall clock through
// gettimeofday: their timers and animations run on the monotonic run-loop
// clock, and the speed overlay's clock hook (which redirects gettimeofday)
// must not reach them. The check lists each object's undefined symbols.

#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

TEST(ClockRule, NoPlatformObjectCallsGettimeofday) {
    std::ifstream list(PLATFORM_OBJECTS_LIST);
    ASSERT_TRUE(list) << PLATFORM_OBJECTS_LIST;
    std::vector<std::string> objects;
    for (std::string line; std::getline(list, line);)
        if (!line.empty()) objects.push_back(line);
    ASSERT_GT(objects.size(), 50u);
    size_t checked = 0;
    for (const auto& object : objects) {
        auto nm = testsupport::spawn({"nm", "-u", object});
        ASSERT_EQ(nm.status, 0) << object;
        std::istringstream symbols(nm.out);
        for (std::string symbol; symbols >> symbol;) EXPECT_NE(symbol, "gettimeofday") << object;
        ++checked;
    }
    EXPECT_EQ(checked, objects.size());
    // The check sees what it looks for: an object that calls it shows it.
    std::string source = testsupport::tempPath("calls_gettimeofday.c"), object = source + ".o";
    std::ofstream(source) << "#include <sys/time.h>\nlong f(void){struct timeval t;gettimeofday(&t,0);return t.tv_sec;}\n";
    ASSERT_EQ(testsupport::spawn({"cc", "-c", "-x", "c", source, "-o", object}).status, 0);
    EXPECT_NE(testsupport::spawn({"nm", "-u", object}).out.find("gettimeofday"), std::string::npos);
    std::remove(source.c_str());
    std::remove(object.c_str());
}
