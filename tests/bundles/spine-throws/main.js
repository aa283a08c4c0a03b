// A listener that throws: the engine reports the exception, the frame and
// the animation go on, and the other listeners keep being called.
var node = new spine.SpineAnimation('data/mini.json', 'data/mini.atlas');
var manager = middleware.MiddlewareManager.getInstance();
var completes = 0, events = 0, ticks = 0;
node.setCompleteListenerNative(function () {
    if (++completes === 1) throw new Error('complete listener fails on purpose');
});
node.setEventListener(function () { events++; });
node.setAnimation(0, 'idle', true);
manager.addTimer(node);
window.gameTick = function () {
    if (++ticks > 130) return;
    manager.update(1 / 60);
    if (ticks < 130) return;
    test.equal(completes, 2, 'the complete listener ran again after throwing');
    test.equal(events, 4, 'the event listener ran in every frame after the throw');
    test.equal(node.getCurrent().animation.name, 'idle', 'the animation goes on');
    test.finish();
};
