/*
 * Builds a toast and lets it fade. The text is measured first to choose between one line and
 * wrapping, then the label is sized, and the box is fitted around the label and placed in the
 * parent. One animation takes the box to clear, and its completion removes it. The overload
 * without a parent finds the top window and passes it on.
 */
#include "sdk/gamebox/ui/REZMessage.h"

#include "platform/ui/Animation.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextMeasure.h"
#include "sdk/gamebox/ui/REZWindowManager.h"

#include <algorithm>

namespace sdk::gamebox {

using namespace platform::ui;

void REZMessage::showMessage(const std::optional<std::string>& text) {
    auto top = REZWindowManager::topWindow();
    if (!top) return; // a message to nobody
    showMessage(text, top);
}

double REZMessage::getWidthWithText(const std::optional<std::string>& text, double height, double font) {
    std::string measured = text && !text->empty() ? *text : "无";
    if (font <= 0) font = 13;
    (void)std::max(0.0, height); // the height limit cuts no line of one-line text
    return TextMeasure::boundingRect(measured, font, {kUnbounded, kUnbounded}, TextWrap::Word).width;
}

std::shared_ptr<View> REZMessage::showMessage(const std::optional<std::string>& text,
                                              const std::shared_ptr<View>& superView) {
    // An empty string is not null: it still gets a box.
    if (!text || !superView) return nullptr;
    double W = superView->bounds().width, H = superView->bounds().height;
    auto box = View::create();
    box->setName("toast");
    box->setBackgroundColor(Color::black(1.0));
    box->setAlpha(1);
    box->setCornerRadius(5);
    box->setClipsToBounds(true);
    superView->addSubview(box);

    auto label = Label::create();
    label->setWeight(FontWeight::Bold);
    label->setFontSize(16);
    label->setTextColor(Color::white());
    label->setTextAlignment(TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    double lineHeight = TextMeasure::lineHeight(16, FontWeight::Bold);
    double measured = getWidthWithText(text, lineHeight, 16);
    double width = measured;
    // Keeps 20 points free on each side of the label. In a parent 320 wide, text over 280 wraps at
    // 280; the box adds 10 of padding on each side and is 300 wide.
    if (measured > W - 40) {
        width = W - 40;
        label->setNumberOfLines(0);
    }
    label->setFrame({10, 10, width, lineHeight});
    label->setText(*text);
    label->sizeToFit();
    if (label->numberOfLines() == 0) {
        // Wrapped lines keep the width they were given at most.
        Rect f = label->frame();
        // sizeToFit may have changed the width, so it is capped again before the box takes its
        // size from it.
        label->setFrame({f.x, f.y, std::min(f.width, W - 40), f.height});
    }
    box->addSubview(label);
    double lw = label->frame().width, lh = label->frame().height;
    // Centred across, with two thirds of the free height above the box: H 568 and a label 20 high
    // leave 528, so y is 352.
    box->setFrame({(W - lw - 20) / 2, ((H - lh - 20) / 3) * 2, lw + 20, lh + 20});

    Animation::Options options;
    options.delay = 0.3;
    options.allowUserInteraction = true;
    std::weak_ptr<View> weakBox = box;
    // The completion holds the box weakly: if its parent has let it go by then, there is nothing
    // left to remove.
    Animation::animate(2.0, options, [box] { box->setAlpha(0); }, [weakBox](bool) {
        if (auto b = weakBox.lock()) b->removeFromSuperview();
    });
    return box;
}

} // namespace sdk::gamebox
