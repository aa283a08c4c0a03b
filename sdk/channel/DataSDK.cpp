#include "sdk/channel/DataSDK.h"

#include "sdk/channel/CallRecorder.h"
#include "sdk/channel/StandInChannel.h"
#include "sdk/channel/sdkInitConfigure.h"
#include "sdk/channel/sdkchatinfo.h"
#include "sdk/channel/sdkpayinfo.h"
#include "sdk/channel/sdkroleinfo.h"
#include "sdk/channel/sdkuserinfo.h"

namespace sdk {

namespace {

using R = CallRecorder;

void record(const char* op, std::vector<R::Field> fields = {}) {
    fields.insert(fields.begin(), R::text("object", "DataSDK"));
    R::instance().record(op, fields);
}

} // namespace

DataSDK& DataSDK::defaultInstance() {
    static DataSDK instance;
    return instance;
}

void DataSDK::setChannel(std::unique_ptr<Channel> channel) { _channel = std::move(channel); }

Channel& DataSDK::channel() {
    if (!_channel) _channel = std::make_unique<StandInChannel>();
    return *_channel;
}

int32_t DataSDK::initWithConfig(const sdkInitConfigure& config, const LaunchOptions& options) {
    int32_t result = channel().start(config, options);
    record("initWithConfig", {R::text("productCode", config.productCode()),
                              R::flag("productKeySet", !config.productKey().empty()), R::number("result", result)});
    return result;
}

int32_t DataSDK::login() {
    int32_t result = channel().login();
    record("login", {R::number("result", result)});
    return result;
}

int32_t DataSDK::logout() {
    int32_t result = channel().logout();
    record("logout", {R::number("result", result)});
    return result;
}

int32_t DataSDK::payOrderInfo(sdkpayinfo& order, const sdkroleinfo& role) {
    int32_t result = channel().pay(order, role);
    // Order ids and the game's extra parameters stay out, as other identifiers do.
    record("payOrderInfo", {R::text("goodsID", order.goodsID()), R::text("productName", order.productName()),
                            R::number("count", order.count()), R::number("amount", order.amount()),
                            R::text("callbackUrl", order.callbackUrl()), R::text("serverId", role.serverId()),
                            R::number("result", result)});
    return result;
}

void DataSDK::updateRoleInfoWith(const sdkroleinfo& role, bool isCreate, bool levelUp) {
    channel().reportRole(role, isCreate, levelUp);
    record("updateRoleInfoWith",
           {R::text("serverId", role.serverId()), R::text("serverName", role.serverName()),
            R::text("gameRoleName", role.gameRoleName()), R::text("gameUserLevel", role.gameUserLevel()),
            R::text("vipLevel", role.vipLevel()), R::text("gameRoleCTime", role.gameRoleCTime()),
            R::text("gameUserBalance", role.gameUserBalance()), R::text("partyName", role.partyName()),
            R::text("gameRolePower", role.gameRolePower()), R::flag("isCreate", isCreate),
            R::flag("levelUp", levelUp)});
}

void DataSDK::setChatMonitor() {
    const sdkchatinfo& chat = sdkchatinfo::defaultInstance();
    channel().reportChat(chat);
    record("setChatMonitor", {R::text("chatType", chat.chatType()), R::text("chatContent", chat.chatContent()),
                              R::text("mapId", chat.mapId()), R::text("mapName", chat.mapName()),
                              R::text("groupId", chat.groupId()), R::text("groupName", chat.groupName()),
                              R::text("chatRoleName", chat.chatRoleName())});
}

std::string DataSDK::userToken() { return channel().userToken(); }
std::string DataSDK::uid() { return channel().uid(); }
std::string DataSDK::userNick() { return channel().userNick(); }
std::string DataSDK::channelId() { return sdkuserinfo::defaultInstance().sdkChannelId(); }

} // namespace sdk
