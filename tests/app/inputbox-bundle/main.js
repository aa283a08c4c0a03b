// A blue game frame that opens the input box on its first tick. Once the
// launch splash is over, one frame draws nothing and reads its own
// framebuffer back under the box: the box is composited over what is shown,
// never into what the scripts read. "complete" ends the run.
var frame = 0;
function gameTick() {
    frame++;
    if (frame === 1) {
        jsb.onTextInput = function (name, text) {
            log('input box: ' + name + ' ' + text);
            if (name === 'complete') close();
        };
        jsb.showInputBox({defaultValue: 'HELLO BOX', maxLength: -1, multiple: false, confirmType: 'done'});
        log('input box: shown');
    }
    if (frame === 260) {
        var px = new Uint8Array(4);
        __gl.readPixels(10, 10, 1, 1, 0x1908, 0x1401, px);
        log('readback: ' + px[0] + ',' + px[1] + ',' + px[2] + ',' + px[3]);
        return;
    }
    __gl.clearColor(0, 0, 1, 1);
    __gl.clear(0x4000);
}
