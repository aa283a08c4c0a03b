// A whole-file read tells a file that is not there from one that could not
// be read.

#include "platform/foundation/ReadFile.h"
#include "tests/support/Spawn.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sys/stat.h>

namespace {

using Status = platform::FileContents::Status;

TEST(ReadFileTest, AbsentOnlyWhenNotThere) {
    const std::string dir = testsupport::tempPath("read-file");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    std::ofstream(dir + "/text") << "bytes\n";
    std::ofstream(dir + "/empty");
    struct Case {
        const char* name;
        Status status;
        int error;
        const char* bytes;
    };
    const Case cases[] = {
        {"/text", Status::Read, 0, "bytes\n"},
        {"/empty", Status::Read, 0, ""},
        {"/missing", Status::Absent, ENOENT, ""},
        {"/text/below", Status::Absent, ENOTDIR, ""},
        {"", Status::Failed, EISDIR, ""}, // the folder itself: opened, its read fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::FileContents got = platform::readFileContents(dir + c.name);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.error, c.error);
        EXPECT_EQ(got.bytes, c.bytes);
        EXPECT_EQ(platform::readFile(dir + c.name).has_value(), c.status == Status::Read);
    }
}

} // namespace
