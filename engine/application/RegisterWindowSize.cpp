/*
 * Works out the device screen's size in pixels, hands it to the scripts as window.innerWidth and
 * window.innerHeight, and gives the GL viewport the same size.
 */
#include "engine/application/RegisterWindowSize.h"

#include "engine/webgl/GLStateCache.h"
#include "engine/script-engine/ScriptEngine.h"
#include "platform/device/DeviceProfile.h"

#include <cstdio>

namespace engine {

int windowPixelWidth() {
    const auto& profile = platform::DeviceProfile::current();
    // The cast drops any fraction: a product of 1125.9 gives 1125.
    return int(profile.screenWidth * profile.scale);
}

int windowPixelHeight() {
    const auto& profile = platform::DeviceProfile::current();
    return int(profile.screenHeight * profile.scale);
}

std::string windowSizeScript(int width, int height) {
    // The fixed text takes 44 characters and each int at most 11, so the result always fits.
    char script[200];
    snprintf(script, sizeof script, "window.innerWidth = %d; window.innerHeight = %d;", width, height);
    return script;
}

bool registerWindowSize(se::Object* /*global*/) {
    int width = windowPixelWidth();
    int height = windowPixelHeight();
    se::ScriptEngine::getInstance()->evalString(windowSizeScript(width, height).c_str());
    glStateCacheViewport(0, 0, width, height);
    glDepthMask(GL_TRUE);
    // Reports success whatever evalString returned.
    return true;
}

} // namespace engine
