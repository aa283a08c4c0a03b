// A game as games are written, for the native tests of the game's own calls
// (GameCallsTest.cpp): it hears the shell's callbacks (cc.NativeCallLoginSucc,
// cc.NativeCallLogCancelSucc, cc.NativeCallGameRestart), its boot, and the
// payment's result (which the test hands it, as its server would), and
// makes its calls through the class-method bridge, as a game does. What it
// calls in each moment is the test's (GameScript.heard: answers with a
// comma-separated list of login, logout, switchAccount, pay, restart); each
// call is announced first (GameScript.calling:, which numbers payments).
var bridge = new JavaScriptObjCBridge();
var cc = this.cc || (this.cc = {});

function call(what) {
    var n = bridge.callStaticMethod('GameScript', 'calling:', what);
    if (what === 'login' || what === 'logout' || what === 'switchAccount') {
        bridge.callStaticMethod('AppController', what);
    } else if (what === 'pay') {
        bridge.callStaticMethod('AppController', 'pay:productName:cpOrderID:count:amount:extrasParams:',
                                'goods-' + n, '元宝', 'cp-order-' + n, '1', '6', 'x');
    } else if (what === 'restart') {
        __restartVM();
    }
}

function gameHeard(what) {
    var calls = bridge.callStaticMethod('GameScript', 'heard:', what);
    if (calls) calls.split(',').forEach(call);
}

cc.NativeCallLoginSucc = function () { gameHeard('LOGIN'); };
cc.NativeCallLogCancelSucc = function () { gameHeard('CANCEL'); };
cc.NativeCallGameRestart = function () { gameHeard('LOGOUT'); };

gameHeard('BOOT');

function gameTick() {
    __gl.clearColor(0, 0.8, 0, 1);
    __gl.clear(0x4000);
}
