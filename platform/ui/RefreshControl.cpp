/*
 * Two controls that live inside a scroll view and turn its scroll events into refresh requests.
 * attach() builds the control, adds it as a subview and registers an observer that feeds follow().
 * follow() places or fades the control and decides when to call beginRefreshing(), which changes
 * the state and the content inset and then runs the callback. The owner must call an end method
 * afterwards, because a control that is refreshing starts nothing new.
 */
#include "platform/ui/RefreshControl.h"

#include "engine/foundation/Log.h"

#include <algorithm>

namespace platform::ui {

// Fills in default titles only; the label stays without text until the first setState(), or a
// setTitle() for the current state.
RefreshControl::RefreshControl(Callback callback) : callback_(std::move(callback)) {
    label_ = Label::create({0, 0, 0, kHeight});
    label_->setFontSize(14);
    label_->setTextColor(Color::darkGray());
    label_->setTextAlignment(TextAlignment::Center);
    titles_[RefreshState::Idle] = "下拉可以刷新";
    titles_[RefreshState::Pulling] = "松开立即刷新";
    titles_[RefreshState::Refreshing] = "正在刷新数据中...";
    titles_[RefreshState::NoMoreData] = "已经全部加载完毕";
}

void RefreshControl::setTitle(const std::string& title, RefreshState state) {
    titles_[state] = title;
    // The label shows only the current state's title, so titles of other states wait in the map
    // until setState() picks them.
    if (state == state_) label_->setText(title);
}

std::string RefreshControl::title(RefreshState state) const {
    auto it = titles_.find(state);
    return it == titles_.end() ? std::string() : it->second;
}

void RefreshControl::setState(RefreshState state) {
    state_ = state;
    label_->setText(title(state));
}

std::shared_ptr<RefreshHeader> RefreshHeader::attach(const std::shared_ptr<ScrollView>& scroll, Callback refreshing) {
    FAIL_IF(!scroll, nullptr, "no scroll view");
    auto header = std::make_shared<RefreshHeader>(std::move(refreshing));
    double width = scroll->frame().width;
    // A negative y puts the header just above the content's origin, out of sight until the content
    // is pulled down.
    header->setFrame({0, -kHeight, width, kHeight});
    header->stateLabel()->setFrame({0, 0, width, kHeight});
    header->addSubview(header->stateLabel());
    header->setState(RefreshState::Idle);
    header->setAlpha(0);
    // Lets content shorter than the scroll view be pulled too.
    scroll->setAlwaysBounceVertical(true);
    scroll->addSubview(header);
    header->scroll_ = scroll;
    // The scroll view keeps the observer, so a weak reference stops that callback from keeping the
    // header alive.
    std::weak_ptr<RefreshHeader> self = header;
    header->observer_ = scroll->addObserver([self](ScrollView& s, ScrollView::ScrollEvent e) {
        if (auto h = self.lock()) h->follow(s, e);
    });
    return header;
}

RefreshHeader::~RefreshHeader() = default;

void RefreshHeader::follow(ScrollView& scroll, ScrollView::ScrollEvent event) {
    // While refreshing, scrolling must not touch the alpha or state that beginRefreshing() set.
    if (state() == RefreshState::Refreshing || event == ScrollView::ScrollEvent::ContentSizeChanged) return;
    // Distance pulled past the resting position. With a top inset of 20, an offset of -47 gives 27
    // and alpha 0.5; an offset of -74 gives 54 and reaches Pulling.
    double pulled = -(scroll.contentOffset().y + scroll.contentInset().top);
    if (event == ScrollView::ScrollEvent::Scrolled) {
        setAlpha(std::clamp(pulled / kHeight, 0.0, 1.0));
        // Changes only under the finger: the bounce after a release must not turn Pulling back to
        // Idle before the event below is handled.
        if (scroll.isDragging()) setState(pulled >= kHeight ? RefreshState::Pulling : RefreshState::Idle);
        return;
    }
    if (state() == RefreshState::Pulling) beginRefreshing();
}

void RefreshHeader::beginRefreshing() {
    auto scroll = scroll_.lock();
    if (!scroll || state() == RefreshState::Refreshing) return;
    // Set before the inset and offset change, so that follow() ignores any scroll events those
    // changes cause.
    setState(RefreshState::Refreshing);
    setAlpha(1);
    EdgeInsets inset = scroll->contentInset();
    inset.top += kHeight;
    scroll->setContentInset(inset);
    // Scrolls to the new top: an inset of 20 becomes 74, and offset -74 shows the whole header.
    scroll->setContentOffset({scroll->contentOffset().x, -inset.top});
    if (callback_) {
        // The callback may drop the last outside reference to this control or replace things it
        // owns, so both the control and a copy of the callback are held during the call.
        auto keep = shared_from_this();
        auto callback = callback_;
        callback();
    }
}

void RefreshHeader::endRefreshing() {
    auto scroll = scroll_.lock();
    if (state() != RefreshState::Refreshing) return;
    setState(RefreshState::Idle);
    if (!scroll) return;
    EdgeInsets inset = scroll->contentInset();
    // Subtracts the header's share instead of restoring a saved inset, which keeps changes made by
    // others during the refresh.
    inset.top -= kHeight;
    scroll->setContentInset(inset);
    scroll->setContentOffset({scroll->contentOffset().x, -inset.top}, true);
    setAlpha(0);
}

std::shared_ptr<LoadMoreFooter> LoadMoreFooter::attach(const std::shared_ptr<ScrollView>& scroll, Callback refreshing) {
    FAIL_IF(!scroll, nullptr, "no scroll view");
    auto footer = std::make_shared<LoadMoreFooter>(std::move(refreshing));
    double width = scroll->frame().width;
    footer->stateLabel()->setFrame({0, 0, width, kHeight});
    footer->addSubview(footer->stateLabel());
    footer->setTitle("点击或上拉加载更多", RefreshState::Idle);
    footer->setTitle("正在加载更多的数据...", RefreshState::Refreshing);
    footer->setState(RefreshState::Idle);
    scroll->addSubview(footer);
    footer->scroll_ = scroll;
    std::weak_ptr<LoadMoreFooter> self = footer;
    footer->observer_ = scroll->addObserver([self](ScrollView& s, ScrollView::ScrollEvent e) {
        if (auto f = self.lock()) f->follow(s, e);
    });
    // Called by hand so the footer gets its frame before the first scroll event.
    footer->follow(*scroll, ScrollView::ScrollEvent::Scrolled);
    return footer;
}

LoadMoreFooter::~LoadMoreFooter() = default;

void LoadMoreFooter::follow(ScrollView& scroll, ScrollView::ScrollEvent event) {
    // It stays after the content, and under the content inset's bottom; new
    // content only moves it (loading more waits for the player's scrolling).
    double width = scroll.frame().width;
    // Done before the early returns, so a hidden or busy footer still moves along with the
    // content.
    setFrame({0, scroll.contentSize().height, width, kHeight});
    if (event == ScrollView::ScrollEvent::ContentSizeChanged) return;
    if (isHidden() || state() != RefreshState::Idle) return;
    if (scroll.contentSize().height <= 0) return;
    // How far the view reaches past the content's end. With content 1000 high, a frame of 480 and
    // offset 574 this is 54, enough for a fraction of 1; a fraction of 0.5 needs only offset 547.
    double visible = scroll.contentOffset().y + scroll.frame().height - scroll.contentSize().height;
    // The second test wants the view scrolled away from its top, so that short content does not
    // start loading while at rest.
    if (visible >= kHeight * trigger_ && scroll.contentOffset().y > -scroll.contentInset().top) beginRefreshing();
}

void LoadMoreFooter::beginRefreshing() {
    if (state() == RefreshState::Refreshing || state() == RefreshState::NoMoreData) return;
    setState(RefreshState::Refreshing);
    if (auto scroll = scroll_.lock()) {
        EdgeInsets inset = scroll->contentInset();
        // Raised to at least kHeight and left there after loading, so repeated loads do not add
        // up.
        if (inset.bottom < kHeight) {
            inset.bottom = kHeight;
            scroll->setContentInset(inset);
        }
    }
    if (callback_) {
        auto keep = shared_from_this();
        auto callback = callback_;
        callback();
    }
}

void LoadMoreFooter::endRefreshing() {
    // Leaves NoMoreData alone, so calling this after endRefreshingWithNoMoreData() does not make
    // the footer load again.
    if (state() == RefreshState::Refreshing) setState(RefreshState::Idle);
}

void LoadMoreFooter::endRefreshingWithNoMoreData() { setState(RefreshState::NoMoreData); }

void LoadMoreFooter::resetNoMoreData() {
    if (state() == RefreshState::NoMoreData) setState(RefreshState::Idle);
}

} // namespace platform::ui
