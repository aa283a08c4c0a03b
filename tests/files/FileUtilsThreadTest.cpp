// Readers on worker threads while the main thread changes the search paths;
// meant to run under ThreadSanitizer as well.

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "FileUtilsTestSupport.h"

namespace {

// Three threads look up files without pause while the main thread changes search paths, resolution
// orders and the cache of the same FileUtilsLinux. The main loop runs for at least 2000 changes
// and until 3000 reader rounds are done, then sets stop and joins. Readers count wrong results in
// an atomic that is checked after the join.
TEST(FileUtilsThreads, ReadersWhileSearchPathsChange)
{
    filetest::ScratchDir dir;
    filetest::writeFile(dir / "one/shared.txt", "from one");
    filetest::writeFile(dir / "two/shared.txt", "from two");
    filetest::writeFile(dir / "two/sub/only-two.txt", "deep");
    auto files = filetest::makeFileUtils();
    files->setDefaultResourceRootPath(dir.path());
    files->setSearchPaths({"one"});

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                std::string text = files->getStringFromFile("shared.txt");
                // Every configuration contains "one", so the file can always be found; an empty
                // text counts as a wrong result.
                if (text != "from one" && text != "from two")
                    bad.fetch_add(1);
                engine::Data data = files->getDataFromFile("sub/only-two.txt");
                // The file exists just below "two", so null is a valid answer while that path is
                // not set. Anything else must be the 4 bytes of "deep".
                if (!data.isNull() && data.getSize() != 4)
                    bad.fetch_add(1);
                files->isDirectoryExist("sub");
                reads.fetch_add(1);
            }
        });
    }
    // Keep changing the configuration until the readers have done plenty of
    // lookups across the changes.
    for (int i = 0; i < 2000 || reads.load() < 3000; ++i) {
        files->setSearchPaths(i % 2 ? std::vector<std::string>{"one"} : std::vector<std::string>{"two", "one"});
        // i = 7 sets "hd" and i = 14 clears it again. No such folder exists, so lookups fall back
        // to the plain directory.
        if (i % 7 == 0)
            files->setSearchResolutionsOrder(i % 14 ? std::vector<std::string>{"hd"} : std::vector<std::string>{});
        if (i % 11 == 0)
            files->addSearchPath("two");
        if (i % 13 == 0)
            files->purgeCachedEntries();
    }
    // Must precede the joins, or the readers would never leave their loops. The joins in turn keep
    // the captured locals alive long enough.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
