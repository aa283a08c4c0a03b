#pragma once
// The base of the SDK's full screens inside an OVBaseNav: a back arrow on
// the left of the bar (popAction: pop, or close the whole navigation
// controller on its first screen), a black bold title, keyboard habits
// (Return hides the keyboard instead of breaking the line, a tap on the
// background ends editing) and the composite title view (tag 10001).
//
// A title set with setTitle shows only when it is set after the base steps
// of viewWillAppear: each appearance makes a fresh, uninstalled title label.
//
// Ownership: the navigation item holds the title and back views; the text
// field hooks hold the controller weakly. Threads: main thread only.

#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace sdk::gamebox {

class OVBaseVC : public platform::ui::ViewController {
public:
    static constexpr int kTitleViewTag = 10001;

    // The label the title view shows (null before the first appearance).
    std::shared_ptr<platform::ui::Label> titlelable() const { return titlelable_; }

    void viewWillAppear(bool animated) override;
    // Puts the text into the current title label and makes it the title
    // view; the controller's own title stays unset.
    void setTitle(const std::string& title);
    // A 120 x 30 view tagged 10001: the image (30 x 30) left of the title.
    void SetBarTitleViewWithTitle(const std::string& title, std::shared_ptr<platform::ui::Image> image);
    void createLeftItem();
    // The arrow goes; the left slot stays (an empty view).
    void hiddenLeftBtn();
    void hiddenNavBar(bool hidden);
    virtual void popAction();

    // Text field delegate answers: Return (a "\n" replacement) resigns the
    // field and is refused; every other change, pastes with line breaks
    // included, is accepted.
    bool textField(platform::ui::TextField& field, size_t location, size_t length, const std::string& string);
    bool textFieldShouldBeginEditing(platform::ui::TextInputView& field);
    // Makes this controller the field's delegate (its should-change,
    // should-begin and Return hooks).
    void setTextFieldDelegate(const std::shared_ptr<platform::ui::TextField>& field);

    // A tap on the background ends editing in the view; it goes no further.
    void touchesBegan(platform::ui::Point screenPoint) override;

    // The image of the SDK bundle with this name (the "OV_" images), or null.
    static std::shared_ptr<platform::ui::Image> bundleImage(const std::string& name);

protected:
    void viewDidLoad() override;
    // Shows the navigation item again when this controller is on top.
    void refreshBar();

private:
    std::shared_ptr<platform::ui::Label> titlelable_;
};

} // namespace sdk::gamebox
