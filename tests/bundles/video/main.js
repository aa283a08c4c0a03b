// jsb.VideoPlayer on the fake movie player (ENGINE_MOVIE_PLAYER=fake) with
// the test hooks: the failure lines of the golden, listeners, the values
// before any URL, and a dropped player collected with its view.
var V = jsb.VideoPlayer;
var p = new V();
var heard = [];
function hear(name) {
    return function () { heard.push(name); };
}

// The failure lines of the golden, in order; each call answers undefined
// and reaches nothing.
p.addEventListener('ended', hear('ended'));
test.equal(p.setFrame(0, 0, NaN, 10), undefined, 'setFrame refuses NaN');
test.equal(p.setFrame(0, '0', 10, 10), undefined, 'setFrame refuses a string');
test.equal(p.setFrame(0, 0, 10), undefined, 'setFrame takes 4 arguments');
test.equal(p.onPlayEvent('3'), undefined, 'onPlayEvent refuses a string');
test.equal(p.seekTo(undefined), undefined, 'seekTo refuses undefined');
test.equal(V.prototype.play.call({}), undefined, 'play on a plain object');
test.equal(heard, [], 'no failed call raised an event');

// onPlayEvent with a number calls the listener directly; with `this` the player.
var self = null;
p.addEventListener('click', function () { self = this; });
p.onPlayEvent(5);
test.check(self === p, 'a listener is called with the player as this');
p.onPlayEvent(3);
test.equal(heard, ['ended'], 'onPlayEvent(3) calls "ended"');
p.onPlayEvent(7);
p.onPlayEvent(-1);
test.equal(heard, ['ended'], 'onPlayEvent 7 and -1 call nothing');

// A second listener replaces the first.
heard = [];
p.addEventListener('pause', hear('first'));
p.addEventListener('pause', hear('second'));
p.onPlayEvent(1);
test.equal(heard, ['second'], 'addEventListener twice keeps the second');

// A non-function listener is stored empty: its event calls nothing and the
// process goes on.
p.addEventListener('play', 42);
p.addEventListener('suspend', null);
p.onPlayEvent(0);
p.onPlayEvent(6);
p.onPlayEvent(4); // no listener at all
test.equal(heard, ['second'], 'empty and missing listeners call nothing');

// Before any URL.
test.equal(p.currentTime(), -1, 'currentTime before any URL');
test.equal(p.duration(), -1, 'duration before any URL');
test.equal(p.isKeepAspectRatioEnabled(), false, 'keep aspect ratio starts off');
p.setKeepAspectRatioEnabled('yes');
test.equal(p.isKeepAspectRatioEnabled(), true, 'setKeepAspectRatioEnabled converts by truth');

// With the fake: play is gated by visibility, stop always says "stoped".
heard = [];
p.addEventListener('play', hear('play'));
p.addEventListener('stoped', hear('stoped'));
// The fake plays any file; a missing one resolves to "", which gates every call.
p.setURL('main.js');
test.equal(p.currentTime(), 0, 'currentTime once a URL is set');
p.setVisible('');
p.play();
test.equal(heard, [], 'no play while hidden ("" is false)');
p.setVisible({});
p.play();
test.equal(heard, ['play'], 'play once shown (an object is true)');
p.pause();
p.pause();
test.equal(heard, ['play', 'second'], '"pause" only while playing');
p.play();
p.stop();
p.stop();
test.equal(heard, ['play', 'second', 'play', 'stoped', 'stoped'], 'stop says "stoped" every time, never "pause"');

// "_ctor" gets the constructor's arguments.
V.prototype._ctor = function (a, b) { this.args = [a, b]; };
var q = new V(1, 'two');
test.equal(q.args, [1, 'two'], '_ctor gets the arguments');
delete V.prototype._ctor;

// A player without listeners that the script drops is collected, and its
// view leaves the screen.
var views = __testMovieViews(), shown = __testMovieViewsShown();
var dropped;
(function () {
    var d = new V();
    d.setURL('dropped.mp4');
    dropped = new WeakRef(d);
})();
test.equal(__testMovieViews(), views + 1, 'a URL makes a movie view');
test.equal(__testMovieViewsShown(), shown + 1, 'on the GL view');

var frame = 0;
function gameTick() {
    frame++;
    if (frame === 1) {
        __testCollectGarbage();
    } else if (frame === 2) {
        test.equal(dropped.deref(), undefined, 'the dropped player is collected');
        test.equal(__testMovieViews(), views, 'its movie view is gone');
        test.equal(__testMovieViewsShown(), shown, 'and off the screen');
        test.check(p.isKeepAspectRatioEnabled(), 'the kept player still answers');
        test.finish();
    }
}
