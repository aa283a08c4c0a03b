#pragma once
// What a show of the text input box asks for (jsb.showInputBox's options).

#include <cstdint>
#include <string>

namespace engine {

struct InputBoxOptions {
    std::string defaultValue;
    int32_t maxLength = 0;
    bool multiple = false;
    bool confirmHold = false;
    std::string confirmType;
    std::string inputType;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

} // namespace engine
