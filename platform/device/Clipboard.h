#pragma once
// The general pasteboard's text. With a display (SDL video started) it is
// the desktop's clipboard; otherwise it lives in this process only.
// Main thread only (SDL's clipboard calls are).

#include <string>

namespace platform {

class Clipboard {
public:
    static std::string getText();
    static void setText(const std::string& text);
};

} // namespace platform
