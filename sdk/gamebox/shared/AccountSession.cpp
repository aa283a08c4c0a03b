#include "sdk/gamebox/shared/AccountSession.h"

namespace sdk::gamebox {

namespace {
uint64_t s_generation = 0;
} // namespace

void AccountSession::signIn(const Text& userName, const Text& passWord, const Text& sid, const Text& isRz) {
    ShareVale& share = ShareVale::sharedInstance();
    share.setUserName(userName);
    share.setPassWord(passWord);
    share.setSid(sid);
    share.setIsRz(isRz);
    ++s_generation;
}

void AccountSession::choose(const Text& userName, const Text& passWord, const Text& sid, const Text& subUserName) {
    ShareVale& share = ShareVale::sharedInstance();
    share.setUserName(userName);
    share.setPassWord(passWord);
    share.setSid(sid);
    share.setSubUserName(subUserName);
    ++s_generation;
}

void AccountSession::signOut() {
    ShareVale& share = ShareVale::sharedInstance();
    share.setUserName(platform::Value(std::string()));
    share.setPassWord(std::nullopt);
    share.setSid(std::nullopt);
    share.setSubUserName(std::nullopt);
    share.setIsRz(std::nullopt);
    ++s_generation;
}

uint64_t AccountSession::generation() { return s_generation; }

} // namespace sdk::gamebox
