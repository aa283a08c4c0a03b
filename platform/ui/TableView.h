#pragma once
// A list of rows in sections over a scroll view. Only the rows in view have
// cells: cells are registered by identifier with a factory, taken from the
// reuse pool (dequeueReusableCell) and given back to it when their row
// scrolls away, so a list of any length makes about a screenful of cells.
// Rows have the data source's heights (else rowHeight); a footer view sits
// after the last row; no separators are drawn. A tap on a row that no
// control in the cell took selects it and tells the delegate.
//
// Ownership: the data source and the delegate are held weakly.
//
// Threads: main thread only.

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

class TableView;
class TapGestureRecognizer;

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

class TableViewCell : public View {
public:
    explicit TableViewCell(std::string reuseIdentifier = {}) : reuseIdentifier_(std::move(reuseIdentifier)) {
        setBackgroundColor(Color::white());
    }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // A label filling the cell, made on first use.
    std::shared_ptr<Label> textLabel();
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    // Before the cell is handed out again.
    virtual void prepareForReuse() {}

private:
    friend class TableView;
    std::string reuseIdentifier_;
    std::shared_ptr<Label> textLabel_;
    bool selected_ = false;
    IndexPath path_;
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRows(TableView&, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath path) = 0;
    // Negative: the table's rowHeight.
    virtual double heightForRow(TableView&, IndexPath) { return -1; }
};

class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    virtual void didSelectRow(TableView&, IndexPath) {}
};

class TableView : public ScrollView {
public:
    static std::shared_ptr<TableView> create(Rect frame = {});
    explicit TableView(Rect frame = {}) : ScrollView(frame) {}

    void setDataSource(const std::shared_ptr<TableViewDataSource>& source) { dataSource_ = source; }
    void setDelegate(const std::shared_ptr<TableViewDelegate>& delegate) { delegate_ = delegate; }
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height) { rowHeight_ = height; }
    std::shared_ptr<View> tableFooterView() const { return footer_; }
    void setTableFooterView(std::shared_ptr<View> footer);
    enum class SeparatorStyle { None, SingleLine };
    void setSeparatorStyle(SeparatorStyle style) { separatorStyle_ = style; } // nothing draws separators
    SeparatorStyle separatorStyle() const { return separatorStyle_; }

    using CellFactory = std::function<std::shared_ptr<TableViewCell>(const std::string& identifier)>;
    void registerCell(const std::string& identifier, CellFactory factory);
    // A pooled cell of that identifier, else a new one from its factory;
    // null (logged) for an identifier nobody registered.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);

    // Asks the data source again: rows, heights and the cells in view.
    void reloadData();
    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRows(int section) const;
    Rect rectForRow(IndexPath path) const;
    // The cell of a row in view, or null.
    std::shared_ptr<TableViewCell> cellForRow(IndexPath path) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    void scrollToRow(IndexPath path, bool animated);

    void selectRow(IndexPath path, bool animated);
    void deselectRow(IndexPath path, bool animated);
    bool hasSelection() const { return hasSelection_; }
    IndexPath indexPathForSelectedRow() const { return selected_; }

    // Cells made by factories so far (tests).
    size_t cellsMade() const { return cellsMade_; }

protected:
    void boundsOriginChanged() override;
    void didMoveToWindow() override;

private:
    void layoutCells();
    void tapped(Point screenPoint);

    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    std::shared_ptr<View> footer_;
    SeparatorStyle separatorStyle_ = SeparatorStyle::SingleLine;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::vector<std::vector<double>> sections_; // row tops, plus the end, per section
    std::vector<double> sectionTops_;
    double rowsEnd_ = 0;
    bool hasSelection_ = false;
    IndexPath selected_;
    size_t cellsMade_ = 0;
    std::shared_ptr<TapGestureRecognizer> tap_;
    bool laying_ = false;
};

} // namespace platform::ui
