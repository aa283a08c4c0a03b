// Whole-file reads and zip entries (archives made by Python's zipfile).

#include <cstdlib>
#include <gtest/gtest.h>

#include "FileUtilsTestSupport.h"
#include "engine/files/ResizableBuffer.h"

namespace {

using Status = engine::FileUtils::FileReadStatus;

// Reads whole files and zip entries from a scratch directory that SetUp makes the default resource
// root, so bare names resolve there. Tables pair each name with the expected status or contents
// and put it through the reading calls. The zip test first has Python build one good archive and
// two damaged copies, then reads entries from them; the adapter test works in memory.
class FileUtilsRead : public ::testing::Test {
protected:
    void SetUp() override { files->setDefaultResourceRootPath(dir.path()); }

    filetest::ScratchDir dir;
    std::unique_ptr<engine::FileUtilsLinux> files = filetest::makeFileUtils();
};

TEST_F(FileUtilsRead, StatusAndContents)
{
    // The explicit length keeps the zero byte and what follows it; the constructor without a
    // length would stop after "a".
    std::string binary("a\0b\xff", 4);
    filetest::writeFile(dir / "bin.dat", binary);
    filetest::writeFile(dir / "empty.txt", "");
    ::mkdir((dir / "folder").c_str(), 0777);

    // An empty file and a missing one both have empty contents, so the status is what tells them
    // apart. The folder exists but cannot be read as a file, hence ReadFailed and not NotFound.
    struct Case {
        const char* name;
        Status status;
        std::string contents;
    } cases[] = {
        {"bin.dat", Status::Success, binary},
        {"empty.txt", Status::Success, ""},
        {"missing.txt", Status::NotFound, ""},
        {"", Status::NotFound, ""},
        {"folder", Status::ReadFailed, ""},
    };
    for (const Case& c : cases) {
        // Old text in the buffer shows that a successful read replaces it, even when the file is
        // empty.
        std::string text = "stale";
        engine::ResizableBufferAdapter<std::string> buffer(&text);
        EXPECT_EQ(files->readFileIntoBuffer(c.name, &buffer), c.status) << c.name;
        if (c.status == Status::Success)
            EXPECT_EQ(text, c.contents) << c.name;
        EXPECT_EQ(files->getStringFromFile(c.name), c.contents) << c.name;
        engine::Data data = files->getDataFromFile(c.name);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data.getBytes()), size_t(data.getSize())), c.contents);
    }

    int64_t size = -1;
    // Mode "r" still has to give the four bytes unchanged. The caller owns the result and releases
    // it with std::free.
    unsigned char* bytes = files->readFileBytes("bin.dat", "r", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size_t(size)), binary);
    std::free(bytes);
    EXPECT_EQ(files->readFileBytes("missing.txt", "rb", &size), nullptr);
    // The failed read must reset size, which still held 4 from the read before.
    EXPECT_EQ(size, 0);
}

TEST_F(FileUtilsRead, DataAdapterResizes)
{
    engine::Data data;
    engine::ResizableBufferAdapter<engine::Data> buffer(&data);
    buffer.resize(8);
    ASSERT_NE(buffer.buffer(), nullptr);
    // Index 7 is the last byte of the first size, so finding 42 there after growing to 16 shows
    // that the old contents were kept in full.
    static_cast<unsigned char*>(buffer.buffer())[7] = 42;
    buffer.resize(16);
    EXPECT_EQ(data.getSize(), 16);
    EXPECT_EQ(data.getBytes()[7], 42);
    // Size zero leaves the Data null, not allocated with no bytes.
    buffer.resize(0);
    EXPECT_TRUE(data.isNull());
}

// good.zip holds good.txt (deflated) and Stored.txt; truncated.zip declares
// 100 more bytes for good.txt than its data holds; corrupt.zip has one byte of
// Stored.txt flipped, so only the CRC tells.
const char* kMakeZips = R"(
import struct, sys, zipfile
folder = sys.argv[1]
good = bytes(range(256)) * 40
stored = b'stored text ' * 10
with zipfile.ZipFile(folder + '/good.zip', 'w') as z:
    z.writestr(zipfile.ZipInfo('good.txt'), good, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr(zipfile.ZipInfo('Stored.txt'), stored, compress_type=zipfile.ZIP_STORED)
raw = bytearray(open(folder + '/good.zip', 'rb').read())

truncated = bytearray(raw)
local = truncated.find(b'PK\x03\x04')
struct.pack_into('<I', truncated, local + 22, len(good) + 100)
central = truncated.find(b'PK\x01\x02')
struct.pack_into('<I', truncated, central + 24, len(good) + 100)
open(folder + '/truncated.zip', 'wb').write(truncated)

corrupt = bytearray(raw)
at = corrupt.find(stored)
corrupt[at + 3] ^= 0x20
open(folder + '/corrupt.zip', 'wb').write(corrupt)
)";

TEST_F(FileUtilsRead, ZipEntries)
{
    ASSERT_EQ(filetest::python(kMakeZips, {dir.path()}), 0);
    // Rebuilds the script's data: 40 runs of the 256 byte values are 10240 bytes, and below, 10
    // times 12 characters are 120.
    std::string good;
    for (int i = 0; i < 40; ++i)
        for (int b = 0; b < 256; ++b)
            good += static_cast<char>(b);
    std::string stored;
    for (int i = 0; i < 10; ++i)
        stored += "stored text ";

    // In truncated.zip the headers promise 10340 bytes for good.txt while its data gives 10240, so
    // the read must fail instead of returning a short result. Damage to one entry must leave the
    // other readable, which is why both damaged archives are also asked for their intact entry.
    struct Case {
        const char* archive;
        const char* entry;
        const std::string* contents; // null: the read must fail
    } cases[] = {
        {"good.zip", "good.txt", &good},
        {"good.zip", "Stored.txt", &stored},
        {"good.zip", "GOOD.txt", nullptr},   // names match case-sensitively
        {"good.zip", "stored.txt", nullptr},
        {"good.zip", "absent.txt", nullptr},
        {"truncated.zip", "good.txt", nullptr},
        {"truncated.zip", "Stored.txt", &stored},
        {"corrupt.zip", "Stored.txt", nullptr},
        {"corrupt.zip", "good.txt", &good},
        {"missing.zip", "good.txt", nullptr},
    };
    for (const Case& c : cases) {
        // Starting at -1 proves that a failed read sets size to 0 itself.
        int64_t size = -1;
        unsigned char* bytes = files->readZipEntry(dir / c.archive, c.entry, &size);
        if (!c.contents) {
            EXPECT_EQ(bytes, nullptr) << c.archive << ":" << c.entry;
            EXPECT_EQ(size, 0);
        } else {
            ASSERT_NE(bytes, nullptr) << c.archive << ":" << c.entry;
            EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size_t(size)), *c.contents);
        }
        // Freeing null does nothing, so failed reads need no branch of their own.
        std::free(bytes);
    }
    int64_t size = -1;
    EXPECT_EQ(files->readZipEntry("", "good.txt", &size), nullptr);
}

} // namespace
