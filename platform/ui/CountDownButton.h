#pragma once
// A button that counts down whole seconds: start(n) calls the per-second
// callback with n at once, then with n - 1, ... 1 one second apart on the
// main loop's clock, and the finished callback one second after the call
// with 1 (the callbacks usually set the title and the enabled flag).
// stop() ends the count without calling anything.
//
// Threads: main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/Timer.h"

namespace platform::ui {

class CountDownButton : public Button {
public:
    static std::shared_ptr<CountDownButton> create(Rect frame = {});
    explicit CountDownButton(Rect frame = {}) : Button(frame) {}
    ~CountDownButton() override;

    using Tick = std::function<void(CountDownButton& sender, int secondsLeft)>;
    using Finished = std::function<void(CountDownButton& sender)>;
    void setTickHandler(Tick tick) { tick_ = std::move(tick); }
    void setFinishedHandler(Finished finished) { finished_ = std::move(finished); }

    void start(int seconds);
    void stop();
    bool isCounting() const { return timer_ != nullptr; }
    int secondsLeft() const { return left_; }

private:
    void step();

    Tick tick_;
    Finished finished_;
    std::shared_ptr<Timer> timer_;
    int left_ = 0;
};

} // namespace platform::ui
