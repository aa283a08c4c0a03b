// A game that restarts while its payment is open (the native road test
// restarts it with the game's own __restartVM while the centre's web
// notice is up). The first game logs in and pays 6. The restarted game
// finds the player still logged in and pays 3 at once, from its first
// frame, while the old centre still leaves. The shell calls no script
// function for payments: the native test reads the shell's pay lines.
var bridge = new JavaScriptObjCBridge();
var cc = this.cc || (this.cc = {});
var uid = bridge.callStaticMethod('AppController', 'getUid');
var restarted = uid !== '';
var loggedIn = 0, payAt = -1, frame = 0;
log('pay-restart: ' + (restarted ? 'restarted, playing ' + uid : 'first start'));
cc.NativeCallLoginSucc = function (t) {
    loggedIn++;
    test.equal(loggedIn, 1, 'login came back once');
    test.equal(bridge.callStaticMethod('AppController', 'getUid'), 'sub-7001', 'uid is the sub-account');
};
cc.NativeCallLogCancelSucc = function (t) { log('pay-restart: login cancelled'); };
cc.NativeCallGameRestart = function (t) { log('pay-restart: logged out'); };
function pay(goods, order, amount) {
    log('pay-restart: pay asked, ' + order);
    bridge.callStaticMethod('AppController', 'pay:productName:cpOrderID:count:amount:extrasParams:',
                            goods, '元宝', order, '1', amount, 'x');
}
function gameTick() {
    __gl.clearColor(restarted ? 0.8 : 0, 0.2, 0.8, 1);
    __gl.clear(0x4000);
    frame++;
    if (restarted) {
        if (frame === 1) {
            test.equal(uid, 'sub-7001', 'the login outlived the restart');
            pay('goods-2', 'cp-order-2', '3');
            test.finish();
        }
        return;
    }
    if (frame === 2) bridge.callStaticMethod('AppController', 'login');
    if (loggedIn === 1 && payAt < 0) payAt = frame + 2;
    if (frame === payAt) {
        bridge.callStaticMethod('AppController', 'createRoleInfo:serverName:roleId:roleName:roleLevel:roleCTime:vip:gold:',
                                's1', 'Server', 'r9', 'Hero', '12', '1700000000', '3', '500');
        pay('goods-1', 'cp-order-1', '6');
        test.finish();
    }
}
