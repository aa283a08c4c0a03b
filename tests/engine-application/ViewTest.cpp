// The GL view on Mesa: its framebuffers, multisample resolve, and touches.

#include "engine/application/CCEAGLView.h"
#include "engine/application/EventDispatcher.h"
#include "engine/application/RegisterWindowSize.h"
#include "engine/foundation/ReleasePool.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/gl/Surface.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using engine::CCEAGLView;

namespace {

// Builds small views on a live GL context and checks them through GL queries, pixel reads and
// captured output. makeView() runs layoutSubviews() itself, because a view is not ready for
// drawing until it has been laid out. GL queries answer for whatever is current and bound, so the
// tests keep the view alive and bind a framebuffer before asking about it. The last two tests also
// start the shared script engine, and clean it up with the release pool so that nothing reaches
// the next test.
std::unique_ptr<CCEAGLView> makeView(uint32_t depthFormat, uint32_t samples = 0) {
    auto view = std::make_unique<CCEAGLView>(CCEAGLView::Frame{32, 16}, "RGBA8", depthFormat, false, samples != 0,
                                             samples, false, 2.0f);
    view->layoutSubviews();
    return view;
}

// Asks about the framebuffer bound at the moment, so the caller has to bind the one it means
// first. GL answers GL_NONE for a point with nothing attached.
GLint attachment(GLenum point) {
    GLint type = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    return type;
}

// A real headless surface whose presents fail when told to.
class FailingPresentSurface : public platform::Surface {
public:
    explicit FailingPresentSurface(std::unique_ptr<platform::Surface> real) : _real(std::move(real)) {}
    uint32_t defaultFramebuffer() const override { return _real->defaultFramebuffer(); }
    int width() const override { return _real->width(); }
    int height() const override { return _real->height(); }
    bool makeCurrent() override { return _real->makeCurrent(); }
    // The real present runs first, whatever the flag says; only the reported result is changed.
    bool present() override { return _real->present() && !fail; }
    std::vector<uint8_t> readPixels() override { return _real->readPixels(); }
    bool fail = false;

private:
    std::unique_ptr<platform::Surface> _real;
};

} // namespace

TEST(View, EveryFailedPresentIsLoggedOnce) {
    platform::SurfaceOptions options;
    options.width = 32;
    options.height = 16;
    auto owned = std::make_unique<FailingPresentSurface>(platform::Surface::create(options));
    // Ownership moves into the view below. This plain pointer keeps the flag within reach and is
    // valid only as long as the view lives.
    FailingPresentSurface* surface = owned.get();
    CCEAGLView view(std::move(owned), "RGBA8", 0x88F0, false, false, 0, 1.0f);
    view.layoutSubviews();
    ASSERT_TRUE(view.isReady());
    const std::string line = "engine: Failed to swap renderbuffer in CCEAGLView::swapBuffers\n";
    // Two failures in a row have to give a line each, and a success in between none, so a log that
    // reports only the first failure would not pass.
    for (bool fail : {false, true, true, false, true}) {
        surface->fail = fail;
        // Capturing starts anew for each present, so the text compared belongs to that one call.
        testing::internal::CaptureStdout();
        view.swapBuffers();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), fail ? line : "") << "present failing: " << fail;
    }
}

TEST(View, DepthFormatsGiveTheirAttachments) {
    struct Case {
        uint32_t format;
        bool depth;
        bool stencil;
    } cases[] = {{0x81A6, true, false}, {0x88F0, true, true}, {0x84F9, true, true}, {0, false, false}};
    for (const Case& c : cases) {
        auto view = makeView(c.format);
        ASSERT_TRUE(view->isReady()) << c.format;
        EXPECT_NE(view->defaultFramebuffer(), 0u);
        // The completeness check and the attachment queries below all refer to this binding.
        glBindFramebuffer(GL_FRAMEBUFFER, view->defaultFramebuffer());
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << c.format;
        EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0), GL_RENDERBUFFER);
        EXPECT_EQ(attachment(GL_DEPTH_ATTACHMENT), c.depth ? GL_RENDERBUFFER : GL_NONE) << c.format;
        EXPECT_EQ(attachment(GL_STENCIL_ATTACHMENT), c.stencil ? GL_RENDERBUFFER : GL_NONE) << c.format;
        EXPECT_EQ(view->width(), 32);
        EXPECT_EQ(view->height(), 16);
    }
}

TEST(View, MultisampledFramesAreResolvedAtPresent) {
#if defined(__SANITIZE_ADDRESS__)
    // Mesa keeps a few bytes of its multisample resolve until the process ends.
    __lsan::ScopedDisabler driverAllocations;
#endif
    auto view = makeView(0x88F0, 4);
    ASSERT_TRUE(view->isReady());
    ASSERT_TRUE(view->isMultisampling());
    GLint samples = 0;
    // GL_SAMPLES describes the bound framebuffer, so the multisample one has to be bound before
    // the query.
    glBindFramebuffer(GL_FRAMEBUFFER, view->msaaFramebuffer());
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 4);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    view->swapBuffers();
    // Drawing goes on into the multisample framebuffer.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), view->msaaFramebuffer());
    // The colour was cleared into the multisample framebuffer only, so finding it here shows that
    // the present resolved it.
    auto pixels = view->readPixels();
    ASSERT_EQ(pixels.size(), 32u * 16u * 4u);
    EXPECT_EQ(pixels[0], 255);
    // 0.5 * 255 is 127.5, which may round either way, hence the tolerance of 1.
    EXPECT_NEAR(pixels[1], 128, 1);
    EXPECT_EQ(pixels[2], 0);
    EXPECT_EQ(pixels[3], 255);
}

TEST(View, ATouchDownWhileTouchesArePreventedOnlyCompletesTheInputBox) {
    auto view = makeView(0x88F0);
    view->setMultipleTouchEnabled(true);
    se::ScriptEngine* se = se::ScriptEngine::getInstance();
    engine::EventDispatcher::init();
    se->start();
    ASSERT_TRUE(se->isValid());
    // Gives back an empty string for results that are not strings, such as that of the setup
    // script.
    auto eval = [se](const char* script) {
        se::Value result;
        EXPECT_TRUE(se->evalString(script, -1, &result)) << script;
        return result.isString() ? result.asString() : std::string();
    };
    eval("var jsb = {}; var calls = [];"
         "function record(name) { return function (t) {"
         "  calls.push(name + ':' + Array.prototype.map.call(t, function (x) { return x.identifier; }).join(',')); }; }"
         "jsb.onTouchStart = record('start'); jsb.onTouchMove = record('move');"
         "jsb.onTouchEnd = record('end'); jsb.onTouchCancel = record('cancel');");
    int completed = 0;
    // The completer is static and refers to the local counter, so it is taken off again before the
    // test returns.
    CCEAGLView::setInputBoxCompleter([&] { ++completed; });

    view->touchesBegan({{1, 3, 4}});  // before: takes slot 0
    view->setPreventTouchEvent(true);
    view->touchesBegan({{2, 3, 4}});  // while prevented: holds no slot
    EXPECT_EQ(completed, 1);
    // Touch 2 never got a slot, so its move and end find nothing to report. Touch 1 still holds
    // slot 0 and gets through although prevention is still on; otherwise the script would see a
    // start without an end.
    view->touchesMoved({{2, 5, 6}});
    view->touchesEnded({{2, 5, 6}});
    view->touchesMoved({{1, 5, 6}});
    view->touchesEnded({{1, 5, 6}});
    // Only the touch that began before the box blocked touches reaches the script.
    EXPECT_EQ(eval("calls.join('|')"), "start:0|move:0|end:0");

    CCEAGLView::setInputBoxCompleter(nullptr);
    se->cleanup();
    engine::ReleasePoolStack::getInstance()->currentPool()->clear();
}

TEST(RegisterWindowSize, TellsTheScriptsThePixelSize) {
    EXPECT_EQ(engine::windowSizeScript(750, 1334), "window.innerWidth = 750; window.innerHeight = 1334;");
    EXPECT_EQ(engine::windowPixelWidth(), 750); // 375 x 667 points at scale 2
    EXPECT_EQ(engine::windowPixelHeight(), 1334);

    // The registration callback sets GL state, as the viewport check below shows, so a view with
    // its context has to exist before the engine starts.
    auto view = makeView(0x88F0);
    se::ScriptEngine* se = se::ScriptEngine::getInstance();
    // Registered before start(), which runs it; the scripts below then find the size already set.
    se->addRegistrationCallback(engine::registerWindowSize);
    EXPECT_TRUE(se->start());
    se::Value w, h;
    se->evalString("window.innerWidth", -1, &w);
    // Read without the window prefix to show that window is the global object and its properties
    // are plain globals.
    se->evalString("innerHeight", -1, &h);
    EXPECT_EQ(w.asInt32(), 750);
    EXPECT_EQ(h.asInt32(), 1334);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // Entries 2 and 3 are width and height. They follow the device's pixel size, not the 32 x 16
    // view.
    EXPECT_EQ(viewport[2], 750);
    EXPECT_EQ(viewport[3], 1334);
    // Starts as GL_FALSE, so the check passes only if GL itself reports that depth writes are on.
    // With them off, clearing the depth buffer would have no effect.
    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    EXPECT_EQ(depthWrites, GL_TRUE);
    se->cleanup();
    engine::ReleasePoolStack::getInstance()->currentPool()->clear();
}
