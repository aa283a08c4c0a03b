// Views read straight from JavaScriptCore's cells: every size a game hands
// the bindings, from a few bytes kept in the cell's own storage to buffers of
// megabytes, is read through the learned layout, with the bytes and length
// the script gave.

#include "EngineFixture.h"

#include "engine/script-engine/TypedArrayLayout.h"

#include <string>

namespace {

class TypedArrayLayoutTest : public EngineTest {};

TEST_F(TypedArrayLayoutTest, ViewsOfEverySizeAreReadThroughTheLayout) {
    if (!se::detail::typedArrayLayoutKnown()) GTEST_SKIP() << "views go through the C functions in this build";
    struct Case {
        const char* kind;
        size_t elements;
        size_t width;
    };
    const Case cases[] = {
        {"Uint8Array", 16, 1},           {"Uint8Array", 2048, 1},          {"Uint8Array", 64 * 1024, 1},
        {"Uint8Array", 1 << 20, 1},      {"Uint8Array", 16 << 20, 1},      {"Uint32Array", 300, 4},
        {"Uint32Array", 256 * 1024, 4}, {"Uint16Array", 3 << 20, 2},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.kind) + "(" + std::to_string(c.elements) + ")";
        se::Value v = eval("(function () { var v = new " + std::string(c.kind) + "(" + std::to_string(c.elements) +
                           "); v[0] = 7; v[v.length - 1] = 9; return v; })()");
        ASSERT_TRUE(v.isObject()) << what;
        se::detail::TypedArrayView view{};
        ASSERT_TRUE(se::detail::readTypedArray(v.asObject()->getJSObject(), &view)) << what;
        EXPECT_EQ(view.length, c.elements * c.width) << what;
        EXPECT_EQ(view.bytes[0], 7) << what;
        EXPECT_EQ(view.bytes[view.length - c.width], 9) << what; // the low byte, little-endian
    }
}

} // namespace
