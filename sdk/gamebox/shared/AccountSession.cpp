#include "sdk/gamebox/shared/AccountSession.h"

namespace sdk::gamebox {

namespace {

uint64_t s_generation = 0;

void writeAccount(const AccountSession::Text& userName, const AccountSession::Text& passWord,
                  const AccountSession::Text& sid) {
    ShareVale& share = ShareVale::sharedInstance();
    share.setUserName(userName);
    share.setPassWord(passWord);
    share.setSid(sid);
}

} // namespace

void AccountSession::signIn(const Text& userName, const Text& passWord, const Text& sid, const Text& isRz) {
    writeAccount(userName, passWord, sid);
    ShareVale::sharedInstance().setIsRz(isRz);
    ++s_generation;
}

void AccountSession::choose(const Text& userName, const Text& passWord, const Text& sid, const Text& subUserName) {
    writeAccount(userName, passWord, sid);
    ShareVale::sharedInstance().setSubUserName(subUserName);
    ++s_generation;
}

void AccountSession::signOut() {
    writeAccount(platform::Value(std::string()), std::nullopt, std::nullopt);
    ShareVale& share = ShareVale::sharedInstance();
    share.setSubUserName(std::nullopt);
    share.setIsRz(std::nullopt);
    ++s_generation;
}

uint64_t AccountSession::generation() { return s_generation; }

} // namespace sdk::gamebox
