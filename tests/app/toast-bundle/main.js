// A flat green game frame with a text toast shown through the class-method
// bridge on the first tick; the screenshot must show the toast over the frame.
// The long show time keeps it near opaque however slow the frames run.
var shown = false;
function gameTick() {
    __gl.clearColor(0, 0.8, 0, 1);
    __gl.clear(0x4000);
    if (!shown) {
        shown = true;
        new JavaScriptObjCBridge().callStaticMethod('CBToast', 'showToast:location:showTime:',
                                                   'TOAST OVER THE GAME', 'center', 600);
        log('toast: shown');
    }
}
