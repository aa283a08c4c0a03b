#pragma once
// A gift pack of the welfare list and its two rows: OVGetGiftCell for a pack
// the player has not claimed (a claim button, the share still available as
// a bar 150 points wide at 100 %, how many claimed it) and OVCopyGiftCell
// for a claimed pack (its code and a copy button). Row heights come from
// the pack's description laid out 205 points wide in 12 points (L):
// L + 99 unclaimed, L + 84.5 claimed, each computed once per pack.
//
// Ownership: the list owns the packs; a cell holds its pack and its
// callbacks, which must hold their page weakly. Threads: main thread only.

#include "platform/foundation/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <functional>
#include <memory>
#include <string>

namespace sdk::gamebox {

struct OVSuGiftModel {
    std::string ID, name, excerpt, getstatus, code, card_num, remain_num, part_num, percentage;
    double getCodeH = 0; // the unclaimed row's height, computed on first use
    double copyH = 0;    // the claimed row's height, computed on first use
    std::string instructions;

    static std::shared_ptr<OVSuGiftModel> fromDictionary(const platform::Value& entry);
    // L: the description's height at 205 points in the 12-point system font.
    double excerptHeight() const;
    double getCodeHeight();
    double copyHeight();
    // The row this pack shows: claimed once it carries a code.
    bool claimed() const { return !code.empty(); }
};

class OVGetGiftCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kNib = "OVGetGiftCell";
    static std::shared_ptr<OVGetGiftCell> create();
    OVGetGiftCell() : TableViewCell(kNib) {}

    void setModel(const std::shared_ptr<OVSuGiftModel>& model);
    std::shared_ptr<OVSuGiftModel> model() const { return model_; }
    using GetCodeBlock = std::function<void(const std::shared_ptr<platform::ui::Button>& button)>;
    void setGetCodeBlock(GetCodeBlock block) { getCodeBlock_ = std::move(block); }
    // The claim button's action.
    void btnClick(const std::shared_ptr<platform::ui::Button>& button);

    std::shared_ptr<platform::ui::Label> typeL() const { return typeL_; }
    std::shared_ptr<platform::ui::Label> contentL() const { return contentL_; }
    std::shared_ptr<platform::ui::View> lineView() const { return lineView_; }
    std::shared_ptr<platform::ui::Label> countL() const { return countL_; }
    std::shared_ptr<platform::ui::Label> residueL() const { return residueL_; }
    std::shared_ptr<platform::ui::Button> getBtn() const { return getBtn_; }

private:
    void awakeFromNib();
    std::shared_ptr<OVSuGiftModel> model_;
    GetCodeBlock getCodeBlock_;
    std::shared_ptr<platform::ui::Label> typeL_, contentL_, countL_, residueL_;
    std::shared_ptr<platform::ui::View> barView_, lineView_, bottomLine_;
    std::shared_ptr<platform::ui::Button> getBtn_;
};

class OVCopyGiftCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kNib = "OVCopyGiftCell";
    static std::shared_ptr<OVCopyGiftCell> create();
    OVCopyGiftCell() : TableViewCell(kNib) {}

    void setModel(const std::shared_ptr<OVSuGiftModel>& model);
    std::shared_ptr<OVSuGiftModel> model() const { return model_; }
    using CopyBlock = std::function<void(const std::string& code)>;
    void setCopyBlock(CopyBlock block) { copyBlock_ = std::move(block); }
    // The copy button's action.
    void copyBtnClick();

    std::shared_ptr<platform::ui::Label> typeL() const { return typeL_; }
    std::shared_ptr<platform::ui::Label> codeL() const { return codeL_; }
    std::shared_ptr<platform::ui::Label> contentL() const { return contentL_; }
    std::shared_ptr<platform::ui::Button> copyBtn() const { return copyBtn_; }

private:
    void awakeFromNib();
    std::shared_ptr<OVSuGiftModel> model_;
    CopyBlock copyBlock_;
    std::shared_ptr<platform::ui::Label> typeL_, codeL_, contentL_;
    std::shared_ptr<platform::ui::View> bottomLine_;
    std::shared_ptr<platform::ui::Button> copyBtn_;
};

} // namespace sdk::gamebox
