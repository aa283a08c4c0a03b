#pragma once
// The role report record of the publisher SDK: the shell fills it before a
// role report or a payment. A singleton. Main thread only.

#include <string>

namespace sdk {

class sdkroleinfo {
public:
    static sdkroleinfo& defaultInstance();

    void setServerId(std::string v) { _serverId = std::move(v); }
    void setServerName(std::string v) { _serverName = std::move(v); }
    void setGameRoleName(std::string v) { _gameRoleName = std::move(v); }
    void setGameRoleID(std::string v) { _gameRoleID = std::move(v); }
    void setGameUserLevel(std::string v) { _gameUserLevel = std::move(v); }
    void setVipLevel(std::string v) { _vipLevel = std::move(v); }
    void setGameRoleCTime(std::string v) { _gameRoleCTime = std::move(v); }
    void setGameUserBalance(std::string v) { _gameUserBalance = std::move(v); }
    void setPartyName(std::string v) { _partyName = std::move(v); }
    void setGameRolePower(std::string v) { _gameRolePower = std::move(v); }

    const std::string& serverId() const { return _serverId; }
    const std::string& serverName() const { return _serverName; }
    const std::string& gameRoleName() const { return _gameRoleName; }
    const std::string& gameRoleID() const { return _gameRoleID; }
    const std::string& gameUserLevel() const { return _gameUserLevel; }
    const std::string& vipLevel() const { return _vipLevel; }
    const std::string& gameRoleCTime() const { return _gameRoleCTime; }
    const std::string& gameUserBalance() const { return _gameUserBalance; }
    const std::string& partyName() const { return _partyName; }
    const std::string& gameRolePower() const { return _gameRolePower; }

private:
    std::string _serverId, _serverName, _gameRoleName, _gameRoleID, _gameUserLevel, _vipLevel, _gameRoleCTime,
        _gameUserBalance, _partyName, _gameRolePower;
};

} // namespace sdk
