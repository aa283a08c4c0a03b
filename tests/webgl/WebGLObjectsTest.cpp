// WebGL object lifetimes: creation, explicit deletion, collection followed by
// the pool's drain, wrong-kind arguments, and the name maps.

#include "WebGLTestFixture.h"

#include "engine/script-engine/Class.h"

#include <string>
#include <vector>

namespace {

using WebGLObjectsTest = WebGLTest;

size_t count(const std::string& haystack, const std::string& needle) {
    size_t n = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
    return n;
}

TEST_F(WebGLObjectsTest, CreatedObjectsCarryTheirGLName) {
    uint32_t texture = uint32_t(number("var t = gl.createTexture(); t._id"));
    EXPECT_TRUE(truth("t instanceof WebGLTexture"));
    glBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_NE(engine::webglObjectMapFind(engine::WebGLObject::Type::TEXTURE, texture), nullptr);
    uint32_t program = uint32_t(number("var p = gl.createProgram(); p._id"));
    EXPECT_TRUE(glIsProgram(program));
}

TEST_F(WebGLObjectsTest, ACollectedObjectIsDestroyedOnceAtTheDrain) {
    // Bound once, then unbound: no GL state holds it any more.
    uint32_t name = uint32_t(number("(function () { var t = gl.createTexture(); gl.bindTexture(0x0DE1, t);"
                                    " gl.bindTexture(0x0DE1, null); return t._id; })()"));
    ASSERT_TRUE(glIsTexture(name));
    ::testing::internal::CaptureStdout();
    drain(); // the end of the frame that unbound it takes its root off
    collect();
    // Nothing happens inside the collection; the drain deletes.
    EXPECT_TRUE(glIsTexture(name));
    const std::string line = "Destroy WebGLTexture (" + std::to_string(name) + ") by GC\n";
    const std::string out = collectAfterTheNextScript({line}, ::testing::internal::GetCapturedStdout());
    EXPECT_EQ(count(out, line), 1u) << out;
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(engine::webglObjectMapFind(engine::WebGLObject::Type::TEXTURE, name), nullptr);
}

TEST_F(WebGLObjectsTest, AnExplicitDeleteLeavesNothingForTheCollector) {
    uint32_t name = uint32_t(number("(function () { var b = gl.createBuffer(); gl.bindBuffer(0x8892, b);"
                                    " var id = b._id; gl.deleteBuffer(b); gl.deleteBuffer(b);"
                                    " return b._id === id ? id : -1; })()"));
    EXPECT_FALSE(glIsBuffer(name));
    ::testing::internal::CaptureStdout();
    collect();
    drain();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Destroy"), std::string::npos) << out;
    EXPECT_EQ(engine::webglObjectMapFind(engine::WebGLObject::Type::BUFFER, name), nullptr);
}

// A dropped shader goes like any other object, as in a browser, unless a
// kept program has it attached: the program keeps it, and getAttachedShaders
// answers the script's own object.
TEST_F(WebGLObjectsTest, ShadersLiveWhileHeldOrAttached) {
    uint32_t dropped = uint32_t(number("var sh = gl.createShader(0x8B30); sh._id"));
    uint32_t attached = uint32_t(number("var p = gl.createProgram(); var a = gl.createShader(0x8B31);"
                                        " a.expando = 'mine'; gl.attachShader(p, a); var id = a._id; a = null; id"));
    eval("sh = null;");
    const std::string line = "Destroy WebGLShader (" + std::to_string(dropped) + ") by GC\n";
    const std::string out = collectAfterTheNextScript({line});
    EXPECT_EQ(count(out, line), 1u) << out;
    EXPECT_FALSE(glIsShader(dropped));
    EXPECT_TRUE(glIsShader(attached));
    EXPECT_TRUE(truth("gl.getAttachedShaders(p)[0].expando === 'mine'"));
    uint32_t second = uint32_t(number("var sh2 = gl.createShader(0x8B31); sh2._id"));
    eval("gl.deleteShader(sh2);");
    EXPECT_FALSE(glIsShader(second));
}

TEST_F(WebGLObjectsTest, DeletedFramebufferHoldsTheDefaultAndDeletesNothing) {
    uint32_t name = uint32_t(number("var fb = gl.createFramebuffer(); gl.bindFramebuffer(0x8D40, fb); fb._id"));
    eval("gl.deleteFramebuffer(fb); gl.bindFramebuffer(0x8D40, fb);");
    EXPECT_FALSE(glIsFramebuffer(name));
    EXPECT_EQ(uint32_t(glInteger(GL_FRAMEBUFFER_BINDING)), viewFramebuffer());
    ::testing::internal::CaptureStdout();
    eval("fb = null;");
    collect();
    drain();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("Destroy"), std::string::npos) << out;
    EXPECT_TRUE(glIsFramebuffer(viewFramebuffer()));
}

struct ArgumentCase {
    const char* script;
    const char* stderrText; // "" when nothing is printed
    int error;              // getError afterwards
};

TEST_F(WebGLObjectsTest, ArgumentFailures) {
    const ArgumentCase cases[] = {
        {"gl.deleteTexture(null)", "", 0},
        {"gl.deleteTexture(undefined)", "", 0},
        {"gl.deleteTexture(42)", "Error processing arguments", 0},
        {"gl.deleteTexture({})", "Error processing arguments", 0},
        {"gl.deleteTexture()", "Invalid number of arguments", 0},
        {"gl.createTexture(1)", "Invalid number of arguments", 0},
        {"gl.createShader(0)", "", GL_INVALID_ENUM},
        {"gl.createShader('x')", "Error processing arguments", 0},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::string err = stderrOf(std::string("var r = ") + c.script + ";");
        if (*c.stderrText) {
            EXPECT_NE(err.find(c.stderrText), std::string::npos) << err;
        } else {
            EXPECT_EQ(err.find("Error processing"), std::string::npos) << err;
        }
        EXPECT_TRUE(truth("r === undefined"));
        EXPECT_EQ(scriptError(), c.error);
    }
}

TEST_F(WebGLObjectsTest, AWrongKindObjectIsRefusedWithoutAGLCall) {
    eval("var tex = gl.createTexture(); var buf = gl.createBuffer(); var prog = gl.createProgram();");
    uint32_t textureName = uint32_t(number("tex._id"));
    uint32_t bufferName = uint32_t(number("buf._id"));
    glBindTexture(GL_TEXTURE_2D, textureName);
    glBindBuffer(GL_ARRAY_BUFFER, bufferName);
    const char* refused[] = {
        "gl.deleteTexture(buf)", "gl.deleteBuffer(tex)", "gl.bindTexture(0x0DE1, buf)", "gl.useProgram(tex)",
        "gl.bindFramebuffer(0x8D40, tex)", "gl.attachShader(prog, prog)", "gl.deleteProgram(buf)",
    };
    for (const char* script : refused) {
        SCOPED_TRACE(script);
        std::string err = stderrOf(std::string(script) + ";");
        EXPECT_NE(err.find("Error processing arguments"), std::string::npos) << err;
        EXPECT_EQ(scriptError(), GL_INVALID_OPERATION);
        EXPECT_EQ(int(glGetError()), GL_NO_ERROR);
    }
    EXPECT_TRUE(glIsTexture(textureName));
    EXPECT_TRUE(glIsBuffer(bufferName));
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), GLint(textureName));
    // Both records still own their names: collecting them deletes each once.
    eval("tex = buf = prog = null;");
    const std::vector<std::string> lines = {"Destroy WebGLTexture (" + std::to_string(textureName) + ") by GC\n",
                                            "Destroy WebGLBuffer (" + std::to_string(bufferName) + ") by GC\n"};
    const std::string out = collectAfterTheNextScript(lines);
    for (const std::string& line : lines) EXPECT_EQ(count(out, line), 1u) << out;
}

struct ObjectArgumentCase {
    const char* argument; // passed where a texture is expected
    bool binds;           // becomes the binding (else "Error processing arguments")
    int error;            // getError afterwards
};

// A WebGL object argument is read from the script object itself; whatever is
// not a live object of the six classes takes the general conversion and gets
// its answers. Each case runs three times: the frame remembers objects it has
// seen, and a remembered object must be refused or taken just the same.
TEST_F(WebGLObjectsTest, ObjectArgumentsOnceAndRemembered) {
    eval("var tex = gl.createTexture(); var other = gl.createTexture(); var buf = gl.createBuffer();"
         "var gone = gl.createTexture(); gl.deleteTexture(gone);");
    // An object of another bound class whose private slot holds the live
    // texture's record: it is not that texture.
    se::Class* foreignClass = se::Class::create("ForeignHolder", engine->getGlobalObject(), nullptr, nullptr);
    ASSERT_TRUE(foreignClass->install());
    se::Object* foreign = se::Object::createWithClass(foreignClass);
    engine->getGlobalObject()->setProperty("foreign", se::Value(foreign));
    se::Value texValue;
    ASSERT_TRUE(engine->getGlobalObject()->getProperty("tex", &texValue) && texValue.isObject());
    JSObjectSetPrivate(foreign->getJSObject(), JSObjectGetPrivate(texValue.asObject()->getJSObject()));

    const ObjectArgumentCase cases[] = {
        {"tex", true, 0},
        {"null", true, 0},
        {"undefined", true, 0},
        {"gone", true, 0}, // deleted: binds nothing, as null
        {"buf", false, GL_INVALID_OPERATION},
        {"foreign", false, 0},
        {"Object.create(tex)", false, 0},
        {"WebGLTexture.prototype", false, 0},
        {"new WebGLTexture()", false, 0},
        {"gl.getActiveAttrib", false, 0}, // a function
        {"3553", false, 0},
    };
    for (const ObjectArgumentCase& c : cases) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(c.argument) + ", round " + std::to_string(round));
            eval("gl.bindTexture(0x0DE1, other);");
            GLint before = glInteger(GL_TEXTURE_BINDING_2D);
            std::string err = stderrOf(std::string("var r = gl.bindTexture(0x0DE1, ") + c.argument + ");");
            EXPECT_EQ(err.find("Error processing arguments") != std::string::npos, !c.binds) << err;
            EXPECT_TRUE(truth("r === undefined"));
            EXPECT_EQ(scriptError(), c.error);
            GLint after = glInteger(GL_TEXTURE_BINDING_2D);
            if (!c.binds) {
                EXPECT_EQ(after, before);
            } else {
                EXPECT_EQ(after, std::string(c.argument) == "tex" ? GLint(number("tex._id")) : 0);
            }
        }
    }
    JSObjectSetPrivate(foreign->getJSObject(), nullptr);
}

// Names past the flat part of the name maps behave as small ones.
TEST_F(WebGLObjectsTest, MapsTakeSmallAndLargeNames) {
    using engine::WebGLObject;
    const size_t before = engine::webglObjectMapSize(WebGLObject::Type::RENDERBUFFER);
    const uint32_t names[] = {4095, 4096, 70000};
    std::vector<engine::WebGLRenderbuffer*> records;
    for (uint32_t name : names) {
        auto* record = new engine::WebGLRenderbuffer(name);
        engine::webglObjectMapInsert(record);
        records.push_back(record);
        EXPECT_EQ(engine::webglObjectMapFind(WebGLObject::Type::RENDERBUFFER, name), record);
    }
    EXPECT_EQ(engine::webglObjectMapSize(WebGLObject::Type::RENDERBUFFER), before + 3);
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Removed: the record forgets the name and nothing is deleted later.
        engine::webglObjectMapRemove(WebGLObject::Type::RENDERBUFFER, names[i]);
        EXPECT_EQ(engine::webglObjectMapFind(WebGLObject::Type::RENDERBUFFER, names[i]), nullptr);
        EXPECT_FALSE(records[i]->ownsName());
        records[i]->release();
    }
    EXPECT_EQ(engine::webglObjectMapSize(WebGLObject::Type::RENDERBUFFER), before);
}

// The maps never point at a dead record, and a reused name replaces a stale entry.
TEST_F(WebGLObjectsTest, MapEntriesFollowTheirRecords) {
    using engine::WebGLObject;
    GLuint name = 0;
    glGenTextures(1, &name);
    auto* first = new engine::WebGLTexture(name);
    engine::webglObjectMapInsert(first);
    // GL deleted the name behind the record's back and handed it out again.
    auto* second = new engine::WebGLTexture(name);
    engine::webglObjectMapInsert(second);
    EXPECT_EQ(engine::webglObjectMapFind(WebGLObject::Type::TEXTURE, name), second);
    EXPECT_FALSE(first->ownsName());
    ::testing::internal::CaptureStdout();
    first->release();
    EXPECT_EQ(engine::webglObjectMapFind(WebGLObject::Type::TEXTURE, name), second);
    second->release();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(count(out, "Destroy WebGLTexture"), 1u) << out;
    EXPECT_EQ(engine::webglObjectMapFind(WebGLObject::Type::TEXTURE, name), nullptr);
    EXPECT_FALSE(glIsTexture(name));
}

} // namespace
