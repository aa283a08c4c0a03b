/*
 * Lists server openings under two tabs. Both tabs use the same list controller and differ only in
 * the "is_display" string they send with the request. A reply entry becomes a model, cellForRow
 * hands that model to a recycled cell, and heightForRow asks the same model for its height, so
 * table and cell agree on the row size. The pager class adds only the frame around the lists: tab
 * strip, column heads and scroll area.
 */
#include "sdk/gamebox/menu/OVSuKaiFuVC.h"
#include "sdk/gamebox/net/PlatformCodes.h"

#include "platform/foundation/TextValues.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/ui/ViewExtensions.h"

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

constexpr Color kOddRowColor{240.0 / 255, 240.0 / 255, 240.0 / 255, 1};
// Shared by the cell's labels, the column heads and the width at which a name is measured. Three
// columns fill the 300-point row, so a new value also needs the literal 300s changed.
constexpr double kColumn = 100;

// The comma expression runs both registrations while this file's statics are initialised, then
// yields true.
const bool registered =
    (Storyboard::registerController("OVSuspendVC", OVSuKaiFuVC::kIdentifier,
                                    [] { return std::make_shared<OVSuKaiFuVC>(); }),
     Nib::registerNib(OVKaifuCell::kNib, [] { return std::vector<std::shared_ptr<View>>{OVKaifuCell::create()}; }),
     true);

} // namespace

std::shared_ptr<OVSuKaifuModel> OVSuKaifuModel::fromDictionary(const Value& entry) {
    auto model = std::make_shared<OVSuKaifuModel>();
    model->servername = listText(entry, "servername");
    model->day = listText(entry, "day");
    model->hour = listText(entry, "hour");
    return model;
}

double OVSuKaifuModel::rowHeight() {
    // Zero means "not measured yet". A name 34 points high gives 54, which is kept, so changing
    // servername afterwards does not change the height. The 14 must match the font size set in
    // awakeFromNib, or the text will not fit its row.
    if (height == 0) height = UIViewLabelHeight::getLabelHeightByWidth(kColumn, servername, 14) + 20;
    return height;
}

std::shared_ptr<OVKaifuCell> OVKaifuCell::create() {
    // The labels exist only after awakeFromNib, and setModel writes to them unchecked, so cells
    // must be made here and not by the bare constructor.
    auto cell = std::make_shared<OVKaifuCell>();
    cell->awakeFromNib();
    return cell;
}

void OVKaifuCell::awakeFromNib() {
    setFrame({0, 0, 300, 44});
    auto label = [this](double x, const char* name) {
        auto l = Label::create({x, 0, kColumn, 44});
        l->setName(name);
        l->setFontSize(14);
        l->setTextColor(Color::darkGray());
        l->setTextAlignment(TextAlignment::Center);
        // Zero lines means no limit: a long name wraps within its column, as the measured height
        // expects.
        l->setNumberOfLines(0);
        addSubview(l);
        return l;
    };
    dayL_ = label(0, "OVKaifuCell.dayL");
    timeL_ = label(kColumn, "OVKaifuCell.timeL");
    serverL_ = label(2 * kColumn, "OVKaifuCell.serverL");
}

void OVKaifuCell::setModel(const std::shared_ptr<OVSuKaifuModel>& model) {
    model_ = model;
    if (!model) return;
    dayL_->setText(model->day);
    timeL_->setText(model->hour);
    serverL_->setText(model->servername);
    // The labels fill the row, whose height the name decides.
    double height = model->rowHeight();
    // Only the height changes; each label keeps the x it was created with (0, 100 or 200).
    for (const auto& l : {dayL_, timeL_, serverL_}) l->setFrame({l->frame().x, 0, kColumn, height});
}

void OVKaifuBaseVC::loadView() {
    (void)registered;
    // Clamped so that a list area shorter than 147 gives an empty view and not a negative height.
    auto root = View::create({0, 0, OVListPagerVC::kPageWidth, std::max(0.0, listAreaHeight() - 147)});
    root->setBackgroundColor(Color::white());
    setView(root);
}

void OVKaifuBaseVC::viewDidLoad() {
    setUpTable({0, 0, 300, listAreaHeight() - 147}, {OVKaifuCell::kNib});
    // Added last, because later subviews are drawn over earlier ones.
    view()->addSubview(showL());
}

std::shared_ptr<Label> OVKaifuBaseVC::showL() {
    // Made on demand so that viewDidLoad and willTakeReply share one label whichever runs first.
    // It stays hidden until a refresh reply asks for it.
    if (!showL_) {
        showL_ = Label::create({0, 10, 300, 20});
        showL_->setName("OVKaifuBaseVC.showL");
        showL_->setText("—— 此游戏为动态开服 ——");
        showL_->setFontSize(14);
        showL_->setTextColor({1, 0, 0, 1});
        showL_->setTextAlignment(TextAlignment::Center);
        showL_->setHidden(true);
    }
    return showL_;
}

std::string OVKaifuBaseVC::listPath() const { return "Server/lists"; }

void OVKaifuBaseVC::addListParameters(Value& form) const { form.set("is_display", is_display_); }

void OVKaifuBaseVC::willTakeReply(const Value& reply, bool refresh) {
    if (refresh) showL()->setHidden(!codes::asFlag(reply.get("auto")));
}

std::shared_ptr<TableViewCell> OVKaifuBaseVC::cellForRow(TableView& table, IndexPath path) {
    auto cell = std::dynamic_pointer_cast<OVKaifuCell>(table.dequeueReusableCell(OVKaifuCell::kNib));
    if (!cell) return nullptr;
    cell->setModel(itemAt(path.row));
    // Set on every call, since a recycled cell still has the colour of its former row. Row 0 is
    // white, row 1 grey.
    cell->setBackgroundColor(path.row % 2 == 1 ? kOddRowColor : Color::white());
    return cell;
}

double OVKaifuBaseVC::heightForRow(TableView&, IndexPath path) {
    auto item = itemAt(path.row);
    // The first call measures the name; setModel later reads the stored result. A row without an
    // item takes no space.
    return item ? item->rowHeight() : 0;
}

void OVSuKaiFuVC::layoutScene(const std::shared_ptr<View>& root) {
    // Three bands from top to bottom: tab strip 0 to 50, heads 50 to 80, lists from 80 down. A
    // root 500 high leaves 420 for the lists.
    double height = root->frame().height;
    tempView_ = View::create({0, 0, kPageWidth, 50});
    tempView_->setName("OVSuKaiFuVC.tempView");
    root->addSubview(tempView_);
    auto strip = makeTabView(tabTitles());
    strip->setFrame({(kPageWidth - 150) / 2, 10, 150, 30});
    tempView_->addSubview(strip);
    // The column heads of the rows below.
    bottomView_ = View::create({0, 50, kPageWidth, 30});
    bottomView_->setName("OVSuKaiFuVC.bottomView");
    bottomView_->setBackgroundColor(kOddRowColor);
    // Same order as the cell's labels: day, hour, server name.
    const char* heads[] = {"开服日期", "开服时间", "服务器"};
    for (int i = 0; i < 3; ++i) {
        auto head = Label::create({kColumn * i, 0, kColumn, 30});
        head->setText(heads[i]);
        head->setFontSize(14);
        head->setTextAlignment(TextAlignment::Center);
        bottomView_->addSubview(head);
    }
    root->addSubview(bottomView_);
    scrollView_ = ScrollView::create({0, 80, kPageWidth, std::max(0.0, height - 80)});
    root->addSubview(scrollView_);
}

void OVSuKaiFuVC::addChildVCs() {
    // The order must follow tabTitles: "1" belongs to the first tab, "0" to the second. The value
    // is set before the list joins the pager, so it is there for the first request.
    for (const char* display : {"1", "0"}) {
        auto list = std::make_shared<OVKaifuBaseVC>();
        list->setIs_display(display);
        addChildViewController(list);
    }
}

std::shared_ptr<OVKaifuBaseVC> OVSuKaiFuVC::list(size_t index) const {
    const auto& pages = childViewControllers();
    // Null for an index past the last child, which includes any index before addChildVCs has run.
    return index < pages.size() ? std::dynamic_pointer_cast<OVKaifuBaseVC>(pages[index]) : nullptr;
}

} // namespace sdk::gamebox
