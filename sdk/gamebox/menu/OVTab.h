#pragma once
// The small segmented control over the menu's tabbed pagers: equally wide
// title buttons (tags 1000, 1001, ... in item order) with thin separators
// between them and a border around them, one item painted as selected, and
// a delegate that hears every tap, the selected item's included. The strip
// only paints and reports; its owner keeps the selected index.
//
// Ownership: the delegate is held weakly. Threads: main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sdk::gamebox {

class OVTab;

class OVTabDelegate {
public:
    virtual ~OVTabDelegate() = default;
    // tab:didSelectedItemNumber:
    virtual void tab(OVTab& tab, long didSelectedItemNumber) = 0;
};

class OVTab : public platform::ui::View {
public:
    static constexpr int kFirstItemTag = 1000;

    // The only way to make a strip: clipped to its bounds, bordered with
    // `lineWidth` in `lineColor`.
    static std::shared_ptr<OVTab> initWithFrame(platform::ui::Rect frame, double lineWidth,
                                                platform::ui::Color lineColor);

    // Builds the items once: width / n each, item `selectItemNumber` in the
    // selected colours. An empty title list adds nothing.
    void setItemsWithTitle(const std::vector<std::string>& titles, platform::ui::Color normalItemColor,
                           platform::ui::Color selectItemColor, platform::ui::Color normalTitleColor,
                           platform::ui::Color selectTitleColor, double titleTextSize, long selectItemNumber);
    // Paints that item as selected without telling the delegate; an index
    // without an item leaves every item normal.
    void setTabStateIndex(uint64_t index);

    std::weak_ptr<OVTabDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<OVTabDelegate> delegate) { delegate_ = std::move(delegate); }

    double lineWidth() const { return lineWidth_; }
    platform::ui::Color lineColor() const { return lineColor_; }
    // The item with this index, or null.
    std::shared_ptr<platform::ui::Button> item(size_t index) const;
    // The separators, left to right.
    const std::vector<std::shared_ptr<platform::ui::View>>& separators() const { return separators_; }

    explicit OVTab(platform::ui::Rect frame) : View(frame) {}

private:
    void itemTapped(platform::ui::Button& button);
    void paintSelected(long tag);

    double lineWidth_ = 0;
    platform::ui::Color lineColor_;
    platform::ui::Color normalItemColor_, selectItemColor_, normalTitleColor_, selectTitleColor_;
    std::weak_ptr<OVTabDelegate> delegate_;
    std::vector<std::shared_ptr<platform::ui::View>> separators_;
};

} // namespace sdk::gamebox
