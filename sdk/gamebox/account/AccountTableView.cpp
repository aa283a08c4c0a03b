/*
 * Builds the list, registers its cell and loads the newest saved entries. Later reloads ask the
 * list itself for row counts and cells, both answered from dataArray_. setFrame and setDataArray
 * both end in a reload, so the rows follow the current width and entries.
 */
#include "sdk/gamebox/account/AccountTableView.h"

#include "platform/foundation/TextValues.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "sdk/gamebox/shared/ShareVale.h"

#include <algorithm>

namespace sdk::gamebox {

using namespace platform::ui;

std::shared_ptr<AccountTableView> AccountTableView::init() {
    auto list = std::make_shared<AccountTableView>();
    list->setDataSource(std::shared_ptr<TableViewDataSource>(list, static_cast<TableViewDataSource*>(list.get())));
    list->registerCell(kCellIdentifier, [](const std::string& identifier) {
        return std::make_shared<TableViewCell>(identifier);
    });
    // Grows downwards out of the name field.
    list->setAnchorPoint({0.5, 0});
    // The zero scale must be set before the animation starts, as it is the state the growth to
    // full size begins from.
    list->setTransform(AffineTransform::scale(0, 0));
    Animation::animate(kGrowSeconds, [&] { list->setTransform(AffineTransform::identity()); });

    platform::Value stored = platform::UserDefaults::standard().objectForKey(defaults_keys::kAccounts);
    if (stored.type() == platform::Value::Type::Array) {
        std::vector<platform::Value> newest;
        // Walks back from the end: with five stored entries it takes indexes 4, 3 and 2. Counting
        // i down to 1 and reading i - 1 keeps the unsigned index from wrapping below zero.
        for (size_t i = stored.size(); i > 0 && newest.size() < kMostShown; --i) newest.push_back(stored.at(i - 1));
        list->setDataArray(std::move(newest));
    }
    return list;
}

// Reloads because cellForRow derives each label's width from the frame.
void AccountTableView::setFrame(Rect frame) {
    View::setFrame(frame);
    setRowHeight(kRowHeight);
    reloadData();
}

void AccountTableView::setDataArray(std::vector<platform::Value> pairs) {
    dataArray_ = std::move(pairs);
    reloadData();
}

int AccountTableView::numberOfRows(TableView&, int) { return int(dataArray_.size()); }

std::string AccountTableView::shownText(const platform::Value& element) {
    switch (element.type()) {
    case platform::Value::Type::Text: return element.asText();
    case platform::Value::Type::Integer:
    case platform::Value::Type::Double: return platform::description(element);
    default: return {};
    }
}

std::shared_ptr<TableViewCell> AccountTableView::cellForRow(TableView&, IndexPath path) {
    auto cell = dequeueReusableCell(kCellIdentifier);
    if (!cell) return cell;
    cell->setBackgroundColor(Color::clear());
    // The label spans the row, whatever size the cell had when it was made.
    cell->textLabel()->setFrame({15, 0, std::max(0.0, frame().width - 30), kRowHeight});
    const platform::Value& pair = dataArray_.at(size_t(path.row));
    // An entry that is not an array is taken as the name itself.
    const platform::Value& name = pair.type() == platform::Value::Type::Array ? pair.at(0) : pair;
    cell->textLabel()->setText(shownText(name));
    cell->textLabel()->setTextColor(Color::black());
    return cell;
}

} // namespace sdk::gamebox
