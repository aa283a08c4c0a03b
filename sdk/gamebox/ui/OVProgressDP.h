#pragma once
// The loading indicator of the login view: nine dots on a ring that pulse
// in turn (each a 13-point grey dot whose scale falls from 1 to 0 over
// 0.7 s with ease-in-ease-out, dot i 0.0778 s behind dot i - 1, read from
// the run-loop clock), and a title below the ring whose trailing dots count
// three, two, one, a step every 0.2 s. dismiss() stops everything.
//
// Threads: main thread only.

#include "platform/ui/Label.h"
#include "platform/ui/Timer.h"
#include "platform/ui/View.h"

namespace sdk::gamebox {

class OVProgressDP : public platform::ui::View {
public:
    static constexpr double kPeriod = 0.699999988079071;
    static constexpr double kInstanceDelay = 0.07777777645323011;
    static constexpr int kDots = 9;
    static constexpr double kDotSize = 13;

    static std::shared_ptr<OVProgressDP> initWithFrame(platform::ui::Rect frame);
    explicit OVProgressDP(platform::ui::Rect frame);
    ~OVProgressDP() override;

    void show();
    void showWithTitle(const std::string& title);
    void dismiss();

    // The scale of dot i at time t (seconds on the run-loop clock); 0 while stopped.
    double dotScale(int i, double t) const;
    // Dot i's centre in the view's bounds.
    platform::ui::Point dotCenter(int i) const;
    bool isAnimating() const { return animating_; }
    std::shared_ptr<platform::ui::Label> label() const { return label_.lock(); }

    void drawContent(cairo_t* cr) const override;
    bool hasContent() const override { return animating_; }

private:
    void changeLable();

    std::string title_;
    std::weak_ptr<platform::ui::Label> label_;
    std::weak_ptr<platform::ui::Timer> timer_;
    bool animating_ = false;
    double start_ = 0;
    uint64_t tickTask_ = 0;
};

} // namespace sdk::gamebox
