/*
 * Builds the page's view: a white 300 by 300 root whose name and centred label both carry the
 * title given to the constructor.
 */
#include "sdk/gamebox/menu/MenuPages.h"

#include "platform/ui/Application.h"
#include "platform/ui/Label.h"

namespace sdk::gamebox {

using namespace platform::ui;

void OVMenuPage::loadView() {
    auto root = View::create({0, 0, 300, 300});
    root->setBackgroundColor(Color::white());
    root->setName(title_);
    auto label = Label::create({0, 20, 300, 30});
    label->setText(title_);
    label->setTextAlignment(TextAlignment::Center);
    root->addSubview(label);
    setView(root);
}

} // namespace sdk::gamebox
