#pragma once
// Gesture recognizers: they watch the presses that land on their view or its
// subviews, ahead of the controls there (Application routes every press to
// the recognizers of the hit view and its ancestors first). A pan begins
// once the press has moved 10 points and then reports every move until it
// ends; a tap is recognised when the press ends within 10 points of where it
// began. A recognised gesture (a pan that began, a tap) cancels the press of
// the control under it when `cancelsTouchesInView` (the default), so a
// dragged button is not also tapped. With `delaysTouchesBegan` the control
// hears of the press only once the recognizer has failed.
//
// Ownership: the view holds its recognizers; a recognizer's link to its view
// is weak. Targets are called with the recognizer, in the order added.
//
// Threads: main thread only.

#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform::ui {

class View;

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    using Action = std::function<void(GestureRecognizer& sender)>;

    virtual ~GestureRecognizer() = default;

    void addTarget(Action action) { targets_.push_back(std::move(action)); }
    std::shared_ptr<View> view() const { return view_.lock(); }
    State state() const { return state_; }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool delays) { delaysTouchesBegan_ = delays; }
    // The delegate's should-begin: false makes the gesture fail instead of beginning.
    void setShouldBegin(std::function<bool(GestureRecognizer&)> hook) { shouldBegin_ = std::move(hook); }

    // Where the press is now, in the bounds of `view` (null: the screen).
    Point locationInView(const View* view) const;

    // Fed by Application's press routing, in screen points.
    void pressBegan(Point screenPoint);
    void pressMoved(Point screenPoint);
    void pressEnded(Point screenPoint, bool cancelled);
    // Whether this press has been recognised (a tap ended, a pan began).
    bool recognized() const { return recognized_; }

protected:
    virtual void began() {}
    virtual void moved() {}
    virtual void ended(bool cancelled) = 0;
    // Moves to the state and tells the targets (not for Possible or Failed).
    void transition(State state);
    bool mayBegin();

    Point start_, location_;
    double moved_ = 0; // farthest distance from the start

private:
    friend class View;
    std::weak_ptr<View> view_;
    std::vector<Action> targets_;
    std::function<bool(GestureRecognizer&)> shouldBegin_;
    State state_ = State::Possible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    bool recognized_ = false;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kSlop = 10; // points moved before a pan begins
    static std::shared_ptr<PanGestureRecognizer> create(Action action = {});

    // The press's movement since it began, in screen points.
    Point translation() const { return {location_.x - origin_.x, location_.y - origin_.y}; }
    // Makes the movement so far count as `translation` (the floating button
    // resets it after each step).
    void setTranslation(Point translation);

protected:
    void moved() override;
    void ended(bool cancelled) override;

private:
    Point origin_;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    static constexpr double kSlop = 10;
    static std::shared_ptr<TapGestureRecognizer> create(Action action = {});

protected:
    void moved() override;
    void ended(bool cancelled) override;
};

} // namespace platform::ui
