#pragma once
// The real-name form (300 x 310): the player's legal name and identity-card
// number, submitted to "login/idcheck" (OVLoginAPI), or refused when the
// login reply allows it. Its layout is written in code and registered as the
// interface file "REZRealNameView"; realNameView() loads it.
//
// The form belongs to the account session it was opened under (the login
// follow-up's, or the played one of the menu's home page): the submission
// names that session's account, and once it has ended nothing is sent and
// no reply acts. After a successful submission the platform's message shows
// as a toast on the form; one second later, and only when the delegate
// takes the report and the session is still open, the session's real-name
// state (stored once the game plays it) takes the reply's rzStatus, the login reply (when the
// form has one) takes the reply's isMustRZ, lmitTime and rzStatus, and the
// delegate is told, with the reply or with none. A refusal tells the
// delegate with the reply unchanged. A failure shows its message and keeps
// the texts. The form never removes itself.
//
// The submit button stays disabled while its submission waits for the
// reply (again enabled after a failure); the form reports once, and a
// reply that comes after its report (a refusal while the submission was
// out) changes nothing but a log line.
//
// Ownership: the delegate is held weakly; the request callbacks and the
// one-second step hold the form weakly (a form gone by then reports nothing).
// Threads: main thread only.

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "sdk/gamebox/net/ReplyModels.h"
#include "sdk/gamebox/shared/AccountSession.h"

#include <memory>
#include <optional>

namespace sdk::gamebox {

class REZRealNameView;

// The form's report. Its one operation is optional: a delegate that takes
// it answers true to respondsToREZRealNameView() and overrides REZRealNameView().
class REZRealNameDelegate {
public:
    virtual ~REZRealNameDelegate() = default;
    virtual bool respondsToREZRealNameView() const { return false; }
    virtual void REZRealNameView(class REZRealNameView& form, const std::optional<LoginResult>& response) {
        (void)form;
        (void)response;
    }
};

class REZRealNameView : public platform::ui::View {
public:
    static constexpr const char* kNibName = "REZRealNameView";

    // The last top-level view of the interface file, at (0, 0, 300, 310);
    // null when it cannot be loaded.
    static std::shared_ptr<REZRealNameView> realNameView();
    explicit REZRealNameView(platform::ui::Rect frame = {}) : View(frame) {}

    // Submit and refuse, as their buttons do.
    void btnClick();
    void cancelBtnClick();

    const std::optional<LoginResult>& reponse() const { return reponse_; }
    // Lays the form out again for the new reply.
    void setReponse(std::optional<LoginResult> response);
    std::shared_ptr<REZRealNameDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<REZRealNameDelegate>& delegate) { delegate_ = delegate; }
    AccountSession::Id session() const { return session_; }
    void setSession(AccountSession::Id session) { session_ = session; }

    // The interface file's layout, then: with a reply that demands the real
    // name, no refuse button and the submit button alone on its row.
    void layoutSubviews();

    std::shared_ptr<platform::ui::View> numberView() const { return numberView_.lock(); }
    std::shared_ptr<platform::ui::View> nameView() const { return nameView_.lock(); }
    std::shared_ptr<platform::ui::Button> btn() const { return btn_.lock(); }
    std::shared_ptr<platform::ui::Button> refuseBtn() const { return refuseBtn_.lock(); }
    std::shared_ptr<platform::ui::TextField> userNumberF() const { return userNumberF_.lock(); }
    std::shared_ptr<platform::ui::TextField> realNameF() const { return realNameF_.lock(); }

    // A touch on the form that no control takes ends editing.
    void touchesBegan(platform::ui::Point screenPoint) override;
    void endEditing();

private:
    // Registers the interface file (once): its body builds the subviews and
    // wires the buttons, then awakeFromNib styles them.
    static void registerNib();
    void loadFromNib();
    void awakeFromNib();
    void report(const std::shared_ptr<REZRealNameDelegate>& delegate);

    std::weak_ptr<REZRealNameDelegate> delegate_;
    std::optional<LoginResult> reponse_;
    AccountSession::Id session_ = 0;
    bool submitting_ = false; // a submission waits for its reply
    bool reported_ = false;   // the form has told its delegate
    std::weak_ptr<platform::ui::View> numberView_, nameView_;
    std::weak_ptr<platform::ui::Button> btn_, refuseBtn_;
    std::weak_ptr<platform::ui::TextField> userNumberF_, realNameF_;
};

} // namespace sdk::gamebox
