#pragma once
// A view whose subviews scroll: the content offset is the bounds origin.
// A drag (its own pan recognizer, which takes the press from controls once
// it has moved 10 points) moves the content; past the edges it moves half
// as far when `bounces`, else it stops at them. On release a paging view
// settles on the nearest page (the view's size) in the drag's direction; a
// view out of its edges springs back; a fast release glides on. Settling
// and gliding take 0.3 s and end with didEndDecelerating; an animated
// setContentOffset ends with didEndScrollingAnimation. Scroll indicators
// are flags only (nothing draws them).
//
// Threads: main thread only.

#include "platform/ui/View.h"

#include <functional>
#include <vector>

namespace platform::ui {

class PanGestureRecognizer;

class ScrollView : public View {
public:
    static constexpr double kSettleSeconds = 0.3;

    static std::shared_ptr<ScrollView> create(Rect frame = {});
    explicit ScrollView(Rect frame = {});

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return boundsOrigin(); }
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return inset_; }
    void setContentInset(EdgeInsets inset);
    // The offsets the content may rest at (insets included).
    Point minimumOffset() const;
    Point maximumOffset() const;

    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool paging) { paging_ = paging; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool on) { alwaysBounceVertical_ = on; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows) { showsVertical_ = shows; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows) { showsHorizontal_ = shows; }
    bool isScrollEnabled() const;
    void setScrollEnabled(bool enabled);
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    struct Delegate {
        std::function<void(ScrollView&)> didScroll;
        std::function<void(ScrollView&)> willBeginDragging;
        std::function<void(ScrollView&, bool willDecelerate)> didEndDragging;
        std::function<void(ScrollView&)> didEndDecelerating;
        std::function<void(ScrollView&)> didEndScrollingAnimation;
    };
    void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }

    // Refresh controls follow the scrolling: called after every change of
    // the offset, when a drag ends and when the content's size changes (a
    // reload that does not scroll). The id removes it.
    enum class ScrollEvent { Scrolled, DragEnded, ContentSizeChanged };
    using Observer = std::function<void(ScrollView&, ScrollEvent)>;
    uint64_t addObserver(Observer observer);
    void removeObserver(uint64_t id);

protected:
    void boundsOriginChanged() override;
    void didMoveToWindow() override;

private:
    void panned();
    void settle(Point target, bool decelerating);
    Point clamp(Point offset) const;

    Size contentSize_;
    EdgeInsets inset_;
    bool paging_ = false, bounces_ = true, alwaysBounceVertical_ = false;
    bool showsVertical_ = true, showsHorizontal_ = true;
    bool dragging_ = false, decelerating_ = false, scrollEnabled_ = true;
    Point dragStart_;
    Point lastMove_;
    double lastMoveTime_ = 0;
    Point velocity_;
    Delegate delegate_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::vector<std::pair<uint64_t, Observer>> observers_;
    uint64_t nextObserver_ = 1;
};

} // namespace platform::ui
