#pragma once
// Pull-to-refresh controls of a scroll view (the list pages use them).
//
// RefreshHeader sits above the content (kHeight points). Pulled down, its
// alpha follows the pull (0 at rest, 1 at kHeight); released past kHeight
// it starts refreshing: the content inset grows by kHeight so the header
// stays in view, and the refreshing callback runs. endRefreshing puts it
// back to idle.
//
// LoadMoreFooter sits after the content. When the visible part of it
// reaches `triggerFraction` of its height (scrolling down), it starts
// refreshing by itself and calls back; endRefreshing makes it idle again,
// endRefreshingWithNoMoreData leaves it showing that text until
// resetNoMoreData. A hidden footer does nothing.
//
// Each state has a title (setTitle). The controls are subviews of the scroll
// view and follow it through its observers.
//
// Threads: main thread only.

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <map>

namespace platform::ui {

enum class RefreshState { Idle, Pulling, Refreshing, NoMoreData };

class RefreshControl : public View {
public:
    static constexpr double kHeight = 54;
    using Callback = std::function<void()>;

    RefreshState state() const { return state_; }
    void setTitle(const std::string& title, RefreshState state);
    std::string title(RefreshState state) const;
    std::shared_ptr<Label> stateLabel() const { return label_; }
    virtual void endRefreshing() = 0;

protected:
    explicit RefreshControl(Callback callback);
    void setState(RefreshState state);
    std::weak_ptr<ScrollView> scroll_;
    Callback callback_;
    uint64_t observer_ = 0;

private:
    RefreshState state_ = RefreshState::Idle;
    std::map<RefreshState, std::string> titles_;
    std::shared_ptr<Label> label_;
};

class RefreshHeader : public RefreshControl {
public:
    // Adds the header to the scroll view.
    static std::shared_ptr<RefreshHeader> attach(const std::shared_ptr<ScrollView>& scroll, Callback refreshing);
    explicit RefreshHeader(Callback callback) : RefreshControl(std::move(callback)) {}
    ~RefreshHeader() override;
    // As if pulled and released.
    void beginRefreshing();
    void endRefreshing() override;

private:
    void follow(ScrollView& scroll, ScrollView::ScrollEvent event);
};

class LoadMoreFooter : public RefreshControl {
public:
    static std::shared_ptr<LoadMoreFooter> attach(const std::shared_ptr<ScrollView>& scroll, Callback refreshing);
    explicit LoadMoreFooter(Callback callback) : RefreshControl(std::move(callback)) {}
    ~LoadMoreFooter() override;
    double triggerFraction() const { return trigger_; }
    void setTriggerFraction(double fraction) { trigger_ = fraction; }
    void beginRefreshing();
    void endRefreshing() override;
    void endRefreshingWithNoMoreData();
    void resetNoMoreData();

private:
    void follow(ScrollView& scroll, ScrollView::ScrollEvent event);
    double trigger_ = 1.0;
};

} // namespace platform::ui
