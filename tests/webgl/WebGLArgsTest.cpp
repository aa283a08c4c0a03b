// The WebGL argument converters on real script values.

#include "WebGLTestFixture.h"

#include <string>
#include <vector>

namespace {

using WebGLArgsTest = WebGLTest;

// These helpers copy count elements out of the data, so a comparison with an expected list checks
// the length as well as the values.
std::vector<float> floats(const WebGLArrayData& d) { return {d.floats(), d.floats() + d.count}; }
std::vector<int> ints(const WebGLArrayData& d) { return {d.ints(), d.ints() + d.count}; }

// One WebGLArrayData serves every conversion here, so each successful call has to replace what the
// last one left, the owned flag included.
TEST_F(WebGLArgsTest, ArrayData) {
    WebGLArrayData d;
    ASSERT_TRUE(JSB_get_float_array_data(eval("[1, 2.5, true]"), &d));
    EXPECT_EQ(floats(d), (std::vector<float>{1.0f, 2.5f, 1.0f}));
    EXPECT_TRUE(d.owned);
    // Fractions are cut toward zero, so 2.9 gives 2 and -1.5 gives -1. 4294967297 is 2^32 + 1 and
    // wraps modulo 2^32 to 1.
    ASSERT_TRUE(JSB_get_int_array_data(eval("[1, 2.9, -1.5, 4294967297]"), &d));
    EXPECT_EQ(ints(d), (std::vector<int>{1, 2, -1, 1}));

    // The matching typed array is used in place, at its byte offset.
    se::Value view = eval("var buf = new ArrayBuffer(16); var f = new Float32Array(buf); f.set([1, 2, 3, 4]);"
                          "new Float32Array(buf, 4, 2)");
    // Byte offset 4 skips one float and the length is 2, so the view covers the 2 and 3 of [1, 2,
    // 3, 4].
    ASSERT_TRUE(JSB_get_float_array_data(view, &d));
    EXPECT_FALSE(d.owned);
    EXPECT_EQ(floats(d), (std::vector<float>{2, 3}));

    // Other element types are read as numbers, not reinterpreted.
    ASSERT_TRUE(JSB_get_float_array_data(eval("new Int32Array([1, -2])"), &d));
    EXPECT_EQ(floats(d), (std::vector<float>{1, -2}));
    // Six bytes must give six floats; reinterpreted in place they would hold only one whole float.
    ASSERT_TRUE(JSB_get_float_array_data(eval("new Uint8Array([1, 2, 3, 4, 5, 6])"), &d));
    EXPECT_EQ(d.count, 6u);
    ASSERT_TRUE(JSB_get_int_array_data(eval("new Float64Array([7.9, -3])"), &d));
    EXPECT_EQ(ints(d), (std::vector<int>{7, -3}));
    // An ArrayBuffer is read as 32-bit words.
    ASSERT_TRUE(JSB_get_int_array_data(eval("var b = new ArrayBuffer(12); new Int32Array(b).set([5, 6, 7]); b"), &d));
    EXPECT_EQ(ints(d), (std::vector<int>{5, 6, 7}));

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(JSB_get_float_array_data(eval("[]"), &d));
    EXPECT_FALSE(JSB_get_float_array_data(eval("new Float32Array(0)"), &d));
    EXPECT_FALSE(JSB_get_float_array_data(eval("({})"), &d));
    EXPECT_FALSE(JSB_get_float_array_data(eval("3"), &d));
    std::string err = ::testing::internal::GetCapturedStderr();
    // Four calls fail but the exact match leaves room for two messages, so at least two of them
    // are refused without a word. The messages carry no newline and run together.
    EXPECT_EQ(err, "Failed to get array dataFailed to get typed array data");
}

TEST_F(WebGLArgsTest, ViewBytes) {
    // -1 can't be a real length, so a call that succeeds without writing it would show.
    GLsizei length = -1;
    GLvoid* data = nullptr;
    ASSERT_TRUE(JSB_get_arraybufferview_dataptr(eval("var u = new Uint8Array([0,1,2,3,4,5,6,7]); u.subarray(3, 7)"),
                                                &length, &data));
    // subarray(3, 7) excludes its end: 7 - 3 = 4 bytes. The pointer must include the view's
    // offset, hence a first byte of 3.
    EXPECT_EQ(length, 4);
    EXPECT_EQ(static_cast<uint8_t*>(data)[0], 3);
    ASSERT_TRUE(JSB_get_arraybufferview_dataptr(eval("u.buffer"), &length, &data));
    EXPECT_EQ(length, 8);
    // null is a valid argument meaning no data: the call succeeds and must overwrite the 8 and the
    // pointer left by the previous one.
    ASSERT_TRUE(JSB_get_arraybufferview_dataptr(eval("null"), &length, &data));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(data, nullptr);

    ::testing::internal::CaptureStderr();
    // A number is refused silently, while the plain object below prints a line; separate captures
    // keep the two apart.
    EXPECT_FALSE(JSB_get_arraybufferview_dataptr(eval("3"), &length, &data));
    std::string silent = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(silent.empty());
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(JSB_get_arraybufferview_dataptr(eval("({})"), &length, &data));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "JSB_get_arraybufferview_dataptr: isn't a typed array!\n");
}

TEST_F(WebGLArgsTest, ObjectsAreCheckedForTheirKind) {
    eval("var t = gl.createTexture(); var b = gl.createBuffer();");
    engine::WebGLTexture* texture = nullptr;
    EXPECT_TRUE(jsb_webgl_value_to_object(eval("t"), &texture));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->name(), uint32_t(number("t._id")));
    // null converts successfully to a null pointer, so callers can't take true to mean that there
    // is an object.
    EXPECT_TRUE(jsb_webgl_value_to_object(eval("null"), &texture));
    EXPECT_EQ(texture, nullptr);

    EXPECT_FALSE(jsb_webgl_value_to_object(eval("b"), &texture));
    EXPECT_EQ(texture, nullptr);
    // Taking the code must also clear it, or the check for 0 below would see this one again.
    EXPECT_EQ(webglTakeEmulatedError(), uint32_t(GL_INVALID_OPERATION));
    EXPECT_FALSE(jsb_webgl_value_to_object(eval("({})"), &texture));
    EXPECT_FALSE(jsb_webgl_value_to_object(eval("1"), &texture));
    EXPECT_EQ(webglTakeEmulatedError(), 0u); // not WebGL objects: no code

    engine::WebGLObject* any = nullptr;
    // This converter takes any kind of WebGL object, so the caller has to look at type(); a plain
    // object is still refused.
    EXPECT_TRUE(jsb_webgl_value_to_any_object(eval("b"), &any));
    EXPECT_EQ(any->type(), engine::WebGLObject::Type::BUFFER);
    EXPECT_FALSE(jsb_webgl_value_to_any_object(eval("({})"), &any));
}

TEST_F(WebGLArgsTest, Truthiness) {
    // 0.5 and 256 rule out a plain cast to GLboolean: the first would truncate to 0 and the second
    // has a zero low byte. '0' is true because it is a non-empty string.
    const std::pair<const char*, bool> cases[] = {
        {"0", false}, {"NaN", false}, {"''", false}, {"null", false}, {"undefined", false}, {"false", false},
        {"0.5", true}, {"256", true}, {"-1", true}, {"'0'", true}, {"({})", true}, {"true", true},
    };
    for (const auto& [script, expected] : cases) {
        // 2 is neither GL_TRUE nor GL_FALSE, so an output left unwritten fails in both kinds of
        // case.
        GLboolean b = 2;
        EXPECT_TRUE(jsb_webgl_value_to_boolean(eval(std::string("(") + script + ")"), &b));
        EXPECT_EQ(b, expected ? GL_TRUE : GL_FALSE) << script;
    }
}

} // namespace
