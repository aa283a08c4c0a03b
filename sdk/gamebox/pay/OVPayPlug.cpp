#include "sdk/gamebox/pay/OVPayPlug.h"

#include "engine/foundation/Log.h"

namespace sdk::gamebox {

OVPayPlug& OVPayPlug::sharedInstance() {
    static OVPayPlug* plug = new OVPayPlug();
    return *plug;
}

void OVPayPlug::setAlipayResultDic(const platform::Value& dic) {
    alipayResultDic_ = dic;
    received_.push_back(dic);
    engine::log("OVPayPlug: result %s", dic.get("resultStatus").asText().c_str());
}

void OVPayPlug::reset() {
    alipayResultDic_.reset();
    received_.clear();
}

} // namespace sdk::gamebox
