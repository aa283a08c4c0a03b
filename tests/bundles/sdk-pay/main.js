// The game-box payment road from a game's side: the shell's login, role and
// pay class methods over the "QKsdk" channel class, the aggregation package
// stand-in and the game-box adapter. The in-process harness drives the
// login screens, the pay centre, the pay page and the result notice (a
// script can tap none of it) and reads the shell's pay lines: the shell
// calls no script function for payments.
// Run alone (no platform), the login screen stays open over the blue frame.
var bridge = new JavaScriptObjCBridge();
var cc = this.cc || (this.cc = {});
var loggedIn = 0, payAt = -1;
cc.NativeCallLoginSucc = function (t) {
    loggedIn++;
    test.equal(loggedIn, 1, 'login came back once');
    test.equal(bridge.callStaticMethod('AppController', 'getUid'), 'sub-7001', 'uid is the sub-account');
};
cc.NativeCallLogCancelSucc = function (t) { log('sdk-pay: login cancelled'); };
cc.NativeCallGameRestart = function (t) { log('sdk-pay: restart'); };
var frame = 0;
function gameTick() {
    __gl.clearColor(0, 0.2, 0.8, 1);
    __gl.clear(0x4000);
    frame++;
    if (frame === 2) {
        log('sdk-pay: login asked');
        bridge.callStaticMethod('AppController', 'login');
    }
    if (loggedIn === 1 && payAt < 0) payAt = frame + 2;
    if (frame === payAt) {
        bridge.callStaticMethod('AppController', 'createRoleInfo:serverName:roleId:roleName:roleLevel:roleCTime:vip:gold:',
                                's1', 'Server', 'r9', 'Hero', '12', '1700000000', '3', '500');
        log('sdk-pay: pay asked');
        bridge.callStaticMethod('AppController', 'pay:productName:cpOrderID:count:amount:extrasParams:',
                                'goods-1', '元宝', 'cp-order-1', '1', '6', 'x');
        test.finish();
    }
}
