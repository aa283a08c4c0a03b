#pragma once
// Input replayed from a text file, for headless runs and tests. One event a
// line, delivered at the start of the given frame (0 is the first frame),
// in file order; '#' starts a comment:
//
//   <frame> began|moved|ended|cancelled <id> <x> <y> [<id> <x> <y> ...]
//   <frame> hide|show
//   <frame> text <characters>
//
// frames and ids are whole numbers 0 or above (digits only); ids name fingers,
// stable from began to ended; x and y are finite numbers in points, as the
// system reports touches. hide and show are the application going to the
// background and coming back (through the system lifecycle: resign active and
// enter background; enter foreground and become active). text is typed text
// (one word, UTF-8), handed to the keyboard as the window's text input is.
// Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Application;
}

namespace app {

class SystemLifecycle;

class TouchReplay {
public:
    struct Touch {
        uint64_t id = 0;
        float x = 0;
        float y = 0;
    };
    enum class Kind { BEGAN, MOVED, ENDED, CANCELLED, HIDE, SHOW, TEXT };
    struct Event {
        uint64_t frame = 0;
        Kind kind = Kind::BEGAN;
        std::vector<Touch> touches;
        std::string text; // TEXT
    };

    // Nothing (logged with the line number) when a line does not parse.
    static std::optional<TouchReplay> parse(const std::string& text);
    static std::optional<TouchReplay> load(const std::string& path);

    // Delivers the events of this frame: touches to the application's view,
    // hide and show to the lifecycle.
    void deliver(uint64_t frame, engine::Application& application, SystemLifecycle& lifecycle);

    const std::vector<Event>& events() const { return _events; }

private:
    std::vector<Event> _events;
    size_t _next = 0;
};

} // namespace app
