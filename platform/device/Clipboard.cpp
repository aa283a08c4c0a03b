/*
 * Uses SDL's clipboard once SDL video is up and s_text before that; text set in one is not carried
 * over to the other.
 */
#include "platform/device/Clipboard.h"

#include <SDL.h>

namespace platform {

namespace {
std::string s_text;

bool hasDisplay() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }
} // namespace

std::string Clipboard::getText() {
    if (!hasDisplay()) return s_text;
    char* text = SDL_GetClipboardText();
    std::string result = text ? text : "";
    // SDL hands over ownership of the buffer, so it is freed after the copy above.
    SDL_free(text);
    return result;
}

void Clipboard::setText(const std::string& text) {
    if (!hasDisplay()) {
        s_text = text;
        return;
    }
    SDL_SetClipboardText(text.c_str());
}

} // namespace platform
