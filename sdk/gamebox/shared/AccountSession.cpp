/*
 * Keeps at most one open account session in a State shared by the static methods, and gives out
 * rising ids by which late callers learn whether their session is still open. begin fills the
 * account in memory only, and play copies it to ShareVale. signOut, abandon or the next begin ends
 * the session through endOpen, which runs the hooks.
 */
#include "sdk/gamebox/shared/AccountSession.h"

#include "engine/foundation/Log.h"
#include "sdk/gamebox/shared/EndHooks.h"

#include <utility>

namespace sdk::gamebox {

namespace {

struct State {
    // latest keeps its value when open returns to 0, so the next id is always a new one.
    AccountSession::Id open = 0, latest = 0;
    bool played = false;
    AccountSession::Account account;
    EndHooks hooks;
};

// Never destroyed: screens that end during the program's exit still ask it.
State& state() {
    static State* s = new State();
    return *s;
}

void clearStore() {
    ShareVale& share = ShareVale::sharedInstance();
    share.setUserName(platform::Value(std::string()));
    share.setPassWord(std::nullopt);
    share.setSid(std::nullopt);
    share.setSubUserName(std::nullopt);
    share.setIsRz(std::nullopt);
}

// Ends the open session: it is gone before its hooks run, so none of them
// (nor anything they call) sees it open.
void endOpen(bool clear) {
    State& s = state();
    // The id is saved before open is cleared, because the hooks to run are chosen by it.
    const AccountSession::Id ended = s.open;
    s.open = 0;
    s.played = false;
    s.account = {};
    if (clear) clearStore();
    // The hooks run last: one may begin a new session, which the clearing above would otherwise
    // wipe out.
    if (ended) s.hooks.run(ended);
}

} // namespace

AccountSession::Id AccountSession::current() { return state().open; }
AccountSession::Id AccountSession::played() { return state().played ? state().open : 0; }
AccountSession::Id AccountSession::latest() { return state().latest; }
bool AccountSession::isOpen(Id id) { return id != 0 && id == state().open; }

bool AccountSession::stillOpen(Id id, const char* what) {
    if (isOpen(id)) return true;
    engine::log("gamebox: %s of an ended account session changes nothing", what);
    return false;
}

// The reference is to the live state, which empties when the session ends; a caller that needs the
// values longer must copy them.
const AccountSession::Account& AccountSession::account() { return state().account; }

AccountSession::Id AccountSession::begin(const Text& userName, const Text& passWord, const Text& sid,
                                         const Text& isRz) {
    State& s = state();
    if (s.open) {
        // A login screen opens only while nobody plays; a session still
        // open here is replaced whole, never half.
        const bool wasPlayed = s.played;
        engine::log("gamebox: a login reply ends the account session before it");
        // Only a played session has written its account to the store. For one never played, the
        // store still holds what was there before and is kept.
        endOpen(wasPlayed);
    }
    s.open = s.latest = s.latest + 1;
    s.played = false;
    s.account = {userName, passWord, sid, isRz, std::nullopt, std::nullopt, std::nullopt};
    return s.open;
}

bool AccountSession::play(Id id, const Text& subUserName, const Text& loginTime, const Text& sign) {
    // The check comes before any write, so a late reply cannot put an ended session's account into
    // the store.
    if (!stillOpen(id, "the game's login")) return false;
    State& s = state();
    s.played = true;
    s.account.subUserName = subUserName;
    s.account.loginTime = loginTime;
    s.account.sign = sign;
    ShareVale& share = ShareVale::sharedInstance();
    share.setUserName(s.account.userName);
    share.setPassWord(s.account.passWord);
    share.setSid(s.account.sid);
    share.setIsRz(s.account.isRz);
    share.setSubUserName(subUserName);
    return true;
}

void AccountSession::setIsRz(Id id, const Text& isRz) {
    if (!stillOpen(id, "a real-name state")) return;
    state().account.isRz = isRz;
    // Before play the store may still describe an earlier account, so the value waits in the
    // session and play writes it.
    if (state().played) ShareVale::sharedInstance().setIsRz(isRz);
}

void AccountSession::abandon(Id id) {
    // A played session is left open here; its account is already in the store, and signOut clears
    // both.
    if (!isOpen(id) || state().played) return;
    endOpen(false);
}

void AccountSession::signOut() { endOpen(true); }

AccountSession::Token AccountSession::whenEnded(Id id, std::function<void()> ended) {
    return isOpen(id) ? state().hooks.add(id, std::move(ended)) : 0;
}

void AccountSession::forget(Token token) { state().hooks.forget(token); }

void AccountSession::reset() {
    State& s = state();
    s.open = 0;
    s.played = false;
    s.account = {};
    // The hooks are dropped without running, and latest is kept so that older ids stay ended.
    s.hooks.clear();
}

} // namespace sdk::gamebox
