/*
 * Shows the gift packs as a table under a fixed title bar. Each row asks its pack whether it is
 * claimed and gets the copy cell or the claim cell, whose block leads back into the page. Claiming
 * posts a request and, when it succeeds, reloads the list so the row is built again from fresh
 * data; copying writes the clipboard and then presents the instructions. Blocks, replies and the
 * delayed alert lock a weak reference first, so what arrives after the page is gone is dropped.
 */
#include "sdk/gamebox/menu/OVSuWelfareVC.h"
#include "sdk/gamebox/net/PlatformCodes.h"

#include "engine/foundation/Log.h"
#include "platform/device/Clipboard.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/TextValues.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainQueue.h"
#include "platform/ui/Storyboard.h"
#include "sdk/gamebox/shared/AccountSession.h"
#include "sdk/gamebox/shared/ShareVale.h"
#include "sdk/gamebox/net/Transports.h"
#include "sdk/gamebox/ui/REZMessage.h"

namespace sdk::gamebox {

using namespace platform::ui;
using platform::Value;

namespace {

// The comma expression drops the call's result and yields true, which lets the initialiser of a
// constant run the registration during static initialisation.
const bool registered = (Storyboard::registerController("OVSuspendVC", OVSuWelfareVC::kIdentifier,
                                                        [] { return std::make_shared<OVSuWelfareVC>(); }),
                         true);

} // namespace

void OVWelfareBaseVC::loadView() {
    (void)registered;
    // The 44 points left out are the title bar's; the maximum keeps a list area of, say, 30 points
    // from giving a height of -14.
    auto root = View::create({0, 0, OVListPagerVC::kPageWidth, std::max(0.0, listAreaHeight() - 44)});
    root->setBackgroundColor(Color::white());
    setView(root);
}

void OVWelfareBaseVC::viewDidLoad() {
    setUpTable({0, 0, 300, listAreaHeight() - 44}, {OVCopyGiftCell::kNib, OVGetGiftCell::kNib});
    tableView()->setShowsVerticalScrollIndicator(false);
    tableView()->setShowsHorizontalScrollIndicator(false);
}

std::shared_ptr<TableViewCell> OVWelfareBaseVC::cellForRow(TableView& table, IndexPath path) {
    auto item = itemAt(path.row);
    if (!item) return nullptr;
    std::weak_ptr<OVWelfareBaseVC> weak = std::static_pointer_cast<OVWelfareBaseVC>(shared_from_this());
    // The pack is held weakly as well. The two blocks differ once it has gone: copying still goes
    // ahead with the code it was given, while claiming needs the pack's ID and does nothing.
    std::weak_ptr<OVSuGiftModel> weakItem = item;
    if (item->claimed()) {
        auto cell = std::dynamic_pointer_cast<OVCopyGiftCell>(table.dequeueReusableCell(OVCopyGiftCell::kNib));
        if (!cell) return nullptr;
        cell->setModel(item);
        cell->setCopyBlock([weak, weakItem](const std::string& code) {
            if (auto page = weak.lock()) page->copyCode(code, weakItem.lock());
        });
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<OVGetGiftCell>(table.dequeueReusableCell(OVGetGiftCell::kNib));
    if (!cell) return nullptr;
    cell->setModel(item);
    cell->setGetCodeBlock([weak, weakItem](const std::shared_ptr<Button>& button) {
        auto page = weak.lock();
        auto model = weakItem.lock();
        if (page && model) page->getGiftCodeWithBtn(button, model);
    });
    return cell;
}

// Has to branch on claimed() just as cellForRow does, or a cell would get the height of the other
// kind.
double OVWelfareBaseVC::heightForRow(TableView&, IndexPath path) {
    auto item = itemAt(path.row);
    if (!item) return 0;
    return item->claimed() ? item->copyHeight() : item->getCodeHeight();
}

void OVWelfareBaseVC::getGiftCodeWithBtn(const std::shared_ptr<Button>&, const std::shared_ptr<OVSuGiftModel>& model) {
    FAIL_IF(!model, , "no gift pack to claim");
    Value params = Value::dictionary();
    // A missing or null user name is left out of the form, not sent as empty text, and the request
    // still goes out.
    if (auto user = AccountSession::account().userName; user && !user->isNull())
        params.set("username", *user);
    if (!model->ID.empty()) params.set("cardid", model->ID);
    std::weak_ptr<OVWelfareBaseVC> weak = std::static_pointer_cast<OVWelfareBaseVC>(shared_from_this());
    NetWorkManager::sharedInstance().PostCouponURL(
        "Card/receive", params,
        [weak](const std::optional<Value>& reply) {
            auto page = weak.lock();
            if (!page) return;
            // Stays unset when the reply is no dictionary or its "b" is null; a "b" that is not
            // text is shown by its description.
            std::optional<std::string> text;
            bool claimed = false;
            if (reply && reply->type() == Value::Type::Dictionary) {
                const Value& b = reply->get("b");
                if (!b.isNull()) text = b.type() == Value::Type::Text ? b.asText() : platform::description(b);
                claimed = codes::asInteger(reply->get("a")) == 1;
            }
            REZMessage::showMessage(text, page->view());
            if (claimed) page->loadNewData();
        },
        [](const std::optional<std::string>&) {}); // a failed claim shows nothing
}

// Widened, 8.3f is about 8.30000019 and passes, while 8.2f is about 8.19999981 and does not.
// Comparing against 8.3f in single precision would shut 8.3 out.
bool OVWelfareBaseVC::colorsAlertAction(float systemVersion) { return double(systemVersion) > 8.3; }

void OVWelfareBaseVC::copyCode(const std::string& code, const std::shared_ptr<OVSuGiftModel>& model) {
    platform::Clipboard::setText(code);
    std::weak_ptr<OVWelfareBaseVC> weak = std::static_pointer_cast<OVWelfareBaseVC>(shared_from_this());
    // The instructions of the pack that was tapped, even if a refresh replaced it since.
    std::string instructions = model ? model->instructions : std::string();
    // Captures the text, not the pack, so the alert does not depend on the pack living through the
    // delay. If the page goes first, no alert comes, but the code has already been copied.
    MainQueue::after(0.1, [weak, instructions] {
        auto page = weak.lock();
        if (!page) return;
        auto alert = AlertController::create("礼包码已复制", "使用说明：" + instructions);
        alert->addAction("知道了", AlertController::ActionStyle::Default, nullptr);
        if (colorsAlertAction(platform::DeviceProfile::current().systemVersionNumber()))
            alert->setActionValue(0, "titleTextColor", listAccentColor());
        page->present(alert, true);
    });
}

void OVSuWelfareVC::layoutScene(const std::shared_ptr<View>& root) {
    // A title bar over the one page (the pager has no tabs).
    auto title = Label::create({0, 0, kPageWidth, 44});
    title->setName("OVSuWelfareVC.title");
    title->setText("礼包");
    title->setFontSize(16);
    title->setWeight(FontWeight::Medium);
    title->setTextAlignment(TextAlignment::Center);
    root->addSubview(title);
    // 43.5 plus 0.5 ends at 44, so the line lies just inside the bottom edge of the bar.
    auto line = View::create({0, 43.5, kPageWidth, 0.5});
    line->setBackgroundColor({0.9, 0.9, 0.9, 1});
    root->addSubview(line);
    OVListPagerVC::layoutScene(root);
}

void OVSuWelfareVC::addChildVCs() { addChildViewController(std::make_shared<OVWelfareBaseVC>()); }

// Null until addChildVCs has run; relies on the list being the first child.
std::shared_ptr<OVWelfareBaseVC> OVSuWelfareVC::list() const {
    const auto& pages = childViewControllers();
    return pages.empty() ? nullptr : std::dynamic_pointer_cast<OVWelfareBaseVC>(pages.front());
}

} // namespace sdk::gamebox
