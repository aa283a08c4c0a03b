#pragma once
// The account session: it begins at a login reply and ends at a logout, a
// switch or another login (sdk/gamebox/account/README.md, "One account
// session"). Whatever is opened, asked or awaited under a session holds its
// id: it acts only while that session is open (`isOpen`), and whatever must
// go with it asks to be told of its end (`whenEnded`). The account every
// request names is the open session's (`account`).
//
// A login's account lives here from its reply; the store (ShareVale: the
// account name, password, session id, real-name state and sub-account,
// what the next start logs in with) takes it, with the sub-account, only
// when the game is told (`play`), so what the game plays as and what the
// SDK holds change at one point. A logout (`signOut`) ends the open
// session and clears the stored account; a login the player left before
// it was told (`abandon`) ends its session and leaves the store as it was.
//
// Threads: main thread only. The end hooks run on the main thread, inside
// the call that ended the session, after it has ended (a hook sees no open
// session, and a new session may begin inside one).

#include "sdk/gamebox/shared/ShareVale.h"

#include <cstdint>
#include <functional>

namespace sdk::gamebox {

class AccountSession {
public:
    using Text = ShareVale::Text;
    // 0 stands for no session; ids only grow.
    using Id = uint64_t;
    using Token = uint64_t;

    // The account a session names: the login reply's, and once the game was
    // told, the sub-account with its login time and sign as the game heard
    // them (a login asked while it plays is answered with them again).
    struct Account {
        Text userName, passWord, sid, isRz, subUserName, loginTime, sign;
    };

    // The open session, 0 while none is.
    static Id current();
    // The open session when the game plays it (it was told of its
    // sub-account), else 0.
    static Id played();
    // The session begun last, open or ended (0 before any).
    static Id latest();
    // Whether `id` is the open session (never for 0).
    static bool isOpen(Id id);
    // isOpen, else one log line "gamebox: <what> of an ended account session
    // changes nothing".
    static bool stillOpen(Id id, const char* what);
    // The open session's account; all absent while none is open.
    static const Account& account();

    // A login reply: ends an open session first (as a logout when it was
    // played), then begins one for this account. Nothing is stored yet.
    static Id begin(const Text& userName, const Text& passWord, const Text& sid, const Text& isRz);
    // The game is about to be told of `subUserName` (with its login time
    // and sign): the account and the sub-account go into the store. False,
    // and nothing written, when `id` is not the open session.
    static bool play(Id id, const Text& subUserName, const Text& loginTime = std::nullopt,
                     const Text& sign = std::nullopt);
    // The real-name state of session `id` (stored once it is played);
    // nothing when it ended.
    static void setIsRz(Id id, const Text& isRz);
    // A login left before the game was told of it: its session ends, the
    // store keeps what it had. Nothing when `id` is not the open session or
    // the game plays it.
    static void abandon(Id id);
    // A logout: the open session (if any) ends, and the stored account is
    // cleared (name "", password, session id, sub-account and real-name
    // state removed), whoever asks and whatever the platform answers.
    static void signOut();

    // `ended` runs once, when session `id` ends. For a session that is not
    // open nothing is kept (0 is returned) and nothing runs.
    static Token whenEnded(Id id, std::function<void()> ended);
    // The hook will not run (0 and spent tokens are ignored).
    static void forget(Token token);

    // Tests: no session, no hooks (the store is the caller's).
    static void reset();
};

} // namespace sdk::gamebox
