// Logins through the shell when the publisher SDK answers inside the calls:
// its start at launch and every login (the test channel "0" with this
// Info.plist; no channel class at all in login-fail-at-once, whose start and
// logins fail). Each login gets its answer, the same one twice: a login
// after an answered one is not refused as one still running, and a start
// that failed at once is asked again and its failure told.
var bridge = new JavaScriptObjCBridge();
var calls = [];
var cc = this.cc || (this.cc = {});
cc.NativeCallLoginSucc = function (t) { calls.push('login:' + t); };
cc.NativeCallLogCancelSucc = function (t) { calls.push('cancel:' + t); };
var frame = 0;
function gameTick() {
    frame++;
    if (frame === 2 || frame === 4) bridge.callStaticMethod('AppController', 'login');
    if (frame === 3) test.equal(calls.length, 1, 'the first login answered');
    if (frame === 6) {
        test.equal(calls, [calls[0], calls[0]], 'the second login answered the same');
        log('answers: ' + calls.join(' '));
        test.finish();
    }
}
