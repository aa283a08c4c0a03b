#pragma once
// The chat report record of the publisher SDK. A singleton. Main thread only.

#include <string>

namespace sdk {

class sdkchatinfo {
public:
    static sdkchatinfo& defaultInstance();

    void setChatType(std::string v) { _chatType = std::move(v); }
    void setChatContent(std::string v) { _chatContent = std::move(v); }
    void setMapId(std::string v) { _mapId = std::move(v); }
    void setMapName(std::string v) { _mapName = std::move(v); }
    void setClientIp(std::string v) { _clientIp = std::move(v); }
    void setGroupId(std::string v) { _groupId = std::move(v); }
    void setGroupName(std::string v) { _groupName = std::move(v); }
    void setChat_role_id(std::string v) { _chatRoleId = std::move(v); }
    void setChat_role_name(std::string v) { _chatRoleName = std::move(v); }

    const std::string& chatType() const { return _chatType; }
    const std::string& chatContent() const { return _chatContent; }
    const std::string& mapId() const { return _mapId; }
    const std::string& mapName() const { return _mapName; }
    const std::string& clientIp() const { return _clientIp; }
    const std::string& groupId() const { return _groupId; }
    const std::string& groupName() const { return _groupName; }
    const std::string& chatRoleId() const { return _chatRoleId; }
    const std::string& chatRoleName() const { return _chatRoleName; }

private:
    std::string _chatType, _chatContent, _mapId, _mapName, _clientIp, _groupId, _groupName, _chatRoleId,
        _chatRoleName;
};

} // namespace sdk
