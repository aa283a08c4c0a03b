#pragma once
// A system button: a title and a title colour per state (normal,
// highlighted; a state without its own falls back to normal), centred in
// its bounds over its background, and a touch-up-inside target.
//
// Threads: main thread only.

#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <string>

namespace platform::ui {

enum class ControlState { Normal = 0, Highlighted = 1 };

class Button : public View {
public:
    static std::shared_ptr<Button> create(Rect frame = {});
    explicit Button(Rect frame = {}) : View(frame) {}

    void setTitle(const std::string& title, ControlState state = ControlState::Normal);
    std::string title(ControlState state = ControlState::Normal) const;
    void setTitleColor(Color color, ControlState state = ControlState::Normal);
    Color titleColor(ControlState state = ControlState::Normal) const;
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);

    using Target = std::function<void(Button& sender)>;
    void setTouchUpInsideTarget(Target target) { target_ = std::move(target); }

    bool acceptsPresses() const override { return true; }
    // A press that ended inside: the touch-up-inside target.
    bool handleTap() override;
    std::string displayedText() const override { return title(); }
    void drawContent(cairo_t* cr) const override;
    bool hasContent() const override { return true; }

private:
    std::map<ControlState, std::string> titles_;
    std::map<ControlState, Color> titleColors_;
    double fontSize_ = 15;
    Target target_;
};

} // namespace platform::ui
