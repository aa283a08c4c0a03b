/*
 * Turns a data source's answers into row positions and keeps cells just for the rows that overlap
 * the view. reloadData() empties the live cells into pools keyed by identifier, measures the rows
 * into sections_ and sets the content size. layoutCells() then recycles cells that left the view
 * and requests those that came in, and it runs again when the scroll origin changes. Row geometry,
 * scrolling and selection all read sections_, so an index path holds its meaning until the next
 * reload. Taps come in through a recognizer and end in selectRow() and the delegate.
 */
#include "platform/ui/TableView.h"

#include "engine/foundation/Log.h"
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

namespace platform::ui {

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = Label::create({15, 0, std::max(0.0, frame().width - 30), frame().height});
        addSubview(textLabel_);
    }
    return textLabel_;
}

void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    setNeedsDisplay();
}

std::shared_ptr<TableView> TableView::create(Rect frame) { return std::make_shared<TableView>(frame); }

void TableView::registerCell(const std::string& identifier, CellFactory factory) {
    factories_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto& pool = pool_[identifier];
    if (!pool.empty()) {
        auto cell = pool.back();
        pool.pop_back();
        cell->prepareForReuse();
        return cell;
    }
    auto it = factories_.find(identifier);
    FAIL_IF(it == factories_.end() || !it->second, nullptr, "no cell registered as '%s'", identifier.c_str());
    auto cell = it->second(identifier);
    if (cell) {
        // Overwrites whatever identifier the factory gave the cell, because the cell later returns
        // to the pool of this name and must be found there by the next dequeue.
        cell->reuseIdentifier_ = identifier;
        ++cellsMade_;
    }
    return cell;
}

void TableView::setTableFooterView(std::shared_ptr<View> footer) {
    if (footer_) footer_->removeFromSuperview();
    footer_ = std::move(footer);
    if (footer_) addSubview(footer_);
    // The content size includes the footer's height, so a new or removed footer needs the full
    // measuring pass.
    reloadData();
}

int TableView::numberOfRows(int section) const {
    if (section < 0 || size_t(section) >= sections_.size()) return 0;
    // A section stores its row tops plus one closing end. Three rows of 44 give {0, 44, 88, 132},
    // four entries for three rows; an empty section still holds its end and so counts 0.
    return int(sections_[size_t(section)].size()) - 1;
}

// An out-of-range path gives an empty rectangle. Callers test height <= 0 to reject such a path,
// which makes a row of zero height count as absent too.
Rect TableView::rectForRow(IndexPath path) const {
    if (path.row < 0 || path.row >= numberOfRows(path.section)) return {};
    const auto& tops = sections_[size_t(path.section)];
    double top = tops[size_t(path.row)];
    return {0, top, frame().width, tops[size_t(path.row) + 1] - top};
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath path) const {
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

// The map is ordered by path, so the cells come out by section and then by row.
std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (auto& [path, cell] : visible_) cells.push_back(cell);
    return cells;
}

void TableView::reloadData() {
    // Every cell goes back to the pool; the rows are asked again.
    for (auto& [path, cell] : visible_) {
        cell->removeFromSuperview();
        cell->setSelected(false, false);
        pool_[cell->reuseIdentifier()].push_back(cell);
    }
    visible_.clear();
    sections_.clear();
    sectionTops_.clear();
    // y runs on across sections, so all tops share the content's coordinates. With rowHeight_ 44
    // and answers -1 and 60, the tops are 0 and 44, the end is 104, and the next section starts at
    // 104.
    double y = 0;
    auto source = dataSource_.lock();
    int sections = source ? std::max(0, source->numberOfSections(*this)) : 0;
    for (int s = 0; s < sections; ++s) {
        std::vector<double> tops;
        sectionTops_.push_back(y);
        int rows = std::max(0, source->numberOfRows(*this, s));
        tops.reserve(size_t(rows) + 1);
        for (int r = 0; r < rows; ++r) {
            tops.push_back(y);
            double h = source->heightForRow(*this, {s, r});
            y += h < 0 ? rowHeight_ : h;
        }
        tops.push_back(y);
        sections_.push_back(std::move(tops));
    }
    rowsEnd_ = y;
    double footerHeight = 0;
    if (footer_) {
        // The footer keeps its own height; its position and width are set here.
        footer_->setFrame({0, y, frame().width, footer_->frame().height});
        footerHeight = footer_->frame().height;
    }
    setContentSize({frame().width, y + footerHeight});
    // The selection is kept by path, not by content: after a reload it marks whatever row now has
    // that path, and it is dropped if no such row remains.
    if (hasSelection_ && rectForRow(selected_).height <= 0) hasSelection_ = false;
    layoutCells();
}

void TableView::layoutCells() {
    // Makes a nested call do nothing, so a second pass cannot change visible_ while this one is
    // walking it.
    if (laying_) return;
    laying_ = true;
    auto source = dataSource_.lock();
    Rect view = bounds();
    // Rows that left the view give their cells back.
    for (auto it = visible_.begin(); it != visible_.end();) {
        Rect r = rectForRow(it->first);
        // Both comparisons are strict, so a row that merely touches an edge is out. With the view
        // at 44, a row spanning 0 to 44 gives its cell back.
        if (r.height > 0 && r.y < view.y + view.height && r.y + r.height > view.y) {
            ++it;
            continue;
        }
        it->second->removeFromSuperview();
        it->second->setSelected(false, false);
        pool_[it->second->reuseIdentifier()].push_back(it->second);
        it = visible_.erase(it);
    }
    if (source) {
        for (size_t s = 0; s < sections_.size(); ++s) {
            const auto& tops = sections_[s];
            // A section without rows has just its end entry.
            if (tops.size() < 2) continue;
            // The first row whose bottom is below the top of the view.
            auto first = std::upper_bound(tops.begin(), tops.end() - 1, view.y);
            // upper_bound finds the first top beyond view.y, so the row before it is the one
            // crossing that edge. For tops 0, 44, 88 and view.y 50 it finds index 2, giving row 1.
            // If the whole section starts lower, index 0 is clamped to row 0.
            int row = std::max(0, int(first - tops.begin()) - 1);
            for (; size_t(row) + 1 < tops.size() && tops[size_t(row)] < view.y + view.height; ++row) {
                IndexPath path{int(s), row};
                // The bottom check matters for a section entirely above the view, where the search
                // lands on its last row.
                if (tops[size_t(row) + 1] <= view.y || visible_.count(path)) continue;
                auto cell = source->cellForRow(*this, path);
                // Nothing is recorded for a null cell, so the row stays blank and is asked for
                // again at the next layout.
                if (!cell) continue;
                cell->path_ = path;
                cell->setFrame(rectForRow(path));
                // Pooled cells were deselected, so the mark is restored from the table's own
                // state.
                cell->setSelected(hasSelection_ && selected_ == path, false);
                insertSubview(cell, 0);
                visible_[path] = cell;
            }
        }
    }
    laying_ = false;
}

void TableView::boundsOriginChanged() {
    ScrollView::boundsOriginChanged();
    layoutCells();
}

void TableView::didMoveToWindow() {
    ScrollView::didMoveToWindow();
    if (tap_ || !window()) return;
    tap_ = TapGestureRecognizer::create();
    tap_->setCancelsTouchesInView(false);
    // The table owns the recognizer, which holds this handler; a strong pointer here would form a
    // cycle and keep the table alive.
    std::weak_ptr<TableView> self = std::static_pointer_cast<TableView>(shared_from_this());
    tap_->addTarget([self](GestureRecognizer& g) {
        if (auto table = self.lock()) table->tapped(g.locationInView(nullptr));
    });
    addGestureRecognizer(tap_);
}

void TableView::tapped(Point screenPoint) {
    Point local = convertFromScreen(screenPoint);
    for (auto& [path, cell] : visible_) {
        if (!cell->frame().contains(local)) continue;
        // A control inside the cell took the tap.
        auto hit = cell->hitTest(cell->convertFromSuperview(local));
        for (auto v = hit; v && v.get() != cell.get(); v = v->superview())
            if (v->acceptsPresses()) return;
        // path refers to a key inside visible_. The delegate may reload the table and erase that
        // key, so a copy is passed on and the loop is left straight afterwards.
        IndexPath chosen = path;
        selectRow(chosen, false);
        if (auto delegate = delegate_.lock()) delegate->didSelectRow(*this, chosen);
        return;
    }
}

void TableView::scrollToRow(IndexPath path, bool animated) {
    Rect r = rectForRow(path);
    if (r.height <= 0) return;
    Point offset = contentOffset();
    // Moves the least distance that shows the row. In a frame 400 high at offset 0, a row at 440
    // of height 44 gives 440 + 44 - 400 = 84; a row already in view leaves the offset as it is.
    if (r.y < offset.y) offset.y = r.y;
    else if (r.y + r.height > offset.y + frame().height) offset.y = r.y + r.height - frame().height;
    setContentOffset(offset, animated);
}

// The old row is cleared before the new one is set, so choosing the same row again ends selected.
// Rows out of view have no cell to update and get their mark from layoutCells(). The delegate is
// not told.
void TableView::selectRow(IndexPath path, bool animated) {
    if (rectForRow(path).height <= 0) return;
    if (hasSelection_)
        if (auto old = cellForRow(selected_)) old->setSelected(false, animated);
    hasSelection_ = true;
    selected_ = path;
    if (auto cell = cellForRow(path)) cell->setSelected(true, animated);
}

void TableView::deselectRow(IndexPath path, bool animated) {
    if (!hasSelection_ || selected_ != path) return;
    // selected_ keeps its old path, so hasSelection_ has to be checked before that path is used.
    hasSelection_ = false;
    if (auto cell = cellForRow(path)) cell->setSelected(false, animated);
}

} // namespace platform::ui
