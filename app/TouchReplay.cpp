/*
 * Turns a text script into a list of events ordered by frame, then plays that list into the
 * running application. Parsing is all or nothing: the first bad line discards the whole replay.
 * Delivery walks the list once with a cursor that never goes back, so a replay object plays
 * through a single time and expects rising frame numbers. Touches take the shared routing through
 * the view layer, while hide and show go to the lifecycle and text to the keyboard.
 */
#include "app/TouchReplay.h"

#include "app/TouchRouting.h"

#include "app/SystemLifecycle.h"
#include "engine/foundation/Log.h"
#include "engine/application/Application.h"
#include "engine/application/CCEAGLView.h"
#include "platform/foundation/ReadFile.h"
#include "platform/ui/Keyboard.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace app {

namespace {

// A whole number 0 or above, all digits (no sign, point or exponent), within 64 bits.
std::optional<uint64_t> wholeNumber(const std::string& word) {
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars stops at the first character it cannot use, so "12a" yields 12 with end at the
    // 'a'; comparing end with the word's end rejects it. A value beyond 64 bits is reported
    // through ec.
    if (word.empty() || ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

std::optional<float> coordinate(const std::string& word) {
    float value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars accepts "inf" and "nan" for floats, hence the finite check. Negative values such
    // as "-3.5" pass.
    if (word.empty() || ec != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<TouchReplay> TouchReplay::parse(const std::string& text) {
    TouchReplay replay;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so messages give the line's place in
        // the file.
        ++number;
        // Without a '#', find gives npos and substr keeps the whole line. The cut comes before the
        // split into words, so "5 text a#b" types just "a".
        line = line.substr(0, line.find('#'));
        std::istringstream wordStream(line);
        std::vector<std::string> words;
        for (std::string word; wordStream >> word;) words.push_back(word);
        if (words.empty()) continue;
        Event event;
        auto frame = wholeNumber(words[0]);
        FAIL_IF(!frame, std::nullopt, "touch replay line %d: the frame \"%s\" is not a whole number 0 or above", number,
                words[0].c_str());
        event.frame = *frame;
        FAIL_IF(words.size() < 2, std::nullopt, "touch replay line %d: no event", number);
        static const std::pair<const char*, Kind> kKinds[] = {{"began", Kind::BEGAN}, {"moved", Kind::MOVED},
                                                              {"ended", Kind::ENDED}, {"cancelled", Kind::CANCELLED},
                                                              {"hide", Kind::HIDE},   {"show", Kind::SHOW},
                                                              {"text", Kind::TEXT}};
        auto it = std::find_if(std::begin(kKinds), std::end(kKinds), [&](auto& k) { return words[1] == k.first; });
        FAIL_IF(it == std::end(kKinds), std::nullopt, "touch replay line %d: unknown event \"%s\"", number,
                words[1].c_str());
        event.kind = it->second;
        // Text is finished here because its third word is not a finger id; it therefore needs its
        // own frame order check.
        if (event.kind == Kind::TEXT) {
            FAIL_IF(words.size() != 3, std::nullopt, "touch replay line %d: text needs one word", number);
            FAIL_IF(!replay._events.empty() && event.frame < replay._events.back().frame, std::nullopt,
                    "touch replay line %d: frames must not go back", number);
            event.text = words[2];
            replay._events.push_back(std::move(event));
            continue;
        }
        // After the frame and the event name come groups of three: "4 began 1 10 20 2 30 40" has 8
        // words, 6 past the first two, so two touches. Zero groups also pass here and are judged
        // below.
        FAIL_IF((words.size() - 2) % 3 != 0, std::nullopt, "touch replay line %d: a touch needs id x y", number);
        for (size_t i = 2; i < words.size(); i += 3) {
            auto id = wholeNumber(words[i]);
            FAIL_IF(!id, std::nullopt, "touch replay line %d: the finger id \"%s\" is not a whole number 0 or above",
                    number, words[i].c_str());
            auto x = coordinate(words[i + 1]);
            auto y = coordinate(words[i + 2]);
            FAIL_IF(!x || !y, std::nullopt, "touch replay line %d: a touch needs id x y", number);
            event.touches.push_back({*id, *x, *y});
        }
        bool lifecycle = event.kind == Kind::HIDE || event.kind == Kind::SHOW;
        // One comparison covers both mistakes: a touch event without touches, and hide or show
        // with some.
        FAIL_IF(lifecycle != event.touches.empty(), std::nullopt,
                "touch replay line %d: touch events need touches, hide and show none", number);
        // Equal frames are allowed and keep file order. deliver relies on this ordering to stop at
        // the first event still to come.
        FAIL_IF(!replay._events.empty() && event.frame < replay._events.back().frame, std::nullopt,
                "touch replay line %d: frames must not go back", number);
        replay._events.push_back(std::move(event));
    }
    return replay;
}

std::optional<TouchReplay> TouchReplay::load(const std::string& path) {
    std::optional<std::string> text = platform::readFile(path);
    if (!text) return std::nullopt;
    return parse(*text);
}

void TouchReplay::deliver(uint64_t frame, engine::Application& application, SystemLifecycle& lifecycle) {
    // With <= rather than ==, events of a frame that was skipped arrive late instead of blocking
    // the list: deliver(5) after deliver(2) also sends those of frames 3 and 4.
    while (_next < _events.size() && _events[_next].frame <= frame) {
        const Event& event = _events[_next++];
        // Without a view, touch events are still consumed, just not sent; hide, show and text do
        // not depend on it.
        engine::CCEAGLView* view = application.getView();
        std::vector<engine::CCEAGLView::SystemTouch> touches;
        for (const Touch& t : event.touches) touches.push_back({t.id, t.x, t.y});
        switch (event.kind) {
        case Kind::BEGAN: if (view) deliverTouches(*view, TouchPhase::BEGAN, touches); break;
        case Kind::MOVED: if (view) deliverTouches(*view, TouchPhase::MOVED, touches); break;
        case Kind::ENDED: if (view) deliverTouches(*view, TouchPhase::ENDED, touches); break;
        case Kind::CANCELLED: if (view) deliverTouches(*view, TouchPhase::CANCELLED, touches); break;
        case Kind::HIDE: lifecycle.hidden(); break;
        case Kind::SHOW: lifecycle.shown(); break;
        case Kind::TEXT: platform::ui::Keyboard::instance().insertText(event.text); break;
        }
    }
}

} // namespace app
