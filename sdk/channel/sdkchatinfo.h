#pragma once
// The chat report record of the publisher SDK: the shell fills it, then
// calls setChatMonitor; the report runs only while isopne is set (only the
// init check sets it). Texts; empty means none. A singleton. Main thread
// only (debug builds check the writers).

#include "sdk/channel/MainThreadCheck.h"

#include <string>

namespace sdk {

class sdkchatinfo {
public:
    static sdkchatinfo& defaultInstance();

#define SDK_CHAT_FIELD(getter, setter, member)                                                                         \
    const std::string& getter() const { return member; }                                                            \
    void setter(std::string v) {                                                                                     \
        assertMainThread();                                                                                          \
        member = std::move(v);                                                                                       \
    }
    SDK_CHAT_FIELD(chatType, setChatType, _chatType)
    SDK_CHAT_FIELD(clientIp, setClientIp, _clientIp)
    SDK_CHAT_FIELD(mapId, setMapId, _mapId)
    SDK_CHAT_FIELD(mapName, setMapName, _mapName)
    SDK_CHAT_FIELD(teamId, setTeamId, _teamId)
    SDK_CHAT_FIELD(teamName, setTeamName, _teamName)
    SDK_CHAT_FIELD(groupId, setGroupId, _groupId)
    SDK_CHAT_FIELD(groupName, setGroupName, _groupName)
    SDK_CHAT_FIELD(chatContent, setChatContent, _chatContent)
    SDK_CHAT_FIELD(chatRoleId, setChat_role_id, _chatRoleId)
    SDK_CHAT_FIELD(chatRoleName, setChat_role_name, _chatRoleName)
    SDK_CHAT_FIELD(sendTime, setSendTime, _sendTime)
#undef SDK_CHAT_FIELD

    bool isopne() const { return _isopne; }
    void setIsopne(bool on) { assertMainThread(); _isopne = on; }

private:
    bool _isopne = false;
    std::string _chatType, _clientIp, _mapId, _mapName, _teamId, _teamName, _groupId, _groupName, _chatContent,
        _chatRoleId, _chatRoleName, _sendTime;
};

} // namespace sdk
