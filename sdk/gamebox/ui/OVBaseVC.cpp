/*
 * Gives a screen its navigation bar items, its way back and its keyboard behaviour. The bar
 * methods write to this controller's navigation item and then call refreshBar, which redraws the
 * bar only for the top screen. The back button leads to popAction, which pops or dismisses
 * depending on the depth of the stack. Text fields handed to setTextFieldDelegate send their edits
 * and the Return key through textField, and a tap on the background drops the focus.
 */
#include "sdk/gamebox/ui/OVBaseVC.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "sdk/gamebox/shared/NSStringURLEncode.h"
#include "sdk/gamebox/ui/OVBaseNav.h"

namespace sdk::gamebox {

using namespace platform::ui;

std::shared_ptr<Image> OVBaseVC::bundleImage(const std::string& name) {
    return Image::named(NSStringURLEncode::getImagePath(name), NSStringURLEncode::applicationBundlePath());
}

void OVBaseVC::viewDidLoad() {
    ViewController::viewDidLoad();
    createLeftItem();
}

void OVBaseVC::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    // The new label is not yet in the navigation item, which keeps its earlier title view until
    // setTitle runs. A subclass therefore calls this base method first and setTitle after it.
    titlelable_ = Label::create({0, 0, 95, 30});
    titlelable_->setTextAlignment(TextAlignment::Center);
    titlelable_->setFontSize(20);
    titlelable_->setBold(true);
    titlelable_->setTextColor(Color::black());
    // Constraints and scroll-view insets: our views have neither.
}

void OVBaseVC::refreshBar() {
    auto nav = navigationController();
    // A screen lower in the stack still changes its own item, but must not make the bar redraw for
    // it.
    if (nav && nav->topViewController().get() == this) nav->updateNavigationBar();
}

void OVBaseVC::setTitle(const std::string& title) {
    // Before the first appearance there is no label: the text is dropped and the title view
    // becomes null.
    if (titlelable_) titlelable_->setText(title);
    navigationItem().titleView = titlelable_;
    refreshBar();
}

void OVBaseVC::SetBarTitleViewWithTitle(const std::string& title, std::shared_ptr<Image> image) {
    auto container = View::create({0, 0, 120, 30});
    container->setBackgroundColor(Color::clear());
    container->setTag(kTitleViewTag);
    if (auto nav = navigationController()) {
        Rect bar = nav->navigationBar()->bounds();
        // Centres the container in the bar's own coordinates. Without a navigation controller it
        // stays at the origin.
        container->setCenter({bar.width / 2, bar.height / 2});
    }
    // The label runs from 25 to 120, the container's right edge, so its box overlaps the 30-point
    // image by 5 points; the centred text needs that room.
    auto label = Label::create({25, 0, 95, 30});
    label->setText(title);
    label->setFontSize(20);
    label->setBold(true);
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::black());
    container->addSubview(label);
    auto imageView = ImageView::create({0, 0, 30, 30}, std::move(image));
    // Only y is taken from the label; x stays at 15, half the image's width.
    imageView->setCenter({imageView->center().x, label->center().y});
    container->addSubview(imageView);
    navigationItem().titleView = container;
    refreshBar();
}

void OVBaseVC::createLeftItem() {
    auto container = View::create({15, 0, 70, 30});
    container->setBackgroundColor(Color::clear());
    auto button = Button::create({0, 2, 30, 25});
    button->setName("OVBaseVC.back");
    button->setImage(bundleImage("OV_nav_back"), ControlState::Normal);
    button->setTitleColor(OVBaseNav::kBarItemTitleColor, ControlState::Normal);
    // weak_from_this is filled only once a shared_ptr owns the controller. Called from a
    // constructor, this would leave a back button that does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    button->setTouchUpInsideTarget([weak](Button&) {
        if (auto self = std::static_pointer_cast<OVBaseVC>(weak.lock())) self->popAction();
    });
    container->addSubview(button);
    navigationItem().leftBarButtonItem = BarButtonItem::withCustomView(container);
    refreshBar();
}

void OVBaseVC::hiddenLeftBtn() {
    navigationItem().leftBarButtonItem = BarButtonItem::withCustomView(View::create());
    refreshBar();
}

void OVBaseVC::hiddenNavBar(bool hidden) {
    if (auto nav = navigationController()) nav->setNavigationBarHidden(hidden, false);
}

void OVBaseVC::popAction() {
    // Runs while this screen is still on top, because refreshBar would skip the bar once the pop
    // has changed the stack. The arrow goes even when there is no navigation controller to leave.
    hiddenLeftBtn();
    auto nav = navigationController();
    if (!nav) return;
    // Only the composite title carries this tag; a label set by setTitle is not found here and
    // stays.
    if (auto title = nav->navigationBar()->viewWithTag(kTitleViewTag)) title->removeFromSuperview();
    // The first screen has nothing beneath it to pop to, so the whole navigation controller closes
    // instead.
    if (nav->viewControllers().size() == 1)
        nav->dismiss(true);
    else
        nav->popViewController(true);
}

bool OVBaseVC::textField(TextField& field, size_t, size_t, const std::string& string) {
    // Compares the whole replacement, so "a\n" counts as ordinary text.
    if (string == "\n") {
        field.resignFirstResponder();
        return false;
    }
    return true;
}

bool OVBaseVC::textFieldShouldBeginEditing(TextInputView&) { return true; }

void OVBaseVC::setTextFieldDelegate(const std::shared_ptr<TextField>& field) {
    if (!field) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    std::weak_ptr<TextField> weakField = field;
    field->setShouldChangeHook([weak, weakField](size_t location, size_t length, const std::string& replacement) {
        auto self = std::static_pointer_cast<OVBaseVC>(weak.lock());
        auto f = weakField.lock();
        // With the controller or the field gone, the change is accepted, so a field that outlives
        // its controller can still be edited.
        return !self || !f || self->textField(*f, location, length, replacement);
    });
    field->setShouldBeginHook([weak](TextInputView& sender) {
        auto self = std::static_pointer_cast<OVBaseVC>(weak.lock());
        return !self || self->textFieldShouldBeginEditing(sender);
    });
    // The desktop Return key reaches a single-line field as its own key; the
    // delegate hears it as the "\n" the device's keyboard would type.
    field->setShouldReturnHook([weak](TextField& f) {
        auto self = std::static_pointer_cast<OVBaseVC>(weak.lock());
        // The answer is false in every case: textField refuses "\n" after resigning the field, and
        // a missing controller gives false too.
        return self && self->textField(f, f.caret(), 0, "\n");
    });
}

void OVBaseVC::touchesBegan(Point) {
    if (!isViewLoaded()) return;
    auto responder = Keyboard::instance().firstResponder();
    // A responder outside this view keeps its focus.
    if (responder && responder->isDescendantOf(*view())) responder->resignFirstResponder();
}

} // namespace sdk::gamebox
