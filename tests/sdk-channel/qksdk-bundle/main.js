// The shell's class methods over the "QKsdk" channel class, the aggregation
// package stand-in and the scripted adapter of the publisher SDK's tests:
// login and logout come back as the shell's script calls; role, chat and
// pay go out (the shell calls no script function for payments: the native
// side reads its log lines). Its login also serves a first start that
// failed: the shell starts the channel again before logging in.
var bridge = new JavaScriptObjCBridge();
var calls = [];
var cc = this.cc || (this.cc = {});
cc.NativeCallLoginSucc = function (t) { calls.push('login:' + t); };
cc.NativeCallLogCancelSucc = function (t) { calls.push('cancel:' + t); };
cc.NativeCallGameRestart = function (t) { calls.push('restart:' + t); };
var frame = 0;
function gameTick() {
    frame++;
    if (frame === 2) bridge.callStaticMethod('AppController', 'login');
    if (frame === 4) {
        test.equal(calls, ['login:test'], 'login came back');
        test.equal(bridge.callStaticMethod('AppController', 'getUid'), 'u-42', 'uid from the adapter');
        test.equal(bridge.callStaticMethod('AppController', 'getSid'), 'sess-42', 'token from the adapter');
        test.equal(bridge.callStaticMethod('AppController', 'getChannelType'), '310', 'channel 1310 remapped');
        bridge.callStaticMethod('AppController', 'createRoleInfo:serverName:roleId:roleName:roleLevel:roleCTime:vip:gold:',
                                's1', 'Server', 'r9', 'Hero', '12', '1700000000', '3', '500');
        bridge.callStaticMethod('AppController', 'reportChat:mapId:mapName:groupId:groupName:chatRoleId:chatRoleName:content:',
                                'world', 'm1', 'Map', 'g1', 'Guild', 'r8', 'Friend', 'hello');
        bridge.callStaticMethod('AppController', 'pay:productName:cpOrderID:count:amount:extrasParams:',
                                'goods-1', 'Gems', 'cp-order-1', '1', '6', 'x');
    }
    if (frame === 6) bridge.callStaticMethod('AppController', 'logout');
    if (frame === 8) {
        test.equal(calls, ['login:test', 'restart:test'], 'logout came back');
        test.finish();
    }
}
