// The view in an SDL2 window: a cleared and presented frame is what the X
// server shows. Runs under Xvfb (see CMakeLists.txt); skipped without a display.

#include "engine/application/CCEAGLView.h"
#include "tests/support/Spawn.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

TEST(Window, PresentedFramesReachTheScreen) {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    engine::CCEAGLView view({64, 48}, "RGBA8", 0x88F0, false, false, 0, true, 1.0f);
    view.layoutSubviews();
    ASSERT_TRUE(view.isReady());
    for (int i = 0; i < 3; ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, view.defaultFramebuffer());
        glClearColor(0.2f, 0.6f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        view.swapBuffers();
    }
    std::string shot = std::string(ENGINE_BINARY_DIR) + "/window-test-grab.png";
    ASSERT_EQ(testsupport::spawn({"import", "-window", "root", shot}).status, 0);
    // The grab must hold the whole window in the cleared colour.
    std::string count = "/usr/bin/python3 -c \"from PIL import Image; import sys; "
                        "img = Image.open(sys.argv[1]).convert('RGB'); "
                        "n = sum(1 for p in img.getdata() if abs(p[0]-51) <= 1 and abs(p[1]-153) <= 1 and p[2] == 255); "
                        "sys.exit(0 if n >= 64 * 48 else 1)\" " +
                        shot;
    EXPECT_EQ(testsupport::shell(count).status, 0);
}
