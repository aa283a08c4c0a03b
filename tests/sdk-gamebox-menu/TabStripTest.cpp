// The tab strip as the pagers use it: item and separator geometry, what a
// tap tells the delegate (also on the selected item), and selecting an item
// from code without telling it.

#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "sdk/gamebox/menu/OVTab.h"

#include <gtest/gtest.h>

using namespace platform::ui;
using namespace sdk::gamebox;

namespace {

constexpr Color kLine{1, 0.5, 0, 1};
// Selected and normal are the same two colours swapped between background and title. `painted`
// therefore has to look at both to tell a properly painted item from a half painted one.
constexpr Color kNormalItem = Color::white(), kSelectItem{1, 0.5, 0, 1};
constexpr Color kNormalTitle{1, 0.5, 0, 1}, kSelectTitle = Color::white();

// Keeps each number it is told in order, repeats included, so a test can check how often the
// delegate was called as well as with what.
class Listener : public OVTabDelegate {
public:
    void tab(OVTab&, long number) override { heard.push_back(number); }
    std::vector<long> heard;
};

// Puts the strip into a real key window, so that the driver's taps reach the items the way touches
// do.
class TabStrip : public ::testing::Test {
protected:
    void SetUp() override {
        // The screen is set before the window is created, and the window takes up the whole of it.
        Application::instance().setScreen({667, 375}, 2);
        window_ = Window::create({0, 0, 667, 375});
        window_->setRootViewController(std::make_shared<ViewController>());
        window_->makeKeyAndVisible();
    }
    // 150 points wide, so three titles get 50 each. The delegate is set only after the items, so
    // `heard` starts empty whatever the first selection does.
    std::shared_ptr<OVTab> strip(std::vector<std::string> titles, long selected = 0) {
        auto tab = OVTab::initWithFrame({100, 100, 150, 30}, 1, kLine);
        tab->setItemsWithTitle(titles, kNormalItem, kSelectItem, kNormalTitle, kSelectTitle, 14, selected);
        tab->setDelegate(listener_);
        window_->rootViewController()->view()->addSubview(tab);
        return tab;
    }
    // Which items show the selected colours.
    static std::vector<bool> painted(const OVTab& tab, size_t count) {
        std::vector<bool> out;
        for (size_t i = 0; i < count; ++i) {
            auto item = tab.item(i);
            bool selected = item->backgroundColor() == kSelectItem && item->titleColor() == kSelectTitle;
            bool normal = item->backgroundColor() == kNormalItem && item->titleColor() == kNormalTitle;
            // Exactly one of the two colour sets must match in full. An item with the selected
            // background but the normal title matches neither, and fails here instead of passing
            // as unselected.
            EXPECT_TRUE(selected != normal) << i;
            out.push_back(selected);
        }
        return out;
    }

    TestDriver driver_;
    std::shared_ptr<Window> window_;
    // Held by the fixture, so that a test can drop it and leave the strip without a delegate.
    std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
};

TEST_F(TabStrip, ThreeTitlesShareTheWidthWithSeparatorsOnTheBorders) {
    auto tab = strip({"一", "二", "三"}, 0);
    EXPECT_TRUE(tab->clipsToBounds());
    EXPECT_EQ(tab->borderWidth(), 1);
    EXPECT_EQ(tab->borderColor(), kLine);
    for (size_t i = 0; i < 3; ++i) {
        auto item = tab->item(i);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->frame(), (Rect{50.0 * double(i), 0, 50, 30}));
        // Item tags start at 1000, apart from the separators' tags, which start at 0.
        EXPECT_EQ(item->tag(), 1000 + int(i));
        EXPECT_EQ(item->fontSize(), 14);
    }
    EXPECT_EQ(tab->item(1)->title(), "二");
    // One separator for each border between neighbours: three items have two.
    ASSERT_EQ(tab->separators().size(), 2u);
    EXPECT_EQ(tab->separators()[0]->frame(), (Rect{49.5, 0, 1, 30}));
    EXPECT_EQ(tab->separators()[1]->frame(), (Rect{99.5, 0, 1, 30}));
    EXPECT_EQ(tab->separators()[0]->backgroundColor(), kLine);
    EXPECT_EQ(tab->separators()[0]->tag(), 0);
    // Separators come after the items.
    EXPECT_EQ(tab->subviews().back(), tab->separators()[1]);
    EXPECT_EQ(painted(*tab, 3), (std::vector<bool>{true, false, false}));
}

TEST_F(TabStrip, OneTitleHasNoSeparatorAndNoTitlesNothing) {
    auto one = strip({"礼包"});
    EXPECT_TRUE(one->separators().empty());
    // The strip's only subview is the item, which takes the full 150 points.
    ASSERT_EQ(one->subviews().size(), 1u);
    EXPECT_EQ(one->item(0)->frame(), (Rect{0, 0, 150, 30}));
    auto none = strip({});
    EXPECT_TRUE(none->subviews().empty());
    none->setTabStateIndex(0); // nothing to paint, nothing breaks
}

TEST_F(TabStrip, TapsTellTheDelegateEvenOnTheSelectedItem) {
    auto tab = strip({"一", "二", "三"}, 0);
    ASSERT_TRUE(driver_.tap(tab->item(2)));
    EXPECT_EQ(painted(*tab, 3), (std::vector<bool>{false, false, true}));
    // The item is already selected, yet the tap has to be reported again: a pager hears 2 twice.
    ASSERT_TRUE(driver_.tap(tab->item(2)));
    EXPECT_EQ(listener_->heard, (std::vector<long>{2, 2}));
    // Without a delegate a tap still paints.
    listener_.reset();
    ASSERT_TRUE(driver_.tap(tab->item(0)));
    EXPECT_EQ(painted(*tab, 3), (std::vector<bool>{true, false, false}));
}

TEST_F(TabStrip, SelectingFromCodeDoesNotTellTheDelegate) {
    auto tab = strip({"一", "二", "三"}, 0);
    tab->setTabStateIndex(1);
    EXPECT_EQ(painted(*tab, 3), (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(listener_->heard.empty());
    // 3 is the first index past the end; the other has only the top bit set and would be negative
    // if read as a signed 64-bit number. Both must clear the selection without touching an item
    // that does not exist.
    for (uint64_t outside : {uint64_t(3), uint64_t(1) << 63}) {
        tab->setTabStateIndex(outside);
        EXPECT_EQ(painted(*tab, 3), (std::vector<bool>{false, false, false}));
    }
    EXPECT_TRUE(listener_->heard.empty());
}

} // namespace
