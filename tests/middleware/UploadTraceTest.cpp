// The uploads of the frame driver as the driver sees them (apitrace): one
// glBufferData per non-empty buffer per frame, none for an empty frame or a
// frame without upload, and the element-array binding put back.

#include "MiddlewareFixture.h"
#include "tests/support/GLTrace.h"

#include <cstdlib>
#include <sstream>

namespace {

using namespace mwtest;
using testsupport::Trace;

// The traced side. MIDDLEWARE_TRACE_FRAMES lists frames: a number of quads,
// "-" before it for a frame without upload. An element buffer of its own is
// bound before the markers; its name is printed.
using MiddlewareTraceChild = MiddlewareTest;

TEST_F(MiddlewareTraceChild, DISABLED_Run) {
    const char* frames = std::getenv("MIDDLEWARE_TRACE_FRAMES");
    ASSERT_NE(frames, nullptr);
    MiddlewareManager* manager = MiddlewareManager::getInstance();
    QuadNode node(manager);
    manager->addTimer(&node);
    GLuint other = 0;
    glGenBuffers(1, &other);
    glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, other);
    std::printf("OTHER=%u IB=%u VB=%u\n", other, manager->getGLIBID(), manager->getGLVBID());
    glIsTexture(testsupport::kBeginMarker);
    std::istringstream list(frames);
    std::string frame;
    while (std::getline(list, frame, ',')) {
        bool upload = frame[0] != '-';
        node.quads.assign(size_t(std::abs(std::stoi(frame))), Quad{});
        if (upload) manager->update(0);
        else manager->updateWithoutUpload(0);
    }
    glIsTexture(testsupport::kEndMarker);
    glStateCacheBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glStateCacheDeleteBuffers(1, &other);
}

class UploadTraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (ChildProcess::find("apitrace").empty()) GTEST_SKIP() << "apitrace is not installed";
    }
    Trace trace(const std::string& frames) {
        return testsupport::traceChild("MiddlewareTraceChild.DISABLED_Run",
                                       {"MIDDLEWARE_TRACE_FRAMES=" + frames, "EGL_PLATFORM=surfaceless",
                                        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"});
    }
    static std::vector<std::string> matching(const Trace& t, const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& call : t.calls)
            if (call.rfind(prefix, 0) == 0) out.push_back(call);
        return out;
    }
    static std::string listing(const Trace& t) {
        std::string out;
        for (const std::string& call : t.calls) out += "  " + call + "\n";
        return out;
    }
};

TEST_F(UploadTraceTest, OneBufferDataPerNonEmptyBufferPerFrame) {
    // Two uploading frames of different sizes, an empty frame, a frame
    // without upload.
    Trace t = trace("2,3,0,-4");
    ASSERT_TRUE(t.ok) << t.failure;
    std::vector<std::string> uploads = matching(t, "glBufferData(");
    ASSERT_EQ(uploads.size(), 4u) << listing(t);
    EXPECT_NE(uploads[0].find("GL_ARRAY_BUFFER, size = 160,"), std::string::npos) << uploads[0];
    EXPECT_NE(uploads[0].find("GL_DYNAMIC_DRAW"), std::string::npos) << uploads[0];
    EXPECT_NE(uploads[1].find("GL_ELEMENT_ARRAY_BUFFER, size = 24,"), std::string::npos) << uploads[1];
    EXPECT_NE(uploads[1].find("GL_STATIC_DRAW"), std::string::npos) << uploads[1];
    EXPECT_NE(uploads[2].find("size = 240,"), std::string::npos) << uploads[2];
    EXPECT_NE(uploads[3].find("size = 36,"), std::string::npos) << uploads[3];

    // After each index upload the element binding is the one bound before.
    std::vector<std::string> elementBinds = matching(t, "glBindBuffer(target = GL_ELEMENT_ARRAY_BUFFER");
    ASSERT_FALSE(elementBinds.empty()) << listing(t);
    std::string last = elementBinds.back();
    for (size_t i = 1; i < elementBinds.size(); i += 2) EXPECT_EQ(elementBinds[i], last) << listing(t);
    EXPECT_EQ(elementBinds.size(), 4u) << listing(t);
}

TEST_F(UploadTraceTest, NothingForEmptyFramesOrFramesWithoutUpload) {
    Trace t = trace("0,-5,0");
    ASSERT_TRUE(t.ok) << t.failure;
    EXPECT_TRUE(matching(t, "glBufferData(").empty()) << listing(t);
    EXPECT_TRUE(matching(t, "glBindBuffer(").empty()) << listing(t);
}

} // namespace
