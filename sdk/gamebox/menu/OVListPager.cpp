/*
 * Keeps a row of child pages, the scroll offset and the tab strip in step. viewDidLoad fixes the
 * order: scene, child pages, then the scroll view's setup, which shows the page at the starting
 * offset. After that, taps and swipes both end in showPageAtOffset, which goes by the content
 * offset and not by tabIndex_. tabIndex_ holds the last selected tab, so a repeated choice does
 * nothing.
 */
#include "sdk/gamebox/menu/OVListPager.h"

#include "platform/ui/Label.h"
#include "sdk/gamebox/menu/OVListPage.h"

#include <cmath>

namespace sdk::gamebox {

using namespace platform::ui;

void OVListPagerVC::loadView() {
    auto root = View::create({0, 0, kPageWidth, OVListPageVC::listAreaHeight()});
    root->setBackgroundColor(Color::white());
    setView(root);
}

void OVListPagerVC::layoutScene(const std::shared_ptr<View>& root) {
    double height = root->frame().height;
    scrollView_ = ScrollView::create({0, 44, kPageWidth, std::max(0.0, height - 44)});
    root->addSubview(scrollView_);
}

void OVListPagerVC::viewDidLoad() {
    layoutScene(view());
    // An override of layoutScene may leave scrollView_ unset. The steps below use it unchecked, so
    // a full-size one is made here.
    if (!scrollView_) {
        scrollView_ = ScrollView::create(view()->bounds());
        view()->addSubview(scrollView_);
    }
    scrollView_->setName("pager.scrollView");
    // The children must be added before initScrollView, which counts them for the content width
    // and loads the first one.
    addChildVCs();
    initScrollView();
}

std::shared_ptr<OVTab> OVListPagerVC::makeTabView(const std::vector<std::string>& titles) {
    Color accent = listAccentColor();
    auto strip = OVTab::initWithFrame({0, 0, 150, 30}, 1, accent);
    strip->setItemsWithTitle(titles, Color::white(), accent, accent, Color::white(), 14, 0);
    strip->setDelegate(std::static_pointer_cast<OVListPagerVC>(shared_from_this()));
    strip->setCornerRadius(15);
    strip->setName("pager.tabView");
    tabView_ = strip;
    return strip;
}

void OVListPagerVC::initScrollView() {
    scrollView_->setContentSize({kPageWidth * double(childViewControllers().size()), 0});
    std::weak_ptr<OVListPagerVC> weak = std::static_pointer_cast<OVListPagerVC>(shared_from_this());
    ScrollView::Delegate delegate;
    delegate.didEndScrollingAnimation = [weak](ScrollView&) {
        if (auto pager = weak.lock()) pager->scrollViewDidEndScrollingAnimation();
    };
    delegate.didEndDecelerating = [weak](ScrollView&) {
        if (auto pager = weak.lock()) pager->scrollViewDidEndDecelerating();
    };
    scrollView_->setDelegate(std::move(delegate));
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setPagingEnabled(true);
    showPageAtOffset();
}

// Truncation keeps a page current until the next one's left edge is reached: at width 300, offset
// 599 gives 1 and 600 gives 2. A zero width or a negative offset gives 0, which also keeps the
// cast to unsigned valid.
uint64_t OVListPagerVC::pageAtOffset() const {
    double width = scrollView_->frame().width;
    double index = width > 0 ? std::trunc(scrollView_->contentOffset().x / width) : 0;
    return index > 0 ? uint64_t(index) : 0;
}

void OVListPagerVC::showPageAtOffset() {
    if (!scrollView_) return;
    uint64_t index = pageAtOffset();
    const auto& pages = childViewControllers();
    if (index >= pages.size()) return;
    const auto& page = pages[size_t(index)];
    // A loaded page already has its place in the scroll view, so it is neither moved nor added
    // again.
    if (page->isViewLoaded()) return;
    Rect bounds = scrollView_->frame();
    auto pageView = page->view(); // loads it, which starts its first request
    pageView->setFrame({scrollView_->contentOffset().x, 0, bounds.width, bounds.height});
    scrollView_->addSubview(pageView);
}

void OVListPagerVC::scrollViewDidEndScrollingAnimation() { showPageAtOffset(); }

void OVListPagerVC::scrollViewDidEndDecelerating() {
    showPageAtOffset();
    uint64_t index = pageAtOffset();
    if (index != tabIndex_) {
        tabIndex_ = index;
        if (tabView_) tabView_->setTabStateIndex(index);
    }
}

void OVListPagerVC::tab(OVTab&, long number) {
    if (number < 0 || uint64_t(number) == tabIndex_ || !scrollView_) return;
    // Set before the scroll starts, so a second tap on the same tab during the animation returns
    // above.
    tabIndex_ = uint64_t(number);
    Point offset = scrollView_->contentOffset();
    scrollView_->setContentOffset({double(number) * scrollView_->frame().width, offset.y}, true);
}

} // namespace sdk::gamebox
