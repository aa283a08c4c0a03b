// Call sequences that made GL read or write through a bad pointer: each runs
// in a child process, which must end normally with the WebGL errors recorded.
// Run under AddressSanitizer as well: a write past a script array fails there.

#include "WebGLTestHarnessPrelude.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Every case hands one script to runAndExit inside EXPECT_EXIT, so the parent judges the child by
// its exit code and by the text on its stderr. A bad memory access ends only the child, and shows
// as a failed case.
class WebGLDrawCrashTest : public WebGLScriptTest {
protected:
    void SetUp() override {
        // The style has to be set before EXPECT_EXIT runs. "threadsafe" starts the test binary
        // again for the child instead of only forking, so threads already running in the parent
        // cannot leave it with half-copied state; the child then goes through SetUp itself.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        WebGLScriptTest::SetUp();
    }

    // Runs the script (which returns the error codes it saw, as text) and
    // ends the process at once: its exit code says whether it got there.
    void runAndExit(const std::string& script) {
        // The codes go to stderr because that is the stream EXPECT_EXIT matches its pattern
        // against.
        std::string codes = text(script);
        std::fprintf(stderr, "codes: %s\n", codes.c_str());
        std::fflush(stderr);
        // _Exit skips destructors and exit handlers, so teardown cannot change the result. It need
        // not flush stdio either, hence the explicit flush before it.
        std::_Exit(0);
    }
};

// note() takes one code per call, so it follows each step under test and the joined text keeps
// their order. In the expected text 0 is no error, 1281 GL_INVALID_VALUE and 1282
// GL_INVALID_OPERATION.
constexpr const char* kScene = "makeTarget(8, 8); var prog = flatProgram(); gl.useProgram(prog); var seen = [];"
                               "function note() { seen.push(gl.getError()); }";

// With no array buffer bound, GL would take 65536 as a client memory address. The pointer is
// refused, and binding a 4096-byte buffer afterwards does not give attribute 0 a source, so the
// draw is refused too.
TEST_F(WebGLDrawCrashTest, AttributePointerWithNoBuffer) {
    EXPECT_EXIT(runAndExit(std::string(kScene) +
                           "gl.bindBuffer(GL.ARRAY_BUFFER, null);"
                           "gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 65536); note();"
                           "gl.enableVertexAttribArray(0);"
                           "var other = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, other);"
                           "gl.bufferData(GL.ARRAY_BUFFER, 4096, GL.STATIC_DRAW);"
                           "gl.drawArrays(GL.TRIANGLES, 0, 3); note();"
                           "seen.join(' ')"),
                ::testing::ExitedWithCode(0), "codes: 1282 1282\n");
}

// The first draw passes: six floats are three vertices of 8 bytes. After the delete, attribute 0
// must not fall back on `c`, although its 4096 bytes would be enough; arrays and elements are both
// tried.
TEST_F(WebGLDrawCrashTest, DeletedBufferStillEnabledThenDrawn) {
    EXPECT_EXIT(runAndExit(std::string(kScene) +
                           "var b = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, b);"
                           "gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1]), GL.STATIC_DRAW);"
                           "gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0); gl.enableVertexAttribArray(0);"
                           "gl.drawArrays(GL.TRIANGLES, 0, 3); note();"
                           "gl.deleteBuffer(b);"
                           "var c = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, c);"
                           "gl.bufferData(GL.ARRAY_BUFFER, 4096, GL.STATIC_DRAW);"
                           "gl.drawArrays(GL.TRIANGLES, 0, 3); note();"
                           "var e = gl.createBuffer(); gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, e);"
                           "gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 2]), GL.STATIC_DRAW);"
                           "gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, 0); note();"
                           "seen.join(' ')"),
                ::testing::ExitedWithCode(0), "codes: 0 1282 1282\n");
}

// The buffer holds 24 bytes, vertices 0 to 2. Index 60000 would read at byte 60000 x 8 = 480000.
TEST_F(WebGLDrawCrashTest, IndexPastTheVertexBuffer) {
    EXPECT_EXIT(runAndExit(std::string(kScene) +
                           "var b = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, b);"
                           "gl.bufferData(GL.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1]), GL.STATIC_DRAW);"
                           "gl.vertexAttribPointer(0, 2, GL.FLOAT, false, 0, 0); gl.enableVertexAttribArray(0);"
                           "var e = gl.createBuffer(); gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, e);"
                           "gl.bufferData(GL.ELEMENT_ARRAY_BUFFER, new Uint16Array([0, 1, 60000]), GL.STATIC_DRAW);"
                           "gl.drawElements(GL.TRIANGLES, 3, GL.UNSIGNED_SHORT, 0); note();"
                           "seen.join(' ')"),
                ::testing::ExitedWithCode(0), "codes: 1282\n");
}

// 8 x 8 RGBA pixels take 256 bytes, and the array has 4. A null target gives a different code,
// 1281.
TEST_F(WebGLDrawCrashTest, ShortReadPixelsTarget) {
    EXPECT_EXIT(runAndExit(std::string(kScene) +
                           "var small = new Uint8Array(4);"
                           "gl.readPixels(0, 0, 8, 8, GL.RGBA, GL.UNSIGNED_BYTE, small); note();"
                           "gl.readPixels(0, 0, 8, 8, GL.RGBA, GL.UNSIGNED_BYTE, null); note();"
                           "seen.join(' ')"),
                ::testing::ExitedWithCode(0), "codes: 1282 1281\n");
}

// 536870912 x 2 x 4 bytes is exactly 2^32, which wraps to 0 in 32 bits and would make a one-byte
// array look long enough. The second image needs 67108864 bytes and gets 16. In the third, 27
// bytes are three tight rows of 9; with rows starting at multiples of 4, reading would run to 12 +
// 12 + 9 = 33.
TEST_F(WebGLDrawCrashTest, OversizedTexImage) {
    EXPECT_EXIT(runAndExit(std::string(kScene) +
                           "var t = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, t);"
                           "gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 1);"
                           "gl.pixelStorei(GL.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);"
                           "gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 536870912, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE,"
                           "  new Uint8Array(1), 0); note();"
                           "gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 4096, 4096, 0, GL.RGBA, GL.UNSIGNED_BYTE,"
                           "  new Uint8Array(16), 0); note();"
                           "gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 3, 3, GL.RGB, GL.UNSIGNED_BYTE,"
                           "  new Uint8Array(27), 4); note();"
                           "seen.join(' ')"),
                ::testing::ExitedWithCode(0), "codes: 1281 1282 1282\n");
}

} // namespace
