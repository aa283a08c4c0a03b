#pragma once
// The rate panel: a small card with the rate written over a slider (drawn by
// a fill and a knob; the platform slider above them is invisible and only
// takes the touches), subtract and add buttons, a start/pause button that
// switches rating, a warning and a close button. All state lives in AccTool.
// A new controller is made each time the panel opens.
//
// Threads: main thread only.

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace platform::ui {
class Button;
class Image;
class Label;
class Slider;
class View;
} // namespace platform::ui

namespace speed_overlay {

class AccController : public platform::ui::ViewController {
public:
    ~AccController() override;

    void setupUI();
    void updateViewsShow();
    void sliderChanged(platform::ui::Slider& slider);
    void addBtnClick();
    void downBtnClick();
    void goBtnClick(platform::ui::Button& button);
    void changeTheme();
    void changeRotate();
    void topBtnClick();
    void closeClick();
    static std::shared_ptr<platform::ui::Image> closeImage();

    // The subviews, held weakly (the view tree owns them).
    std::shared_ptr<platform::ui::View> operationView() const { return operationView_.lock(); }
    std::shared_ptr<platform::ui::Button> downBtn() const { return downBtn_.lock(); }
    std::shared_ptr<platform::ui::Button> addBtn() const { return addBtn_.lock(); }
    std::shared_ptr<platform::ui::Button> goBtn() const { return goBtn_.lock(); }
    std::shared_ptr<platform::ui::Button> closeBtn() const { return closeBtn_.lock(); }
    std::shared_ptr<platform::ui::Button> closingArea() const { return closingArea_.lock(); }
    std::shared_ptr<platform::ui::View> sliderBackView() const { return sliderBackView_.lock(); }
    std::shared_ptr<platform::ui::View> sliderMoveView() const { return sliderMoveView_.lock(); }
    std::shared_ptr<platform::ui::View> sliderIconView() const { return sliderIconView_.lock(); }
    std::shared_ptr<platform::ui::Slider> slider() const { return slider_.lock(); }
    std::shared_ptr<platform::ui::Label> numLab() const { return numLab_.lock(); }

protected:
    void viewDidLoad() override;

private:
    void showValue(double value);

    std::weak_ptr<platform::ui::View> operationView_, sliderBackView_, sliderMoveView_, sliderIconView_;
    std::weak_ptr<platform::ui::Button> downBtn_, addBtn_, goBtn_, closeBtn_, closingArea_;
    std::weak_ptr<platform::ui::Slider> slider_;
    std::weak_ptr<platform::ui::Label> numLab_;
    platform::NotificationCenter::ObserverToken rotation_ = 0, theme_ = 0;
};

} // namespace speed_overlay
