// No channel class in Info.plist: the publisher SDK fails its start and every
// login inside the call. Each login asks for the start again, which fails at
// once, and the script is told every time instead of never.
var bridge = new JavaScriptObjCBridge();
var calls = [];
var cc = this.cc || (this.cc = {});
cc.NativeCallLoginSucc = function (t) { calls.push('login:' + t); };
cc.NativeCallLogCancelSucc = function (t) { calls.push('cancel:' + t); };
var frame = 0;
function gameTick() {
    frame++;
    if (frame === 2 || frame === 4) bridge.callStaticMethod('AppController', 'login');
    if (frame === 3) test.equal(calls, ['cancel:test'], 'the first login told of the failed start');
    if (frame === 6) {
        test.equal(calls, ['cancel:test', 'cancel:test'], 'the second login too');
        test.finish();
    }
}
