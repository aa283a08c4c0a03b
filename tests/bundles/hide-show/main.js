// Going to the background and back calls jsb.onHide and jsb.onShow, once
// each, at the frame the replay names; ticks go on meanwhile.
var frame = -1;
var events = [];
jsb.onHide = function () { events.push('hide@' + frame); log('onHide'); };
jsb.onShow = function () { events.push('show@' + frame); log('onShow'); };
function gameTick() {
    frame++;
    if (frame !== 10) return;
    // Delivered before the frame's tick: the tick counter still holds the previous frame.
    test.equal(events, ['hide@2', 'show@5'], 'lifecycle calls');
    test.finish();
}
