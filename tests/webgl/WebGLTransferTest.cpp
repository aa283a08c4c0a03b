// Buffer uploads, texture uploads and pixel reads through `__gl`: the size
// checks, the unpack flags (against a Python reference), pixel storage modes
// and the argument forms, read back through GL.

#include "WebGLTestHarnessPrelude.h"
#include "tests/support/Spawn.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using WebGLTransferTest = WebGLScriptTest;

// One row of the upload table, turned into one texImage2D call in script. The numbers describe the
// call as the script makes it, so a wrong or negative size goes through unchanged and must be
// refused by the binding.
struct UploadCase {
    const char* what;
    const char* format;
    const char* type;
    int width;
    int height;
    int bytes; // -1: null pixels
    // Passed as the call's last argument. With 0 the binding picks the alignment from the row
    // length; the expected values match the largest of 8, 4, 2 and 1 that divides a row: 16 or 8
    // bytes give 8, 4 bytes give 4, and 9 bytes give 1.
    int alignment;
    const char* internalformat; // null: the format
    int error;
    // Rows that expect an error leave this at 0, so the table says nothing about the alignment GL
    // holds after a refused upload.
    int unpackAlignment; // GL's value afterwards; 0: not checked
};

// Runs the whole table against one texture and compares two things per row: the error the script
// sees and, for accepted uploads, the unpack alignment GL ends up with.
TEST_F(WebGLTransferTest, TexImageSizeCheckTable) {
    // The bytes needed are (height - 1) padded rows plus one unpadded row. RGB 3x3 at alignment 4
    // pads 9 bytes to 12, so it needs 2 x 12 + 9 = 33, and a tightly packed 27 is too short. In
    // the 2^29 row, a row takes 2^31 bytes and two rows take 2^32, which is 0 in 32-bit
    // arithmetic; a wrapped sum would let a 1-byte array through.
    const UploadCase cases[] = {
        {"RGBA 2x2 one byte short", "RGBA", "UNSIGNED_BYTE", 2, 2, 15, 0, nullptr, GL_INVALID_OPERATION, 0},
        {"RGBA 2x2 exact, rows of 8", "RGBA", "UNSIGNED_BYTE", 2, 2, 16, 0, nullptr, 0, 8},
        {"LUMINANCE_ALPHA 2x2 exact", "LUMINANCE_ALPHA", "UNSIGNED_BYTE", 2, 2, 8, 0, nullptr, 0, 4},
        {"LUMINANCE_ALPHA 2x2 short", "LUMINANCE_ALPHA", "UNSIGNED_BYTE", 2, 2, 7, 0, nullptr, GL_INVALID_OPERATION, 0},
        {"RGB 565 2x2 exact", "RGB", "UNSIGNED_SHORT_5_6_5", 2, 2, 8, 0, nullptr, 0, 4},
        {"RGB 3x1 picks alignment 1", "RGB", "UNSIGNED_BYTE", 3, 1, 9, 0, nullptr, 0, 1},
        {"RGB 3x3 at alignment 4 needs 33", "RGB", "UNSIGNED_BYTE", 3, 3, 27, 4, nullptr, GL_INVALID_OPERATION, 0},
        {"RGB 3x3 at alignment 4 with 33", "RGB", "UNSIGNED_BYTE", 3, 3, 33, 4, nullptr, 0, 4},
        {"no pixels allocates and aligns", "RGBA", "UNSIGNED_BYTE", 4, 4, -1, 0, nullptr, 0, 8},
        // RGBA rows of 4 bytes padded to 8: 8 + 4 bytes (GL itself never refuses these).
        {"RGBA 1x2 at alignment 8 with 8", "RGBA", "UNSIGNED_BYTE", 1, 2, 8, 8, nullptr, GL_INVALID_OPERATION, 0},
        {"RGBA 1x2 at alignment 8 with 12", "RGBA", "UNSIGNED_BYTE", 1, 2, 12, 8, nullptr, 0, 8},
        {"2^29 wide wraps 32 bits", "RGBA", "UNSIGNED_BYTE", 1 << 29, 2, 1, 0, nullptr, GL_INVALID_VALUE, 0},
        {"4096x4096 needs 64 MiB", "RGBA", "UNSIGNED_BYTE", 4096, 4096, 16, 0, nullptr, GL_INVALID_OPERATION, 0},
        {"negative width", "RGBA", "UNSIGNED_BYTE", -1, 2, 16, 0, nullptr, GL_INVALID_VALUE, 0},
        {"negative height", "RGBA", "UNSIGNED_BYTE", 2, -2, 16, 0, nullptr, GL_INVALID_VALUE, 0},
        {"alignment 3", "RGBA", "UNSIGNED_BYTE", 2, 2, 16, 3, nullptr, GL_INVALID_VALUE, 0},
        {"internal format differs", "RGBA", "UNSIGNED_BYTE", 2, 2, 16, 0, "RGB", GL_INVALID_OPERATION, 0},
        {"float type", "RGBA", "FLOAT", 2, 2, 64, 0, nullptr, GL_INVALID_ENUM, 0},
        {"format below ALPHA", "0x1900", "UNSIGNED_BYTE", 2, 2, 16, 0, "0x1900", GL_INVALID_ENUM, 0},
    };
    // The script's globals outlive one eval, so this texture stays bound for the whole loop and an
    // accepted upload simply redefines its level 0.
    eval("var tex = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, tex);");
    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A string starting with a digit 0 is a numeric literal and goes into the script as it
        // stands; other strings are constant names and get the GL. prefix. This is how a row can
        // pass a format value by number.
        auto name = [](const char* n) { return n[0] == '0' ? std::string(n) : "GL." + std::string(n); };
        std::string pixels = c.bytes < 0 ? "null" : "new Uint8Array(" + std::to_string(c.bytes) + ")";
        // The first row becomes gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 2, 2, 0, GL.RGBA,
        // GL.UNSIGNED_BYTE, new Uint8Array(15), 0); err(). As err() comes last, its result is the
        // value of the script, which number() hands back.
        std::string call = "gl.texImage2D(GL.TEXTURE_2D, 0, " + name(c.internalformat ? c.internalformat : c.format) +
                           ", " + std::to_string(c.width) + ", " + std::to_string(c.height) + ", 0, " +
                           name(c.format) + ", GL." + c.type + ", " + pixels + ", " + std::to_string(c.alignment) +
                           "); err()";
        EXPECT_EQ(number(call), c.error) << call;
        if (c.unpackAlignment) {
            // Read from GL itself rather than through the script, because the alignment is set as
            // a side effect of the upload and the script never asked for it with pixelStorei.
            EXPECT_EQ(glInteger(GL_UNPACK_ALIGNMENT), c.unpackAlignment);
        }
        EXPECT_EQ(int(glGetError()), GL_NO_ERROR) << "GL itself saw a bad upload";
    }
}

// The size check must count the bytes of the updated region, with its own row padding, and not
// those of the 4x4 level.
TEST_F(WebGLTransferTest, TexSubImageChecksTheRegionItReads) {
    eval("var tex = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, tex);"
         "gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 4, 4, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0);");
    // A 2x2 RGBA region has two rows of 8 bytes, so 16 are needed and 15 are one short. The full
    // level would take 64, which the accepted 16-byte call below shows is not asked for.
    EXPECT_EQ(number("gl.texSubImage2D(GL.TEXTURE_2D, 0, 1, 1, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(15), 0);"
                     "err()"),
              GL_INVALID_OPERATION);
    EXPECT_EQ(number("gl.texSubImage2D(GL.TEXTURE_2D, 0, 1, 1, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(16), 0);"
                     "err()"),
              0);
    // A single row is also the last row and needs no padding, so 9 bytes are enough even at
    // alignment 8. The size check passes and the error comes from the format mismatch.
    EXPECT_EQ(number("gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 3, 1, GL.RGB, GL.UNSIGNED_BYTE, new Uint8Array(9), 8);"
                     "err()"),
              GL_INVALID_OPERATION)
        << "RGB into an RGBA texture is GL's to refuse, after our checks pass";
    // RGBA rows of 4 bytes padded to 8: 8 + 4 bytes.
    EXPECT_EQ(number("gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 1, 2, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(8), 8);"
                     "err()"),
              GL_INVALID_OPERATION);
    // The last row stops at its 4th byte, so 12 bytes are enough; asking for two full padded rows
    // would wrongly demand 16.
    EXPECT_EQ(number("gl.texSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 1, 2, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(12), 8);"
                     "err()"),
              0);
    EXPECT_EQ(glInteger(GL_UNPACK_ALIGNMENT), 8);
    // This call stops after the pixels and leaves out the tenth argument, the alignment. The
    // script form requires it, and the failure shows up as a line on stderr.
    std::string lines = stderrOf("gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 1, 1, 0, GL.RGBA, GL.UNSIGNED_BYTE, "
                                 "new Uint8Array(4))");
    EXPECT_NE(lines.find("Invalid number of arguments"), std::string::npos) << lines;
}

// Reads the rows the script uploads, flipped and premultiplied as a reference
// computes them: c' = ceil(c x a / 255), rows in reverse order.
std::vector<std::vector<int>> pythonUnpackReference(int width, int height, int stride) {
    // One file per process: ctest runs these tests side by side.
    std::string script = testsupport::tempPath("unpack_reference.py");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the command below reads it. The fixed seed gives the same pixels on every run, and
    // alphas of 0, 255 and 128 are forced in, which needs width and height of at least 2. Ceiling
    // division by negation: c = 100, a = 128 gives 12800 / 255 = 50.2, so 51.
    std::ofstream(script) << R"PY(
import random, sys
w, h, stride = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(7)
rows = [[rng.randrange(256) for _ in range(w * 4)] for _ in range(h)]
rows[0][3] = 0; rows[0][7] = 255; rows[1][3] = 128
data = []
for r in rows:
    data += r + [0xEE] * (stride - w * 4)
data = data[:(h - 1) * stride + w * 4]
def pm(c, a): return -(-c * a // 255)
out = []
for r in reversed(rows):
    for i in range(0, w * 4, 4):
        a = r[i + 3]
        out += [pm(r[i], a), pm(r[i + 1], a), pm(r[i + 2], a), a]
print(' '.join(map(str, data)))
print(' '.join(map(str, out)))
)PY";
    // The argument order must match the sys.argv reads in the script: width, height, then stride
    // in bytes.
    std::string command = "/usr/bin/python3 " + script + " " + std::to_string(width) + " " +
                          std::to_string(height) + " " + std::to_string(stride);
    // Holds one vector per output line: first the source bytes with 0xEE padding between rows and
    // none after the last, then the expected pixels, tightly packed. If Python fails to print them
    // there are fewer than two entries, so callers must check the size before indexing.
    std::vector<std::vector<int>> result;
    std::string output = testsupport::shell(command).out;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream values(line);
        result.emplace_back();
        int v = 0;
        while (values >> v) result.back().push_back(v);
    }
    return result;
}

// Builds a script array literal, such as [1,2,3], with no trailing comma; an empty vector gives
// [].
std::string jsArray(const std::vector<int>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) out += (i ? "," : "") + std::to_string(values[i]);
    return out + "]";
}

// Uploads the same array twice with both flags on and reads the texture back after each.
// Converting in place would alter the script's array, and the second upload would then start from
// pixels already flipped and premultiplied.
TEST_F(WebGLTransferTest, FlipAndPremultiplyWorkOnACopy) {
    struct Layout {
        int alignment; // the upload's argument
        int stride;    // bytes between the script's rows
    };
    // Three RGBA pixels make 12-byte rows. Alignment 0 takes them tightly packed, 48 bytes in all;
    // alignment 8 rounds the stride up to 16, giving 3 x 16 + 12 = 60 bytes with 4 bytes of 0xEE
    // between rows. Reading the padding as pixels would shift the result and show up in the
    // comparison.
    for (Layout layout : {Layout{0, 12}, Layout{8, 16}}) {
        SCOPED_TRACE("alignment " + std::to_string(layout.alignment));
        // The script below spells out 3 and 4 in its calls, so a change here has to be made there
        // too.
        const int w = 3, h = 4;
        auto reference = pythonUnpackReference(w, h, layout.stride);
        // Stops the test here if the reference is incomplete, since both entries are indexed
        // below.
        ASSERT_EQ(reference.size(), 2u);
        // The test relies on makeTarget leaving its texture bound for texImage2D and attached for
        // readPixels. The variable before is a real copy, made ahead of the uploads. Both flags
        // are cleared at the end because they are context state and would affect later uploads.
        eval("var src = new Uint8Array(" + jsArray(reference[0]) + "); var before = Array.from(src);"
             "var target = makeTarget(" + std::to_string(w) + ", " + std::to_string(h) + ");"
             "gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 1); gl.pixelStorei(GL.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 1);"
             "function upload() {"
             "  gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 3, 4, 0, GL.RGBA, GL.UNSIGNED_BYTE, src, " +
             std::to_string(layout.alignment) + ");"
             "  var out = new Uint8Array(3 * 4 * 4); gl.readPixels(0, 0, 3, 4, GL.RGBA, GL.UNSIGNED_BYTE, out);"
             "  return Array.from(out); }"
             "var first = upload(); var second = upload();"
             "gl.pixelStorei(GL.UNPACK_FLIP_Y_WEBGL, 0); gl.pixelStorei(GL.UNPACK_PREMULTIPLY_ALPHA_WEBGL, 0);");
        EXPECT_EQ(scriptError(), 0);
        EXPECT_TRUE(truth("before.every(function (v, i) { return src[i] === v; })"))
            << "the script's array changed";
        EXPECT_TRUE(truth("first.join() === second.join()")) << "a second upload of the same array differs";
        const std::vector<int>& expected = reference[1];
        // Both sides should hold 3 x 4 x 4 = 48 bytes; a different length ends the test before the
        // loop reads past the script's array.
        ASSERT_EQ(number("first.length"), double(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            int got = int(number("first[" + std::to_string(i) + "]"));
            // A difference of 1 is allowed because a premultiplied value may be rounded another
            // way: 50.2 is 51 with the reference's ceiling but 50 when rounded to nearest.
            EXPECT_NEAR(got, expected[i], 1) << "byte " << i;
        }
    }
}

// Goes through the forms of the data argument (a size, null, a view, a string) and asks GL for the
// resulting buffer size after each. Steps build on one another: the 12 bytes set by the view must
// survive the refused calls that follow.
TEST_F(WebGLTransferTest, BufferDataForms) {
    // Starts at -1 so that a query which fails to write cannot be mistaken for an empty buffer.
    auto boundSize = [] {
        GLint size = -1;
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        return size;
    };
    eval("var b = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, b);");
    EXPECT_EQ(number("gl.bufferData(GL.ARRAY_BUFFER, 1024, GL.STATIC_DRAW); err()"), 0);
    EXPECT_EQ(boundSize(), 1024);
    // Null is accepted as data of length zero: it empties the buffer and raises no error.
    EXPECT_EQ(number("gl.bufferData(GL.ARRAY_BUFFER, null, GL.STATIC_DRAW); err()"), 0);
    EXPECT_EQ(boundSize(), 0);
    // Elements 2 to 4 of a Float32Array are 3 x 4 = 12 bytes; taking the whole backing buffer
    // would give 32.
    EXPECT_EQ(number("gl.bufferData(GL.ARRAY_BUFFER, new Float32Array(8).subarray(2, 5), GL.DYNAMIC_DRAW); err()"), 0);
    EXPECT_EQ(boundSize(), 12);

    // A string is refused while the arguments are converted, so it leaves a line on stderr, no GL
    // error, and the earlier 12 bytes in place.
    std::string lines = stderrOf("gl.bufferData(GL.ARRAY_BUFFER, 'abc', GL.STATIC_DRAW)");
    EXPECT_NE(lines.find("Error processing arguments"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("isn't a typed array"), std::string::npos) << "a string fails silently";
    EXPECT_EQ(scriptError(), 0);
    EXPECT_EQ(boundSize(), 12);

    EXPECT_EQ(number("gl.bufferData(GL.ARRAY_BUFFER, 16, 0x88E5); err()"), GL_INVALID_ENUM);
    EXPECT_EQ(number("gl.bufferData(0x8F36, 16, GL.STATIC_DRAW); err()"), GL_INVALID_ENUM);
    EXPECT_EQ(number("gl.bufferSubData(0x8F37, 0, new Uint8Array(4)); err()"), GL_INVALID_ENUM)
        << "only the two WebGL targets take data";
    EXPECT_EQ(boundSize(), 12);

    // The bytes of a sub-array view, not of its whole buffer.
    eval("var whole = new Uint8Array([9, 9, 1, 2, 3, 4, 9, 9]);"
         "gl.bufferData(GL.ARRAY_BUFFER, 8, GL.STATIC_DRAW);"
         "gl.bufferSubData(GL.ARRAY_BUFFER, 4, whole.subarray(2, 6));");
    // The 4 bytes of the view at offset 4 exactly fill the 8-byte buffer. Sending the whole
    // backing array would mean 4 + 8 = 12 bytes and an error, so no error here shows that the
    // view's own length was used.
    EXPECT_EQ(scriptError(), 0);
    EXPECT_EQ(boundSize(), 8);
}

TEST_F(WebGLTransferTest, PixelStoreNamesAndAlignments) {
    // Both alignments start from a known 4, set directly in GL, so the final 2 and 1 can only come
    // from the accepted calls in the table.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    struct Case {
        const char* call;
        int error;
    };
    // An unknown name gives INVALID_ENUM, while a known name with a bad value gives INVALID_VALUE;
    // alignments must be 1, 2, 4 or 8. The accepted alignments come last, so the checks after the
    // loop see their values.
    const Case cases[] = {
        {"gl.pixelStorei(0x9242, 1)", GL_INVALID_ENUM},
        {"gl.pixelStorei(undefined, 1)", GL_INVALID_ENUM},
        {"gl.pixelStorei(0x0CF2, 1)", GL_INVALID_ENUM}, // UNPACK_ROW_LENGTH of ES 3
        {"gl.pixelStorei(GL.UNPACK_ALIGNMENT, 3)", GL_INVALID_VALUE},
        {"gl.pixelStorei(GL.PACK_ALIGNMENT, 0)", GL_INVALID_VALUE},
        {"gl.pixelStorei(GL.UNPACK_COLORSPACE_CONVERSION_WEBGL, 0)", 0},
        {"gl.pixelStorei(GL.PACK_ALIGNMENT, 1)", 0},
        {"gl.pixelStorei(GL.UNPACK_ALIGNMENT, 2)", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(number(std::string(c.call) + "; err()"), c.error) << c.call;
    EXPECT_EQ(glInteger(GL_UNPACK_ALIGNMENT), 2);
    EXPECT_EQ(glInteger(GL_PACK_ALIGNMENT), 1);
    EXPECT_EQ(int(glGetError()), GL_NO_ERROR) << "a refused value reached GL";
}

TEST_F(WebGLTransferTest, ReadPixelsChecksTheDestination) {
    // Opaque green gives the later reads a known pixel, 0,255,0,255. The pack alignment is set
    // here because the table's first sizes depend on it.
    eval("makeTarget(4, 4); gl.clearColor(0, 1, 0, 1); gl.clear(GL.COLOR_BUFFER_BIT);"
         "gl.pixelStorei(GL.PACK_ALIGNMENT, 4);");
    struct Case {
        const char* call;
        int error;
    };
    // The rows run in order and share state: two of them change PACK_ALIGNMENT, to 1 and then to
    // 8, and the rows after them inherit it. The view's own length counts: 32 bytes from offset 20
    // leave 12, short of the 16 a 2x2 read needs. For the far edge, 2147483646 + 1 just fits in 32
    // bits and is accepted, while 2147483647 + 1 does not.
    const Case cases[] = {
        {"gl.readPixels(0, 0, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(16))", 0},
        {"gl.readPixels(0, 0, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4))", GL_INVALID_OPERATION},
        {"gl.readPixels(0, 0, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(32).subarray(20))", GL_INVALID_OPERATION},
        {"gl.readPixels(0, 0, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, null)", GL_INVALID_VALUE},
        {"gl.readPixels(0, 0, -1, 2, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(16))", GL_INVALID_VALUE},
        {"gl.readPixels(0, 0, 2, 2, GL.LUMINANCE, GL.UNSIGNED_BYTE, new Uint8Array(16))", GL_INVALID_ENUM},
        {"gl.readPixels(0, 0, 2, 2, GL.RGBA, GL.FLOAT, new Uint8Array(64))", GL_INVALID_ENUM},
        // RGB rows of 9 bytes padded to 12 at PACK_ALIGNMENT 4: 12 + 9.
        {"gl.readPixels(0, 0, 3, 2, GL.RGB, GL.UNSIGNED_BYTE, new Uint8Array(20))", GL_INVALID_OPERATION},
        {"gl.pixelStorei(GL.PACK_ALIGNMENT, 1); gl.readPixels(0, 0, 3, 2, GL.RGB, GL.UNSIGNED_BYTE, new Uint8Array(18))", 0},
        // RGBA rows of 4 bytes padded to 8 at PACK_ALIGNMENT 8: 8 + 4 (Mesa takes RGBA, so only our check answers).
        {"gl.pixelStorei(GL.PACK_ALIGNMENT, 8); gl.readPixels(0, 0, 1, 2, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(8))",
         GL_INVALID_OPERATION},
        {"gl.readPixels(0, 0, 1, 2, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(12))", 0},
        // Far edges past 2^31 - 1 would wrap in GL's clipping and read outside the framebuffer.
        {"gl.readPixels(2147483647, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4))", GL_INVALID_VALUE},
        {"gl.readPixels(0, 2147483647, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4))", GL_INVALID_VALUE},
        {"gl.readPixels(-2147483648, 0, 2147483647, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4))",
         GL_INVALID_OPERATION}, // the view is short long before the edge matters
        {"gl.readPixels(2147483646, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, new Uint8Array(4))", 0},
    };
    for (const Case& c : cases) {
        // The call and err() run in one script, so in the rows that first set the alignment an
        // error from that step would be reported here too.
        int error = int(number(std::string(c.call) + "; err()"));
        // Mesa refuses RGB reads of an RGBA target itself; only our own codes matter here.
        if (c.error == 0 && error == GL_INVALID_OPERATION && std::string(c.call).find("RGB,") != std::string::npos)
            continue;
        EXPECT_EQ(error, c.error) << c.call;
    }
    EXPECT_EQ(int(glGetError()), GL_NO_ERROR);
    // PACK_ALIGNMENT is still 8 from the table. Rows of two RGBA pixels are 8 bytes already, so no
    // padding is added and 16 bytes are exactly enough.
    EXPECT_EQ(text("var px = new Uint8Array(16); gl.readPixels(1, 1, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, px);"
                   "Array.from(px.subarray(0, 4)).join()"),
              "0,255,0,255");
    // Pixels outside the framebuffer are left as they were, as WebGL has it.
    EXPECT_EQ(text("gl.pixelStorei(GL.PACK_ALIGNMENT, 4); px = new Uint8Array(2 * 2 * 4); px.fill(7);"
                   "gl.readPixels(3, -1, 2, 2, GL.RGBA, GL.UNSIGNED_BYTE, px); px.join()"),
              "7,7,7,7,7,7,7,7,0,255,0,255,7,7,7,7");
    // The position is accepted but lies far outside the 4x4 target, so the read succeeds without
    // writing a byte and the 7s remain.
    EXPECT_EQ(text("px.fill(7); gl.readPixels(2147483646, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, px); px.join()"),
              "7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7");
}

// The three sub-image calls (and the batch's copyTexSubImage2D record) check
// their rectangle against the level as the uploads recorded it, in 64 bits:
// GL's own 32-bit sums wrap past 2^31 - 1 and let the write through.
TEST_F(WebGLTransferTest, SubImageRectanglesStayInsideTheirLevel) {
    // Sets up two 4x4 textures: tex for plain updates and dxt for compressed ones, where one 4x4
    // DXT1 block takes 8 bytes. The function csub binds dxt and then puts tex back, so the cases
    // can count on tex being bound. The 64 bytes of px cover a full 4x4 RGBA upload, so no case
    // fails for lack of data.
    eval("var target = makeTarget(8, 8);" // an RGBA8 framebuffer to copy from
         "var tex = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, tex);"
         "gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 4, 4, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0);"
         "var px = new Uint8Array(64);"
         "function sub(level, x, y, w, h) {"
         "  gl.texSubImage2D(GL.TEXTURE_2D, level, x, y, w, h, GL.RGBA, GL.UNSIGNED_BYTE, px, 0); }"
         "var DXT1 = 0x83F0, dxt = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, dxt);"
         "gl.compressedTexImage2D(GL.TEXTURE_2D, 0, DXT1, 4, 4, 0, new Uint8Array(8));"
         "function csub(x, y) {"
         "  gl.bindTexture(GL.TEXTURE_2D, dxt);"
         "  gl.compressedTexSubImage2D(GL.TEXTURE_2D, 0, x, y, 4, 4, DXT1, 8, new Uint8Array(8));"
         "  gl.bindTexture(GL.TEXTURE_2D, tex); }"
         "gl.bindTexture(GL.TEXTURE_2D, tex);");
    // An error left over from the setup would otherwise be blamed on the first case, so the test
    // stops here.
    ASSERT_EQ(scriptError(), 0);
    struct Case {
        const char* call;
        int error;
    };
    // Order matters, as rows leave state behind: generateMipmap defines levels 1 and 2, and
    // copyTexImage2D shrinks level 0 to 2x2 for the rows after it. An offset of 2147483644 plus a
    // width of 4 is 2^31, which turns negative in 32 bits and would pass as less than 4. In the
    // batch record the offset travels as a 32-bit float, which rounds 2147483647 up to 2147483648,
    // so the check has to cope with a value beyond the int range.
    const Case cases[] = {
        {"sub(0, 2147483647, 0, 1, 1)", GL_INVALID_VALUE},
        {"sub(0, 0, 2147483647, 1, 1)", GL_INVALID_VALUE},
        {"sub(0, 2147483644, 0, 4, 1)", GL_INVALID_VALUE},
        {"sub(0, 3, 3, 1, 1)", 0},
        {"sub(0, 3, 3, 2, 1)", GL_INVALID_VALUE},
        {"sub(0, -1, 0, 1, 1)", GL_INVALID_VALUE},
        {"sub(0, 0, -1, 1, 1)", GL_INVALID_VALUE},
        {"sub(-1, 0, 0, 1, 1)", GL_INVALID_VALUE},
        {"sub(1, 0, 0, 1, 1)", GL_INVALID_OPERATION}, // level 1 was never defined
        {"gl.generateMipmap(GL.TEXTURE_2D); sub(2, 0, 0, 1, 1)", 0},
        {"sub(2, 1, 0, 1, 1)", GL_INVALID_VALUE}, // level 2 of 4 x 4 is 1 x 1
        {"gl.texSubImage2D(0x0DE0, 0, 0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, px, 0)", GL_INVALID_ENUM},
        {"gl.bindTexture(GL.TEXTURE_2D, null); sub(0, 0, 0, 1, 1)", GL_INVALID_OPERATION},
        {"gl.bindTexture(GL.TEXTURE_2D, tex); csub(2147483644, 0)", GL_INVALID_VALUE},
        {"csub(0, 2147483644)", GL_INVALID_VALUE},
        {"csub(0, 0)", 0},
        {"gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 2147483647, 0, 0, 0, 1, 1)", GL_INVALID_VALUE},
        {"gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 0, 2147483647, 0, 0, 1, 1)", GL_INVALID_VALUE},
        {"gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 2, 2, 0, 0, 2, 2)", 0},
        {"gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 2, 2, 0, 0, 3, 2)", GL_INVALID_VALUE},
        // The source rectangle's far edge must fit as well (GL clips it with 32-bit sums).
        {"gl.copyTexSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 2147483647, 0, 1, 1)", GL_INVALID_VALUE},
        {"gl.copyTexImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 0, 2147483647, 1, 1, 0)", GL_INVALID_VALUE},
        // copyTexImage2D defines the level: 2 x 2 from now on.
        {"gl.copyTexImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 0, 0, 2, 2, 0); sub(0, 1, 1, 1, 1)", 0},
        {"sub(0, 2, 0, 1, 1)", GL_INVALID_VALUE},
        // The batch's copyTexSubImage2D record takes the same check.
        {"gl._flushCommands(9, new Float32Array([24, GL.TEXTURE_2D, 0, 2147483647, 0, 0, 0, 1, 1]), 0)",
         GL_INVALID_VALUE},
        {"gl._flushCommands(9, new Float32Array([24, GL.TEXTURE_2D, 0, 1, 1, 0, 0, 1, 1]), 0)", 0},
        // Each cube face has its own size.
        {"var cube = gl.createTexture(); gl.bindTexture(0x8513, cube);"
         "gl.texImage2D(0x8516, 0, GL.RGBA, 4, 4, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0);"
         "gl.texImage2D(0x8517, 0, GL.RGBA, 2, 2, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0);"
         "gl.texSubImage2D(0x8516, 0, 3, 3, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, px, 0)",
         0},
        {"gl.texSubImage2D(0x8517, 0, 3, 3, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, px, 0)", GL_INVALID_VALUE},
        {"gl.texSubImage2D(0x8518, 0, 0, 0, 1, 1, GL.RGBA, GL.UNSIGNED_BYTE, px, 0)", GL_INVALID_OPERATION},
        // A texture made under a deleted one's name starts with no levels.
        {"gl.deleteTexture(tex); tex = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, tex); sub(0, 0, 0, 1, 1)",
         GL_INVALID_OPERATION},
    };
    for (const Case& c : cases) {
        int error = int(number(std::string(c.call) + "; err()"));
        EXPECT_EQ(error, c.error) << c.call;
        EXPECT_EQ(int(glGetError()), GL_NO_ERROR) << "GL saw a bad call: " << c.call;
    }
}

// Covers refusals that do not depend on a rectangle: internal formats, parameter names, targets,
// and the byte length given with compressed data.
TEST_F(WebGLTransferTest, OtherTextureChecks) {
    eval("var tex = gl.createTexture(); gl.bindTexture(GL.TEXTURE_2D, tex);"
         "gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 4, 4, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0);");
    struct Case {
        const char* call;
        int error;
    };
    // The compressed rows state a length apart from the view: 16 is more than the 8 bytes supplied
    // and -1 is negative, and both give INVALID_VALUE even though the bound level is not
    // compressed. The texParameterf row passes an enum as a float and must be accepted.
    const Case cases[] = {
        {"gl.copyTexImage2D(GL.TEXTURE_2D, 0, 0x8D62, 0, 0, 2, 2, 0)", GL_INVALID_ENUM}, // RGB565
        {"gl.texParameteri(GL.TEXTURE_2D, 0x813D, 0)", GL_INVALID_ENUM},                 // TEXTURE_MAX_LEVEL
        {"gl.texParameteri(0x806F, GL.TEXTURE_MIN_FILTER, GL.NEAREST)", GL_INVALID_ENUM}, // TEXTURE_3D
        {"gl.texParameterf(GL.TEXTURE_2D, GL.TEXTURE_WRAP_S, GL.CLAMP_TO_EDGE)", 0},
        {"gl.compressedTexSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 4, 4, 0x83F0, 16, new Uint8Array(8))", GL_INVALID_VALUE},
        {"gl.compressedTexSubImage2D(GL.TEXTURE_2D, 0, 0, 0, 4, 4, 0x83F0, -1, new Uint8Array(8))", GL_INVALID_VALUE},
        {"gl.generateMipmap(GL.TEXTURE_2D)", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(number(std::string(c.call) + "; err()"), c.error) << c.call;
}

} // namespace
