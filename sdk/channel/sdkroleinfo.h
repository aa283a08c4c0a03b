#pragma once
// The role record of the publisher SDK: the shell fills it before a role
// report or a payment; the role upload fills the defaults of empty fields.
// Texts; empty means none. A singleton (the shell's), though the facade
// takes any record. Main thread only (debug builds check the writers).

#include "sdk/channel/MainThreadCheck.h"

#include <string>

namespace sdk {

class sdkroleinfo {
public:
    static sdkroleinfo& defaultInstance();

#define SDK_ROLE_FIELD(getter, setter, member)                                                                         \
    const std::string& getter() const { return member; }                                                            \
    void setter(std::string v) {                                                                                     \
        assertMainThread();                                                                                          \
        member = std::move(v);                                                                                       \
    }
    SDK_ROLE_FIELD(serverId, setServerId, _serverId)
    SDK_ROLE_FIELD(serverName, setServerName, _serverName)
    SDK_ROLE_FIELD(gameRoleName, setGameRoleName, _gameRoleName)
    SDK_ROLE_FIELD(gameRoleID, setGameRoleID, _gameRoleID)
    SDK_ROLE_FIELD(gameUserBalance, setGameUserBalance, _gameUserBalance)
    SDK_ROLE_FIELD(vipLevel, setVipLevel, _vipLevel)
    SDK_ROLE_FIELD(gameUserLevel, setGameUserLevel, _gameUserLevel)
    SDK_ROLE_FIELD(gameRolePower, setGameRolePower, _gameRolePower)
    SDK_ROLE_FIELD(partyId, setPartyId, _partyId)
    SDK_ROLE_FIELD(partyName, setPartyName, _partyName)
    SDK_ROLE_FIELD(gameRoleCTime, setGameRoleCTime, _gameRoleCTime)
    SDK_ROLE_FIELD(gameRoleLevelTime, setGameRoleLevelTime, _gameRoleLevelTime)
    SDK_ROLE_FIELD(gameRoleGender, setGameRoleGender, _gameRoleGender)
    SDK_ROLE_FIELD(partyRoleId, setPartyRoleId, _partyRoleId)
    SDK_ROLE_FIELD(professionId, setProfessionId, _professionId)
    SDK_ROLE_FIELD(profession, setProfession, _profession)
#undef SDK_ROLE_FIELD

private:
    std::string _serverId, _serverName, _gameRoleName, _gameRoleID, _gameUserBalance, _vipLevel, _gameUserLevel,
        _gameRolePower, _partyId, _partyName, _gameRoleCTime, _gameRoleLevelTime, _gameRoleGender, _partyRoleId,
        _professionId, _profession;
};

} // namespace sdk
