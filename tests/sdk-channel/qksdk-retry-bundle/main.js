// The channel's first start fails; the login asked for afterwards starts it
// again (the shell's retry) and then runs. The scripted adapter answers the
// payment twice. Each result still comes back once: one login, one logout,
// and (read by the native side from the shell's log) one paid payment.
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
        test.equal(calls, ['login:test'], 'one login after the second start');
        bridge.callStaticMethod('AppController', 'pay:productName:cpOrderID:count:amount:extrasParams:',
                                'goods-1', 'Gems', 'cp-order-1', '1', '6', 'x');
    }
    if (frame === 6) bridge.callStaticMethod('AppController', 'logout');
    if (frame === 8) {
        test.equal(calls, ['login:test', 'restart:test'], 'one logout');
        test.finish();
    }
}
