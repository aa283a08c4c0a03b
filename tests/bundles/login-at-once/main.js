// The publisher SDK's test channel ("0") answers inside the calls: its start
// at launch and every login. Each login gets its answer, and a login after
// an answered one is not refused as one still running.
var bridge = new JavaScriptObjCBridge();
var calls = [];
var cc = this.cc || (this.cc = {});
cc.NativeCallLoginSucc = function (t) { calls.push('login:' + t); };
cc.NativeCallLogCancelSucc = function (t) { calls.push('cancel:' + t); };
var frame = 0;
function gameTick() {
    frame++;
    if (frame === 2 || frame === 4) bridge.callStaticMethod('AppController', 'login');
    if (frame === 3) test.equal(calls, ['login:test'], 'the first login answered');
    if (frame === 6) {
        test.equal(calls, ['login:test', 'login:test'], 'the second login answered too');
        test.finish();
    }
}
