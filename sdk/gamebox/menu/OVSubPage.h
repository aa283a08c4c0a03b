#pragma once
// Sub-pages of the floating menu: a page (the web page, the messages page)
// that slides in from the right over the menu's content area and out again
// when it is closed. The content area is the view tagged 1000 in the view of
// the opener's parent controller (the menu container); the page becomes a
// child of that parent, so a page opened from a sub-page lies above it in
// the same area and reveals it when it slides out.
//
// Opening, for an opener O and a page P:
//   P->setRemoveBlock(subpage::slideOut);
//   subpage::add(O, P);           // placed at the entry offset, appears
//   P::viewDidAppear -> subpage::slideIn(*this);
//
// Ownership: the parent holds its sub-pages as children until slideOut's
// animation completes. Threads: main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>

namespace sdk::gamebox {

class OVSuWebVC;

namespace subpage {

constexpr int kContentTag = 1000;
constexpr double kEntryOffset = 300;  // points to the right
constexpr double kSlideSeconds = 0.8; // spring, no delay
constexpr double kSlideDamping = 1.0;

// What an opener hands a sub-page: takes that page out of the menu.
using RemoveBlock = std::function<void(const std::shared_ptr<platform::ui::ViewController>& page)>;

// The content area of the opener's parent, or null.
std::shared_ptr<platform::ui::View> contentArea(platform::ui::ViewController& opener);
// Puts the page's view over the content area (its bounds, moved right by the
// entry offset), makes the page a child of the opener's parent and gives it
// its appearance calls. False with a log line when the opener has no parent
// or the parent no content area (nothing is changed then).
bool add(platform::ui::ViewController& opener, const std::shared_ptr<platform::ui::ViewController>& page);
// The slide in, from the page's viewDidAppear.
void slideIn(platform::ui::ViewController& page);
// The remove callback: slides the page out to the entry offset, then takes
// its view from its superview and the page from its parent.
void slideOut(const std::shared_ptr<platform::ui::ViewController>& page);

// The web pages' title bar: a plain titled button (dark grey), and the
// centred 17-point title between the buttons.
std::shared_ptr<platform::ui::Button> barButton(platform::ui::Rect frame, const char* title, const char* name);
std::shared_ptr<platform::ui::Label> barTitle(platform::ui::Rect frame, const char* name);

// The openers' loadWebVcWithUrl:Name: the menu web page for `url`, titled
// `name` (empty: the page's own title), opened as a sub-page of `opener`.
// Null when it could not be opened.
std::shared_ptr<OVSuWebVC> loadWebVcWithUrl(platform::ui::ViewController& opener, const std::string& url,
                                            const std::string& name);

} // namespace subpage
} // namespace sdk::gamebox
