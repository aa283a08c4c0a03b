/*
 * Holds a button's looks in maps keyed by the control state's bits, and picks, lays out and draws
 * those that fit the state of the moment. Setters store a value and ask for a redraw; getters
 * resolve a state through lookUp(). Layout is not stored: drawContent() and the frame queries both
 * compute it with layoutContent(), so they agree. Presses change the highlight, and a tap runs the
 * targets.
 */
#include "platform/ui/Button.h"

#include <cairo.h>
#include <pango/pangocairo.h>

namespace platform::ui {

namespace {

// The system button's tint, for a title without a colour of its own.
constexpr Color kTint{0, 122.0 / 255, 1, 1};

} // namespace

std::shared_ptr<Button> Button::create(Rect frame) { return std::make_shared<Button>(frame); }

// Tries the exact state, then Selected if that bit is set, then Normal, then `fallback`. With
// values for 0 and 4, state 5 (selected | highlighted) gives the value of 4 and state 1 that of 0.
// A stored empty title or null image counts as found and stops the search.
template <typename T>
T Button::lookUp(const std::map<int, T>& values, ControlState state, T fallback) {
    auto it = values.find(int(state));
    if (it == values.end()) {
        // selected | highlighted falls back to selected before normal
        int bits = int(state);
        if (bits & int(ControlState::Selected)) it = values.find(int(ControlState::Selected));
        if (it == values.end()) it = values.find(int(ControlState::Normal));
    }
    return it == values.end() ? fallback : it->second;
}

void Button::setTitle(const std::string& title, ControlState state) {
    titles_[int(state)] = title;
    setNeedsDisplay();
}

std::string Button::title(ControlState state) const { return lookUp(titles_, state, std::string()); }

void Button::setTitleColor(Color color, ControlState state) {
    titleColors_[int(state)] = color;
    setNeedsDisplay();
}

Color Button::titleColor(ControlState state) const { return lookUp(titleColors_, state, kTint); }

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
    images_[int(state)] = std::move(image);
    setNeedsDisplay();
}

std::shared_ptr<Image> Button::image(ControlState state) const {
    return lookUp(images_, state, std::shared_ptr<Image>());
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, ControlState state) {
    backgrounds_[int(state)] = std::move(image);
    setNeedsDisplay();
}

std::shared_ptr<Image> Button::backgroundImage(ControlState state) const {
    return lookUp(backgrounds_, state, std::shared_ptr<Image>());
}

void Button::setFontSize(double size) {
    fontSize_ = size;
    setNeedsDisplay();
}

void Button::setFontWeight(FontWeight weight) {
    weight_ = weight;
    setNeedsDisplay();
}

void Button::setSelected(bool selected) {
    selected_ = selected;
    setNeedsDisplay();
}

void Button::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Disabling in mid-press ends the highlight, so enabling again does not show the button
    // pressed.
    if (!enabled) highlighted_ = false;
    setNeedsDisplay();
}

// Disabled hides the other flags: a selected, disabled button is 2, not 6. Selected and
// highlighted together give 4 | 1 = 5.
ControlState Button::state() const {
    if (!enabled_) return ControlState::Disabled;
    int bits = (selected_ ? int(ControlState::Selected) : 0) | (highlighted_ ? int(ControlState::Highlighted) : 0);
    return ControlState(bits);
}

void Button::setTitleEdgeInsets(EdgeInsets insets) {
    titleInsets_ = insets;
    setNeedsDisplay();
}

void Button::setImageEdgeInsets(EdgeInsets insets) {
    imageInsets_ = insets;
    setNeedsDisplay();
}

Size Button::titleIntrinsicSize() const {
    std::string text = currentTitle();
    if (text.empty()) return {0, 0};
    return TextMeasure::boundingRect(text, fontSize_, {kUnbounded, kUnbounded}, TextWrap::Word, weight_);
}

Size Button::imageSize() const {
    auto picture = currentImage();
    return picture ? picture->size() : Size{};
}

Size Button::intrinsicContentSize() const {
    Size t = titleIntrinsicSize(), i = imageSize();
    // Edge insets are not counted: a 40x18 title beside a 20x24 image gives 60x24.
    return {t.width + i.width, std::max(t.height, i.height)};
}

// Centres image and title as one row, image first: in bounds 100 wide at x 0, a 20 wide image and
// a 40 wide title start at 20 and 40. Content wider than the bounds overhangs both sides equally.
// Insets move one rectangle without resizing it or pushing the other.
void Button::layoutContent(Rect* title, Rect* image) const {
    Size t = titleIntrinsicSize(), i = imageSize();
    Rect box = bounds();
    double left = box.x + (box.width - t.width - i.width) * 0.5;
    auto shift = [](Rect r, const EdgeInsets& e) {
        r.x += (e.left - e.right) * 0.5;
        r.y += (e.top - e.bottom) * 0.5;
        return r;
    };
    *image = shift({left, box.y + (box.height - i.height) * 0.5, i.width, i.height}, imageInsets_);
    *title = shift({left + i.width, box.y + (box.height - t.height) * 0.5, t.width, t.height}, titleInsets_);
}

Rect Button::titleFrame() const {
    Rect t, i;
    layoutContent(&t, &i);
    return t;
}

Rect Button::imageFrame() const {
    Rect t, i;
    layoutContent(&t, &i);
    return i;
}

void Button::setTouchUpInsideTarget(Target target) {
    targets_.clear();
    // An empty target just clears the list.
    if (target) targets_.push_back(std::move(target));
}

void Button::sendActions() {
    if (!enabled_) return;
    // A target may release the last other reference to this button, so one is held until the loop
    // ends. The button must therefore be owned by a shared_ptr, as create() makes it.
    auto keep = shared_from_this();
    auto targets = targets_; // a target may change them
    for (auto& target : targets)
        if (target) target(*this);
}

// The highlight follows the pointer: moving out clears it, moving back in sets it, and phases
// other than Began and Moved clear it.
void Button::handlePress(PressPhase phase, Point point) {
    bool inside = bounds().contains(point);
    bool highlighted = enabled_ && (phase == PressPhase::Began || phase == PressPhase::Moved) && inside;
    if (highlighted != highlighted_) {
        highlighted_ = highlighted;
        setNeedsDisplay();
    }
}

bool Button::handleTap() {
    if (!enabled_) return false;
    if (targets_.empty()) return View::handleTap();
    sendActions();
    return true;
}

void Button::drawContent(cairo_t* cr) const {
    Rect box = bounds();
    // Stretches the picture to fill `at`: 10x10 in 100x50 scales by 10 and 5. Empty sizes return
    // early, as they would divide by zero or give cairo a scale it cannot invert.
    auto paint = [cr](const Image& picture, Rect at) {
        Size size = picture.size();
        if (size.width <= 0 || size.height <= 0 || at.width <= 0 || at.height <= 0) return;
        cairo_save(cr);
        cairo_rectangle(cr, at.x, at.y, at.width, at.height);
        cairo_clip(cr);
        cairo_translate(cr, at.x, at.y);
        cairo_scale(cr, at.width / size.width, at.height / size.height);
        cairo_set_source_surface(cr, picture.surface(), 0, 0);
        // The filter belongs to the pattern that the line above creates, so it has to be set after
        // it.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
    };
    if (auto background = backgroundImage(state())) paint(*background, box);
    Rect titleRect, imageRect;
    layoutContent(&titleRect, &imageRect);
    if (auto picture = currentImage()) paint(*picture, imageRect);
    std::string text = currentTitle();
    if (text.empty()) return;
    PangoLayout* layout = TextMeasure::makeLayout(text, fontSize_, 0, TextWrap::Word, weight_, cr);
    Color color = titleColor(state());
    cairo_save(cr);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_move_to(cr, titleRect.x, titleRect.y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

} // namespace platform::ui
