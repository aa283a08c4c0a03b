#pragma once
// The first registration callback of every script-engine start: tells the
// scripts the window size in pixels and sets the GL viewport to it.
// Main thread only, with the GL context current.

#include <string>

namespace se {
class Object;
}

namespace engine {

// The device screen in pixels (points x scale in single precision, truncated).
int windowPixelWidth();
int windowPixelHeight();
// "window.innerWidth = W; window.innerHeight = H;"
std::string windowSizeScript(int width, int height);
// Evaluates that script, sets the viewport and enables depth writes. True.
bool registerWindowSize(se::Object* global);

} // namespace engine
