// A WebGL object that GL state still uses keeps its script object, and so
// its expandos, when the script drops every reference to it: each query that
// hands an object back gives that same object after a collection, never one
// the collector found dead. Two collections per round: one that finds the
// object dead without finalizing it (eden, no sweep) and one that finalizes.

#include "WebGLTestHarnessPrelude.h"

#include <cctype>
#include <string>

// Exported by JavaScriptCore but not declared: a collection of new objects
// that leaves the dead ones unfinalized.
extern "C" void JSSynchronousEdenCollectForDebugging(JSContextRef ctx);

namespace {

using WebGLExpandoTest = WebGLScriptTest;

constexpr int kRounds = 20;

// Shared by the cases: a linked program, a framebuffer kept by a variable.
const char* kSetup = R"JS(
var P = { VS: 'attribute vec2 pos; void main() { gl_Position = vec4(pos, 0.0, 1.0); }',
          FS: 'precision mediump float; void main() { gl_FragColor = vec4(1.0); }' };
var keptFramebuffer = gl.createFramebuffer();
var keptProgram = gl.createProgram();
// The object a query answers, checked for the round's expando without
// keeping it in a variable.
function check(r, tag) {
  return r !== null && typeof r === 'object' && r.expando1 === tag &&
         Object.getOwnPropertyNames(r).indexOf('expando1') >= 0;
}
true;
)JS";

struct QueryCase {
    const char* name;
    // Makes the object (bound or attached), gives it expando1 = TAG, keeps no reference.
    const char* bind;
    // The query answering the object.
    const char* query;
    // Lets the object go again.
    const char* unbind;
};

const QueryCase kCases[] = {
    {"TEXTURE_BINDING_2D",
     "gl.activeTexture(GL.TEXTURE0); var o = gl.createTexture(); o.expando1 = TAG; gl.bindTexture(GL.TEXTURE_2D, o);",
     "gl.getParameter(0x8069)", "gl.bindTexture(GL.TEXTURE_2D, null);"},
    {"TEXTURE_BINDING_2D of unit 3",
     "gl.activeTexture(GL.TEXTURE0 + 3); var o = gl.createTexture(); o.expando1 = TAG;"
     " gl.bindTexture(GL.TEXTURE_2D, o); gl.activeTexture(GL.TEXTURE0);",
     "(gl.activeTexture(GL.TEXTURE0 + 3), gl.getParameter(0x8069))",
     "gl.activeTexture(GL.TEXTURE0 + 3); gl.bindTexture(GL.TEXTURE_2D, null); gl.activeTexture(GL.TEXTURE0);"},
    {"TEXTURE_BINDING_CUBE_MAP",
     "var o = gl.createTexture(); o.expando1 = TAG; gl.bindTexture(0x8513, o);", "gl.getParameter(0x8514)",
     "gl.bindTexture(0x8513, null);"},
    {"ARRAY_BUFFER_BINDING", "var o = gl.createBuffer(); o.expando1 = TAG; gl.bindBuffer(GL.ARRAY_BUFFER, o);",
     "gl.getParameter(0x8894)", "gl.bindBuffer(GL.ARRAY_BUFFER, null);"},
    {"ELEMENT_ARRAY_BUFFER_BINDING",
     "var o = gl.createBuffer(); o.expando1 = TAG; gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, o);",
     "gl.getParameter(0x8895)", "gl.bindBuffer(GL.ELEMENT_ARRAY_BUFFER, null);"},
    {"FRAMEBUFFER_BINDING", "var o = gl.createFramebuffer(); o.expando1 = TAG; gl.bindFramebuffer(GL.FRAMEBUFFER, o);",
     "gl.getParameter(0x8CA6)", "gl.bindFramebuffer(GL.FRAMEBUFFER, null);"},
    {"RENDERBUFFER_BINDING", "var o = gl.createRenderbuffer(); o.expando1 = TAG; gl.bindRenderbuffer(0x8D41, o);",
     "gl.getParameter(0x8CA7)", "gl.bindRenderbuffer(0x8D41, null);"},
    {"CURRENT_PROGRAM", "var o = makeProgram(P.VS, P.FS, ['pos']); o.expando1 = TAG; gl.useProgram(o);",
     "gl.getParameter(0x8B8D)", "gl.useProgram(null);"},
    {"VERTEX_ATTRIB_ARRAY_BUFFER_BINDING",
     "var o = gl.createBuffer(); o.expando1 = TAG; gl.bindBuffer(GL.ARRAY_BUFFER, o);"
     " gl.vertexAttribPointer(1, 2, GL.FLOAT, false, 0, 0); gl.bindBuffer(GL.ARRAY_BUFFER, null);",
     "gl.getVertexAttrib(1, GL.VERTEX_ATTRIB_ARRAY_BUFFER_BINDING)",
     "var b = gl.createBuffer(); gl.bindBuffer(GL.ARRAY_BUFFER, b); gl.vertexAttribPointer(1, 2, GL.FLOAT, false, 0, 0);"
     " gl.bindBuffer(GL.ARRAY_BUFFER, null); gl.deleteBuffer(b);"},
    {"colour attachment (texture)",
     "gl.bindFramebuffer(GL.FRAMEBUFFER, keptFramebuffer); var o = gl.createTexture(); o.expando1 = TAG;"
     " gl.bindTexture(GL.TEXTURE_2D, o);"
     " gl.texImage2D(GL.TEXTURE_2D, 0, GL.RGBA, 4, 4, 0, GL.RGBA, GL.UNSIGNED_BYTE, null, 0);"
     " gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, o, 0);"
     " gl.bindTexture(GL.TEXTURE_2D, null);",
     "(gl.bindFramebuffer(GL.FRAMEBUFFER, keptFramebuffer),"
     " gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, 0x8CD1))",
     "gl.bindFramebuffer(GL.FRAMEBUFFER, keptFramebuffer);"
     " gl.framebufferTexture2D(GL.FRAMEBUFFER, GL.COLOR_ATTACHMENT0, GL.TEXTURE_2D, null, 0);"
     " gl.bindFramebuffer(GL.FRAMEBUFFER, null);"},
    {"depth attachment (renderbuffer)",
     "gl.bindFramebuffer(GL.FRAMEBUFFER, keptFramebuffer); var o = gl.createRenderbuffer(); o.expando1 = TAG;"
     " gl.bindRenderbuffer(0x8D41, o); gl.renderbufferStorage(0x8D41, 0x81A5, 4, 4);"
     " gl.framebufferRenderbuffer(GL.FRAMEBUFFER, 0x8D00, 0x8D41, o); gl.bindRenderbuffer(0x8D41, null);",
     "(gl.bindFramebuffer(GL.FRAMEBUFFER, keptFramebuffer),"
     " gl.getFramebufferAttachmentParameter(GL.FRAMEBUFFER, 0x8D00, 0x8CD1))",
     "gl.bindFramebuffer(GL.FRAMEBUFFER, keptFramebuffer);"
     " gl.framebufferRenderbuffer(GL.FRAMEBUFFER, 0x8D00, 0x8D41, null); gl.bindFramebuffer(GL.FRAMEBUFFER, null);"},
    {"attached shader",
     "var o = gl.createShader(GL.VERTEX_SHADER); o.expando1 = TAG; gl.attachShader(keptProgram, o);",
     "gl.getAttachedShaders(keptProgram)[0]",
     "gl.detachShader(keptProgram, gl.getAttachedShaders(keptProgram)[0]);"},
};

class WebGLExpandoCaseTest : public WebGLExpandoTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(WebGLExpandoCaseTest, TheBoundObjectKeepsItsExpandosAcrossCollections) {
    const QueryCase& c = GetParam();
    ASSERT_TRUE(truth(kSetup));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::string tag = "'v" + std::to_string(round) + "'";
        // Inside a function: no script variable keeps the object.
        eval(std::string("(function (TAG) { ") + c.bind + " })(" + tag + "); true");
        ASSERT_EQ(scriptError(), 0);
        JSSynchronousEdenCollectForDebugging(engine->getContext());
        EXPECT_TRUE(truth(std::string("check(") + c.query + ", " + tag + ")")) << "found dead, not finalized";
        collect();
        drain();
        EXPECT_TRUE(truth(std::string("check(") + c.query + ", " + tag + ")")) << "after a finalizing collection";
        eval(c.unbind);
        ASSERT_EQ(scriptError(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Queries, WebGLExpandoCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<QueryCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// The issue's own reproduction, all rounds in one script with a garbage
// maker in between: the texture's last holder is the binding.
TEST_F(WebGLExpandoTest, TheReproductionKeepsEveryRoundsExpando) {
    EXPECT_EQ(number(R"JS(
        function garbage() {
          function gcRec(n) { if (n < 1) return {}; var t = {i: 'ab' + n + (n / 100000)}; t += 'foo'; gcRec(n - 1); }
          for (var i = 0; i < 1000; i++) gcRec(10);
          var big = []; for (var j = 0; j < 200000; j++) big.push({j: j});
        }
        var kept = 0;
        for (var round = 0; round < 20; round++) {
          var instance = gl.createTexture();
          instance.expando1 = 'v' + round;
          gl.bindTexture(0x0DE1, instance);
          instance = null;
          garbage();
          var r = gl.getParameter(0x8069);
          if (r && r.expando1 === 'v' + round && Object.getOwnPropertyNames(r).length >= 1) kept++;
          r = null;
          gl.bindTexture(0x0DE1, null);
        }
        kept;
    )JS"),
              20);
}

// A batch binds by name alone: a texture whose script object the collector
// already found dead is bound. The query never hands that object out: it
// answers a new texture object for the same record, which the binding then
// keeps, with what the script gives it, as it keeps any bound object.
TEST_F(WebGLExpandoTest, ABatchedBindOfADeadObjectAnswersANewOne) {
    int windows = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const uint32_t id = uint32_t(
            number("var id = (function () { var t = gl.createTexture(); t.expando1 = 'x'; return t._id; })(); id"));
        JSSynchronousEdenCollectForDebugging(engine->getContext());
        // Found dead and not finalized: the map still has the handle.
        se::Object* handle = se::Object::findByNativePtr(engine::webglObjectMapFind(engine::WebGLObject::Type::TEXTURE, id));
        const bool window = handle && !handle->isAlive();
        if (handle) handle->dropReference();
        eval("gl._flushCommands(3, new Float32Array([6, GL.TEXTURE_2D, id]), 0)");
        ASSERT_EQ(scriptError(), 0);
        std::string answer = text(
            "var r = gl.getParameter(0x8069); r === null ? 'null' : !(r instanceof WebGLTexture) || r._id !== id ? 'other' :"
            " r.expando1 === 'x' ? 'itself' : 'new'");
        EXPECT_EQ(answer, window ? "new" : "itself");
        windows += window;
        // The binding keeps the answer, and what the script gave it, across collections.
        eval("r.expando2 = 'y'; r = null;");
        collect();
        drain();
        EXPECT_EQ(text("var q = gl.getParameter(0x8069); String(q instanceof WebGLTexture && q._id === id && q.expando2 === 'y')"),
                  "true");
        eval("gl.bindTexture(GL.TEXTURE_2D, null); q = null;");
        collect();
        drain();
    }
    // The dead, unfinalized object did come up.
    EXPECT_GT(windows, 0);
}

} // namespace
