/*
 * Moves sub-pages by their transform alone: add() gives a page the content area's full size and
 * shifts it right, slideIn() springs the shift back to identity, and slideOut() brings the shift
 * back and detaches the page at the end. The slides leave the frame itself alone, so both run
 * between the same two positions.
 */
#include "sdk/gamebox/menu/OVSubPage.h"

#include "engine/foundation/Log.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/menu/OVSuWebVC.h"

namespace sdk::gamebox::subpage {

using namespace platform::ui;

namespace {

constexpr Color kBarText{0.2, 0.2, 0.2, 1};

// With a damping ratio of 1 and no starting velocity the spring settles without overshooting.
Animation::Options slide() {
    Animation::Options options;
    options.dampingRatio = kSlideDamping;
    options.initialVelocity = 0;
    return options;
}

} // namespace

std::shared_ptr<View> contentArea(ViewController& opener) {
    auto parent = opener.parentViewController();
    if (!parent) return nullptr;
    return parent->view()->viewWithTag(kContentTag);
}

bool add(ViewController& opener, const std::shared_ptr<ViewController>& page) {
    // A null area also covers an opener without a parent, so the parent used further down needs no
    // check of its own.
    auto area = contentArea(opener);
    if (!page || !area) {
        engine::log("menu sub-page: the opener is not in the menu's content area");
        return false;
    }
    auto view = page->view();
    view->setFrame(area->bounds());
    view->setTransform(AffineTransform::translation(kEntryOffset, 0));
    area->addSubview(view);
    opener.parentViewController()->addChildViewController(page);
    // These come last because viewDidAppear starts the slide in, which needs the view already in
    // place at its offset.
    page->viewWillAppear(false);
    page->viewDidAppear(false);
    return true;
}

void slideIn(ViewController& page) {
    if (!page.isViewLoaded()) return;
    auto view = page.view();
    Animation::animate(kSlideSeconds, slide(), [view] { view->setTransform(AffineTransform::identity()); });
}

void slideOut(const std::shared_ptr<ViewController>& page) {
    if (!page || !page->isViewLoaded()) return;
    auto view = page->view();
    // The completion holds the page strongly, which keeps it alive through the slide, and detaches
    // it whatever flag the animation passes.
    Animation::animate(
        kSlideSeconds, slide(), [view] { view->setTransform(AffineTransform::translation(kEntryOffset, 0)); },
        [page](bool) {
            page->view()->removeFromSuperview();
            page->removeFromParentViewController();
        });
}

std::shared_ptr<OVSuWebVC> loadWebVcWithUrl(ViewController& opener, const std::string& url,
                                            const std::string& name) {
    auto web = std::dynamic_pointer_cast<OVSuWebVC>(Storyboard::instantiate(OVSuWebVC::kBoard, OVSuWebVC::kIdentifier));
    if (!web) return nullptr;
    // Set before add(), which makes the appearance calls before it returns; set later, the page
    // would appear without its address, title or remove block.
    web->setUrl(url);
    web->setName(name);
    web->setRemoveBlock(slideOut);
    if (!add(opener, web)) return nullptr;
    return web;
}

std::shared_ptr<Button> barButton(Rect frame, const char* title, const char* name) {
    auto button = Button::create(frame);
    button->setTitle(title);
    button->setTitleColor(kBarText);
    button->setName(name);
    return button;
}

std::shared_ptr<Label> barTitle(Rect frame, const char* name) {
    auto title = Label::create(frame);
    title->setName(name);
    title->setTextAlignment(TextAlignment::Center);
    title->setFontSize(17);
    title->setTextColor(kBarText);
    return title;
}

} // namespace sdk::gamebox::subpage
