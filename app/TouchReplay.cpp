#include "app/TouchReplay.h"

#include "engine/foundation/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/CCEAGLView.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace app {

std::optional<TouchReplay> TouchReplay::parse(const std::string& text) {
    TouchReplay replay;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string kind;
        Event event;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        FAIL_IF(!(words >> event.frame), std::nullopt, "touch replay line %d: no frame number", number);
        FAIL_IF(!(words >> kind), std::nullopt, "touch replay line %d: no event", number);
        static const std::pair<const char*, Kind> kKinds[] = {{"began", Kind::BEGAN}, {"moved", Kind::MOVED},
                                                              {"ended", Kind::ENDED}, {"cancelled", Kind::CANCELLED},
                                                              {"hide", Kind::HIDE},   {"show", Kind::SHOW}};
        auto it = std::find_if(std::begin(kKinds), std::end(kKinds), [&](auto& k) { return kind == k.first; });
        FAIL_IF(it == std::end(kKinds), std::nullopt, "touch replay line %d: unknown event \"%s\"", number,
                kind.c_str());
        event.kind = it->second;
        Touch touch;
        while (words >> touch.id) {
            FAIL_IF(!(words >> touch.x >> touch.y), std::nullopt, "touch replay line %d: a touch needs id x y",
                    number);
            event.touches.push_back(touch);
        }
        FAIL_IF(!words.eof(), std::nullopt, "touch replay line %d: a touch needs id x y", number);
        bool lifecycle = event.kind == Kind::HIDE || event.kind == Kind::SHOW;
        FAIL_IF(lifecycle != event.touches.empty(), std::nullopt,
                "touch replay line %d: touch events need touches, hide and show none", number);
        FAIL_IF(!replay._events.empty() && event.frame < replay._events.back().frame, std::nullopt,
                "touch replay line %d: frames must not go back", number);
        replay._events.push_back(std::move(event));
    }
    return replay;
}

std::optional<TouchReplay> TouchReplay::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    FAIL_IF(!in, std::nullopt, "touch replay: cannot read %s", path.c_str());
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

void TouchReplay::deliver(uint64_t frame, engine::Application& application) {
    while (_next < _events.size() && _events[_next].frame <= frame) {
        const Event& event = _events[_next++];
        engine::CCEAGLView* view = application.getView();
        std::vector<engine::CCEAGLView::SystemTouch> touches;
        for (const Touch& t : event.touches) touches.push_back({t.id, t.x, t.y});
        switch (event.kind) {
        case Kind::BEGAN: if (view) view->touchesBegan(touches); break;
        case Kind::MOVED: if (view) view->touchesMoved(touches); break;
        case Kind::ENDED: if (view) view->touchesEnded(touches); break;
        case Kind::CANCELLED: if (view) view->touchesCancelled(touches); break;
        case Kind::HIDE: application.applicationDidEnterBackground(); break;
        case Kind::SHOW: application.applicationWillEnterForeground(); break;
        }
    }
}

} // namespace app
