#pragma once
// The saved-accounts drop-down under the login name field: the last three
// accounts of "OV_accounts" (the user defaults' saved pairs [name,
// password], newest last), newest first, in rows 42 points high. It is its
// own data source, reads the store once when made and never writes it, and
// grows open from the middle of its top edge over 0.3 s. The creator sets
// the frame, the background and the delegate (who handles a row's choice).
// An entry without a name shows an empty row.
//
// Threads: main thread only.

#include "platform/foundation/Value.h"
#include "platform/ui/TableView.h"

#include <memory>
#include <vector>

namespace sdk::gamebox {

class AccountTableView : public platform::ui::TableView, public platform::ui::TableViewDataSource {
public:
    static constexpr double kRowHeight = 42;
    static constexpr double kGrowSeconds = 0.3;
    static constexpr size_t kMostShown = 3;
    static constexpr const char* kCellIdentifier = "accountCell";

    // The list, filled from the store and growing open.
    static std::shared_ptr<AccountTableView> init();
    explicit AccountTableView(platform::ui::Rect frame = {}) : TableView(frame) { setRowHeight(kRowHeight); }

    // The frame, and the row height of 42.
    void setFrame(platform::ui::Rect frame);

    // A stored element as the list and the fields show it: a text as it is,
    // a number by its description, anything else (missing, null) nothing.
    static std::string shownText(const platform::Value& element);

    // The pairs shown, in display order.
    const std::vector<platform::Value>& dataArray() const { return dataArray_; }
    void setDataArray(std::vector<platform::Value> pairs);

    // The table's own questions, beside the data source's answers below.
    using TableView::cellForRow;
    using TableView::numberOfRows;
    int numberOfRows(platform::ui::TableView&, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&,
                                                            platform::ui::IndexPath path) override;

private:
    std::vector<platform::Value> dataArray_;
};

} // namespace sdk::gamebox
