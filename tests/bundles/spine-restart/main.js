// Every generation plays a skeleton with all six listeners and restarts the
// engine after 30 of its frames, in the middle of the animation. The runner
// checks that no listener of an old generation runs once a new one started.
var id = Math.floor(Math.random() * 1e9).toString(36);
log('generation ' + id + ' started');
var manager = middleware.MiddlewareManager.getInstance();
var node = new spine.SpineAnimation('data/mini.json', 'data/mini.atlas');
['setStartListener', 'setInterruptListener', 'setEndListener', 'setDisposeListener',
 'setCompleteListenerNative', 'setEventListener'].forEach(function (setter) {
    node[setter](function (entry) {
        log('generation ' + id + ' tick ' + setter + ' ' + (entry.animation && entry.animation.name));
    });
});
node.setAnimation(0, 'idle', true);
node.addAnimation(1, 'run', true, 0.2);
var entry = node.getCurrent(0);
manager.addTimer(node);
var ticks = 0;
window.gameTick = function () {
    manager.update(1 / 60);
    if (++ticks === 30) {
        log('generation ' + id + ' tick restart with ' + entry.animation.name + ' playing');
        __restartVM();
    }
};
