#pragma once
// A button: per state (normal, highlighted, selected, disabled; a state
// without its own value falls back to normal) a title, a title colour, an
// image and a background image; `selected` and `enabled` flags; any number
// of touch-up-inside targets. The background image fills the bounds; the
// image (at its own size) and the title (its intrinsic size) sit side by
// side, centred, each moved by its edge insets as the device's buttons do:
// a rectangle inset by (top, left, bottom, right) moves by ((left - right)
// / 2, (top - bottom) / 2). A disabled button takes no presses.
//
// Threads: main thread only.

#include "platform/ui/Image.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace platform::ui {

// The device's values, so that states combine as bits (selected | highlighted).
enum class ControlState { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };

class Button : public View {
public:
    static std::shared_ptr<Button> create(Rect frame = {});
    explicit Button(Rect frame = {}) : View(frame) {}

    void setTitle(const std::string& title, ControlState state = ControlState::Normal);
    std::string title(ControlState state = ControlState::Normal) const;
    void setTitleColor(Color color, ControlState state = ControlState::Normal);
    Color titleColor(ControlState state = ControlState::Normal) const;
    void setImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    std::shared_ptr<Image> image(ControlState state = ControlState::Normal) const;
    void setBackgroundImage(std::shared_ptr<Image> image, ControlState state = ControlState::Normal);
    std::shared_ptr<Image> backgroundImage(ControlState state = ControlState::Normal) const;
    double fontSize() const { return fontSize_; }
    void setFontSize(double size);
    FontWeight fontWeight() const { return weight_; }
    void setFontWeight(FontWeight weight);

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    // The state shown now: disabled, else selected and/or highlighted, else normal.
    ControlState state() const;
    // What the current state shows (with the fall-back to normal).
    std::string currentTitle() const { return title(state()); }
    std::shared_ptr<Image> currentImage() const { return image(state()); }

    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets insets);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets insets);
    // Intrinsic sizes: the current title in the button's font (one line),
    // the current image's size; the button's is their sum side by side.
    Size titleIntrinsicSize() const;
    Size imageSize() const;
    Size intrinsicContentSize() const;
    // Where the title and the image are drawn, in the button's bounds.
    Rect titleFrame() const;
    Rect imageFrame() const;

    using Target = std::function<void(Button& sender)>;
    // Adds a touch-up-inside target; targets run in the order added.
    void addTarget(Target target) { targets_.push_back(std::move(target)); }
    // Replaces every target with this one.
    void setTouchUpInsideTarget(Target target);
    // Runs the targets as a tap does (when enabled).
    void sendActions();

    bool acceptsPresses() const override { return enabled_; }
    void handlePress(PressPhase phase, Point point) override;
    // A press that ended inside: the touch-up-inside targets.
    bool handleTap() override;
    std::string displayedText() const override { return currentTitle(); }
    void drawContent(cairo_t* cr) const override;
    bool hasContent() const override { return true; }

private:
    template <typename T>
    static T lookUp(const std::map<int, T>& values, ControlState state, T fallback);
    void layoutContent(Rect* title, Rect* image) const;

    std::map<int, std::string> titles_;
    std::map<int, Color> titleColors_;
    std::map<int, std::shared_ptr<Image>> images_;
    std::map<int, std::shared_ptr<Image>> backgrounds_;
    double fontSize_ = 15;
    FontWeight weight_ = FontWeight::Regular;
    bool selected_ = false, enabled_ = true, highlighted_ = false;
    EdgeInsets titleInsets_, imageInsets_;
    std::vector<Target> targets_;
};

} // namespace platform::ui
