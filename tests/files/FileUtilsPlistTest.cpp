// Property lists to and from engine::Value, with Python's plistlib writing
// the fixtures (XML and binary) and reading back what we write.

#include <climits>
#include <gtest/gtest.h>

#include "FileUtilsTestSupport.h"
#include "engine/files/PlistValue.h"
#include "tests/support/PlistDocuments.h"

namespace {

using engine::Value;
using engine::ValueMap;
using engine::ValueVector;

// Checks property lists in both directions against Python's plistlib, so that reader and writer
// are not merely consistent with each other. Python writes fixtures into a scratch directory that
// getValueMapFromFile reads, and files written from Values are loaded by Python scripts whose exit
// status tells whether they match. The later PlistValue tests skip files and call toXml and parse
// directly to check the nesting limits.
class FileUtilsPlist : public ::testing::Test {
protected:
    filetest::ScratchDir dir;
    std::unique_ptr<engine::FileUtilsLinux> files = filetest::makeFileUtils();
};

// Dumps one value twice, as XML to the first argument and as binary to the second, so a single set
// of expectations covers both formats. The raw string leaves the backslash escapes for Python to
// interpret.
const char* kWriteEveryType = R"(
import datetime, plistlib, sys
value = {
    'nested': {'list': [1, True, 'two', [2.5]]},
    'yes': True, 'no': False,
    'int': 42, 'negative': -7,
    'big': 2**31 + 5, 'wide': 2**40 + 3,
    'real': 1.25,
    'date': datetime.datetime(2020, 1, 2, 3, 4, 5),
    'data': b'\x00\x01\x02',
    'text': 'h\u00e9llo <&> "q"',
}
for path, fmt in ((sys.argv[1], plistlib.FMT_XML), (sys.argv[2], plistlib.FMT_BINARY)):
    with open(path, 'wb') as f:
        plistlib.dump(value, f, fmt=fmt)
)";

TEST_F(FileUtilsPlist, ReadsEveryTypeFromXmlAndBinary)
{
    ASSERT_EQ(filetest::python(kWriteEveryType, {dir / "all.xml.plist", dir / "all.bin.plist"}), 0);
    for (const char* name : {"all.xml.plist", "all.bin.plist"}) {
        SCOPED_TRACE(name);
        ValueMap map = files->getValueMapFromFile(dir / name);
        // The count must come before the lookups: operator[] inserts a null Value for an absent
        // key, so without it the date and data checks would pass even if the reader had dropped
        // those keys.
        ASSERT_EQ(map.size(), 11u);

        const ValueVector& list = map["nested"].asValueMap().at("list").asValueVector();
        ASSERT_EQ(list.size(), 4u);
        EXPECT_EQ(list[0], Value(1));
        EXPECT_EQ(list[1], Value(true));
        EXPECT_EQ(list[2], Value("two"));
        EXPECT_EQ(list[3].asValueVector().at(0), Value(2.5));
        EXPECT_EQ(map["yes"], Value(true));
        EXPECT_EQ(map["no"], Value(false));
        EXPECT_EQ(map["int"], Value(42));
        EXPECT_EQ(map["negative"], Value(-7));
        // 2^31 + 5 is 2147483653; less 2^32 that is -2147483643.
        EXPECT_EQ(map["big"], Value(-2147483643)); // 2^31 + 5 cut to 32 bits
        EXPECT_EQ(map["wide"], Value(3));          // 2^40 + 3 cut to 32 bits
        EXPECT_EQ(map["real"], Value(1.25));
        EXPECT_TRUE(map["date"].isNull());
        EXPECT_TRUE(map["data"].isNull());
        EXPECT_EQ(map["text"], Value("h\xc3\xa9llo <&> \"q\""));
    }
}

TEST_F(FileUtilsPlist, WritesEveryValueTypeForPlistlib)
{
    // 4000000000 lies above the largest int, so it shows that unsigned values are written without
    // turning negative.
    ValueMap map{
        {"byte", Value(static_cast<unsigned char>(65))},
        {"int", Value(-5)},
        {"unsigned", Value(4000000000u)},
        {"float", Value(1.5f)},
        {"double", Value(0.1)},
        {"bool", Value(true)},
        {"text", Value("a<b>&\"c\" \xc3\xa9")},
        {"list", Value(ValueVector{Value(1), Value("x"), Value(ValueVector{Value(false)})})},
        {"map", Value(ValueMap{{"inner", Value(2.25)}, {"deeper", Value(ValueMap{{"k", Value("v")}})}})},
    };
    std::string path = dir / "out.plist";
    ASSERT_TRUE(files->writeValueMapToFile(map, path));

    // Compares JSON text instead of the objects, because Python holds True == 1 and 1.0 == 1 while
    // their JSON forms differ. Sorted keys make the order of entries irrelevant.
    const char* check = R"(
import json, plistlib, sys
got = plistlib.load(open(sys.argv[1], 'rb'))
want = {'byte': 65, 'int': -5, 'unsigned': 4000000000, 'float': 1.5, 'double': 0.1, 'bool': True,
        'text': 'a<b>&"c" \u00e9', 'list': [1, 'x', [False]],
        'map': {'inner': 2.25, 'deeper': {'k': 'v'}}}
ok = json.dumps(got, sort_keys=True) == json.dumps(want, sort_keys=True)
print(json.dumps(got, sort_keys=True))
sys.exit(0 if ok else 1)
)";
    // Receives what the script printed, so that a mismatch shows the values Python loaded.
    std::string seen;
    EXPECT_EQ(filetest::python(check, {path}, &seen), 0) << seen;

    ValueMap back = files->getValueMapFromFile(path);
    // 4000000000 less 2^32 is -294967296: the file holds the full number, as the script above
    // confirmed, but reading it back narrows it.
    EXPECT_EQ(back["unsigned"], Value(static_cast<int>(4000000000u))); // read back under the 32-bit rule
    EXPECT_EQ(back["map"].asValueMap().at("deeper").asValueMap().at("k"), Value("v"));
    EXPECT_EQ(back["double"], Value(0.1));
}

TEST_F(FileUtilsPlist, NoneIsStrippedFromMapsButFailsVectors)
{
    // Nulls sit in the outer map, in an inner map and in a vector inside that map, so the
    // stripping has to reach through both kinds of container.
    ValueMap map{{"keep", Value(1)}, {"drop", Value()},
                 {"inner", Value(ValueMap{{"gone", Value()}, {"list", Value(ValueVector{Value(), Value(2)})}})}};
    std::string path = dir / "map.plist";
    ASSERT_TRUE(files->writeValueMapToFile(map, path));
    EXPECT_EQ(map.count("drop"), 0u); // the caller's map lost it too
    EXPECT_EQ(map["inner"].asValueMap().count("gone"), 0u);
    EXPECT_EQ(map["inner"].asValueMap().at("list").asValueVector(), ValueVector{Value(2)});
    // The checks above look at the caller's map; this one shows that the file lost the nulls as
    // well.
    EXPECT_EQ(filetest::python("import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb'));"
                               "sys.exit(0 if d=={'keep':1,'inner':{'list':[2]}} else 1)",
                               {path}),
              0);

    std::string vectorPath = dir / "vector.plist";
    // Earlier contents make a refused write visible: the file must neither be emptied nor
    // replaced.
    filetest::writeFile(vectorPath, "old contents");
    // A null directly in the root vector fails the write, unlike the one above, which was removed
    // from a vector held by a map.
    EXPECT_FALSE(files->writeValueVectorToFile({Value(1), Value()}, vectorPath));
    EXPECT_EQ(filetest::readFile(vectorPath), "old contents");

    // Property list dictionaries have string keys, so a map with integer keys has no form to be
    // written in, and the write is refused before the file changes.
    ValueMap intKeys{{"ids", Value(engine::ValueMapIntKey{{1, Value(2)}})}};
    EXPECT_FALSE(files->writeToFile(intKeys, vectorPath));
    EXPECT_EQ(filetest::readFile(vectorPath), "old contents");
}

TEST_F(FileUtilsPlist, VectorsRoundTripAndRootsMustMatch)
{
    ASSERT_TRUE(files->writeValueVectorToFile({Value(1), Value("two"), Value(ValueMap{{"k", Value(true)}})},
                                              dir / "list.plist"));
    EXPECT_EQ(filetest::python("import plistlib,sys; d=plistlib.load(open(sys.argv[1],'rb'));"
                               "sys.exit(0 if d==[1,'two',{'k':True}] else 1)",
                               {dir / "list.plist"}),
              0);
    ValueVector vector = files->getValueVectorFromFile(dir / "list.plist");
    ASSERT_EQ(vector.size(), 3u);
    EXPECT_EQ(vector[1], Value("two"));

    EXPECT_TRUE(files->getValueMapFromFile(dir / "list.plist").empty()); // root is an array
    // The text ends after a key, with no value and no closing tags. What was read up to there must
    // not come back as a partial map.
    filetest::writeFile(dir / "broken.plist", "<plist><dict><key>a</key>");
    EXPECT_TRUE(files->getValueMapFromFile(dir / "broken.plist").empty());
    EXPECT_TRUE(files->getValueVectorFromFile(dir / "broken.plist").empty());
    // A missing file and empty data give an empty container too, the same result as a document
    // with the wrong root.
    EXPECT_TRUE(files->getValueMapFromFile(dir / "absent.plist").empty());
    EXPECT_TRUE(files->getValueMapFromData("", 0).empty());
}

TEST(PlistValue, DeepNestingIsRefused)
{
    // 600 wraps plus the vector passed to toXml make 601 levels. The writer has to answer false
    // for them.
    Value deep(1);
    for (int i = 0; i < 600; ++i)
        deep = Value(ValueVector{deep});
    std::string xml;
    EXPECT_FALSE(engine::PlistValue::toXml(ValueVector{deep}, xml));
}

// The reader's limit at its edge (script values hold fewer levels, so the
// script tests see only the refusals).
TEST(PlistValue, ReadsUpTo512LevelsOfXmlAndBinary)
{
    using namespace testsupport;
    // The document is a std::string because binary property lists can hold zero bytes, which would
    // cut a plain C string short.
    struct Case {
        const char* name;
        std::string bytes;
        bool dicts;
        int levels; // 0: refused
    };
    // Limits are tested on both sides, 512 read and 513 refused. An empty array counts as a level
    // though it holds nothing, while tags inside a comment do not count. The shared cases stay
    // shallow and instead test how many objects the references expand to.
    const Case cases[] = {
        {"xml arrays 512", xmlNested(512, false), false, 512},
        {"xml dicts 512", xmlNested(512, true), true, 512},
        {"xml arrays 513", xmlNested(513, false), false, 0},
        {"xml empty array at 513", xmlPlist(repeat("<array>", 512) + "<array/>" + repeat("</array>", 512)), false, 0},
        {"xml comment with tags", xmlNested(512, false, "<!-- <array><array> -->"), false, 512},
        {"binary arrays 512", binaryNested(512, false), false, 512},
        {"binary dicts 512", binaryNested(512, true), true, 512},
        {"binary arrays 513", binaryNested(513, false), false, 0},
        {"binary dicts 513", binaryNested(513, true), true, 0},
        // 2^10 copies of the innermost level: within the object limit.
        {"binary shared 10", binaryNested(10, false, true), false, 10},
        // 2^12 copies of it: past 4096 objects for a document of 200 bytes.
        {"binary shared 12", binaryNested(12, false, true), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Value root;
        bool read = engine::PlistValue::parse(c.bytes.data(), c.bytes.size(), root);
        EXPECT_EQ(read, c.levels > 0);
        int levels = 0;
        // Follows the first element, or the entry "a", down to the leaf without copying. The break
        // skips the increment, so levels counts the containers descended through: a root that is
        // no container gives 0, and so would an empty one.
        for (const Value* v = &root;; ++levels) {
            if (v->getType() == Value::Type::VECTOR && !v->asValueVector().empty())
                v = &v->asValueVector()[0];
            else if (v->getType() == Value::Type::MAP && v->asValueMap().count("a"))
                v = &v->asValueMap().at("a");
            else
                break;
        }
        // A refused document makes no promise about root, so its depth is compared just for
        // accepted ones.
        if (c.levels) EXPECT_EQ(levels, c.levels);
    }
}

} // namespace
