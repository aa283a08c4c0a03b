#pragma once
// The menu's tabbed pagers (server openings, welfare): a horizontally
// paging scroll view with one list page per tab as child controllers, and
// optionally a tab strip (OVTab) over it. A page's view, and so its first
// request, is made when the page is first scrolled to; a tab tap scrolls
// to its page (animated), a swipe selects the matching tab.
//
// Ownership: the pager owns its pages and views; the strip and the scroll
// view hold it weakly. Threads: main thread only.

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "sdk/gamebox/menu/OVTab.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sdk::gamebox {

class OVListPagerVC : public platform::ui::ViewController, public OVTabDelegate {
public:
    static constexpr double kPageWidth = 300;

    std::shared_ptr<platform::ui::ScrollView> scrollView() const { return scrollView_; }
    // Null on a pager without tabs.
    std::shared_ptr<OVTab> tabView() const { return tabView_; }
    uint64_t tabIndex() const { return tabIndex_; }

    // A tab tapped: scrolls to its page when it is not the shown one.
    void tab(OVTab& tab, long didSelectedItemNumber) override;
    // The end of an animated scroll: shows the page at the offset, loading
    // its view the first time.
    void scrollViewDidEndScrollingAnimation();
    // The end of a swipe: shows that page and selects its tab.
    void scrollViewDidEndDecelerating();

protected:
    // Adds one child list page per tab.
    virtual void addChildVCs() = 0;
    // The tab titles; none: no strip.
    virtual std::vector<std::string> tabTitles() const { return {}; }
    // Lays out the scene (the strip's holder, the scroll view) in `root`;
    // the default puts the scroll view under a 44-point title bar.
    virtual void layoutScene(const std::shared_ptr<platform::ui::View>& root);

    void loadView() override;
    void viewDidLoad() override;
    // Content size (300 × pages, 0), the pager as delegate, paging on, no
    // horizontal indicator; then shows the first page.
    void initScrollView();
    // The strip of a pager: (0, 0, 150, 30), line 1 in the accent colour,
    // white and accent items with accent and white titles of 14 points,
    // item 0 selected, corner radius 15, this pager as delegate.
    std::shared_ptr<OVTab> makeTabView(const std::vector<std::string>& titles);

    std::shared_ptr<platform::ui::ScrollView> scrollView_;
    std::shared_ptr<OVTab> tabView_;
    uint64_t tabIndex_ = 0;

private:
    uint64_t pageAtOffset() const;
    void showPageAtOffset();
};

} // namespace sdk::gamebox
