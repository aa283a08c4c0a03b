// The game-box login road from a game's side: the shell's login class method
// over the "QKsdk" channel class, the aggregation package stand-in and the
// game-box adapter, whose login screen the in-process harness drives (a
// script can tap none of it). The harness seeds the platform's account with
// the sub-account "sub-7001" (sign "s" followed by its token); once chosen,
// the shell calls cc.NativeCallLoginSucc and the getters read it.
// Run alone (no platform), the login screen stays open over the green frame.
var bridge = new JavaScriptObjCBridge();
var calls = [];
var cc = this.cc || (this.cc = {});
cc.NativeCallLoginSucc = function (t) {
    calls.push('login:' + t);
    test.equal(calls, ['login:test'], 'login came back once');
    test.equal(bridge.callStaticMethod('AppController', 'getUid'), 'sub-7001', 'uid is the sub-account');
    test.equal(bridge.callStaticMethod('AppController', 'getSid'), '7001c0ffee7001c0ffee7001c0ffee70',
               'token is the sub-account sign without its first character');
    test.finish();
};
cc.NativeCallLogCancelSucc = function (t) { calls.push('cancel:' + t); };
cc.NativeCallGameRestart = function (t) { calls.push('restart:' + t); };
var frame = 0;
function gameTick() {
    __gl.clearColor(0, 0.8, 0, 1);
    __gl.clear(0x4000);
    frame++;
    if (frame === 2) {
        log('sdk-login: login asked');
        bridge.callStaticMethod('AppController', 'login');
    }
}
