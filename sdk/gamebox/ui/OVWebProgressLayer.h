#pragma once
// The thin orange bar over the SDK's web pages while they load: a 2-point
// line from 0 to strokeEnd x the screen's width. A step timer of 0.03 s
// (paused when made) adds plusWidth (0.01, then 0.001 once past 0.8) and
// stops at 0.97; finishedLoad jumps to 1 and takes the bar away 0.25 s later.
//
// Threads: main thread only.

#include "platform/ui/Timer.h"
#include "platform/ui/View.h"

namespace sdk::gamebox {

class OVWebProgressLayer : public platform::ui::View {
public:
    static std::shared_ptr<OVWebProgressLayer> layerWithFrame(platform::ui::Rect frame);
    explicit OVWebProgressLayer(platform::ui::Rect frame);
    ~OVWebProgressLayer() override;

    void startLoad();
    void finishedLoad();
    void closeTimer();

    double strokeEnd() const { return strokeEnd_; }
    double plusWidth() const { return plusWidth_; }
    std::shared_ptr<platform::ui::Timer> timer() const { return timer_; }

    void drawContent(cairo_t* cr) const override;
    bool hasContent() const override { return strokeEnd_ > 0; }

private:
    void pathChanged();

    std::shared_ptr<platform::ui::Timer> timer_;
    double plusWidth_ = 0.01;
    double strokeEnd_ = 0;
    double lineLength_ = 0;
};

} // namespace sdk::gamebox
