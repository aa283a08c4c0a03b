// jsb.WebView on the scripted fake back end (GAME_RUNTIME_WEBVIEW=fake with
// the test hooks): a load asks should-start, then finishes (fails when the
// URL holds "/fail"); evaluateJS("location.href='...'") navigates.
var events = [];
function recorder(name) {
    return function (sender, url) {
        events.push({ name: name, self: this, sender: sender, url: url });
    };
}
function eventsOf(name) {
    return events.filter(function (e) { return e.name === name; });
}

// ---- Failure lines (stderr.golden) ----
var probe = new jsb.WebView();
test.equal(probe.loadHTMLString('<p>', '', 'extra'), undefined, 'loadHTMLString with 3 arguments is refused');
test.equal(jsb.WebView.create(1), undefined, 'create with an argument is refused');
test.equal(probe.setFrame(0, 0, 'wide', 10), undefined, 'setFrame with a string is refused');
test.equal(probe.loadData('abc', 'text/html', 'utf-8', ''), undefined, 'loadData with a string is refused');
test.equal(__testWebViewLog().length, 0, 'refused calls make no page view');

// ---- Callbacks: this, sender, URL; getters give undefined ----
var basic = jsb.WebView.create();
test.check(basic instanceof jsb.WebView, 'create gives a WebView');
basic.setOnDidFinishLoading(recorder('finish'));
basic.setOnDidFailLoading(recorder('fail'));
test.equal(basic.getOnDidFinishLoading(), undefined, 'getOnDidFinishLoading gives undefined after a set');
test.equal(basic.getOnShouldStartLoading(), undefined, 'getOnShouldStartLoading gives undefined');
test.equal(basic.canGoBack(), false, 'canGoBack before a page view');
basic.loadURL('http://127.0.0.1:1/page');

// ---- setOnDidFinishLoading(5) clears ----
var cleared = new jsb.WebView();
var clearedCalls = 0;
cleared.setOnDidFinishLoading(function () { clearedCalls++; });
cleared.setOnDidFinishLoading(5);
cleared.loadURL('http://127.0.0.1:1/cleared');

// ---- Refused loads fail ----
var refused = new jsb.WebView();
refused.setOnDidFailLoading(recorder('refused'));
refused.loadFile('no/such/page.html');
refused.loadURL('not a url');

// ---- Should-start answers ----
var answers = [
    ['undefined', function () {}, false],
    ['0.5', function () { return 0.5; }, false],
    ['empty string', function () { return ''; }, false],
    ['"x"', function () { return 'x'; }, true],
    ['a throw', function () { throw new Error('no'); }, false],
    ['true', function () { return true; }, true],
];
var answerViews = answers.map(function (row, i) {
    var view = new jsb.WebView();
    view.finished = 0;
    view.setOnShouldStartLoading(row[1]);
    view.setOnDidFinishLoading(function (sender) { sender.finished++; });
    view.loadURL('http://127.0.0.1:1/answer' + i);
    return view;
});
var nullAnswer = new jsb.WebView();
nullAnswer.finished = 0;
nullAnswer.setOnShouldStartLoading(function () { return false; });
nullAnswer.setOnShouldStartLoading(null);
nullAnswer.setOnDidFinishLoading(function (sender) { sender.finished++; });
nullAnswer.loadURL('http://127.0.0.1:1/null-answer');

// ---- The interface scheme ----
var bridge = new jsb.WebView();
var bridgeAsked = [];
bridge.setJavascriptInterfaceScheme('game');
bridge.setOnJSCallback(recorder('js'));
bridge.setOnShouldStartLoading(function (sender, url) { bridgeAsked.push(url); return true; });
bridge.setOnDidFinishLoading(recorder('bridge-finish'));
bridge.evaluateJS("location.href='game://x?y=1'");

// ---- A view kept only by its own callback ----
var selfKept;
var selfFinished = 0;
(function () {
    var view = new jsb.WebView();
    selfKept = new WeakRef(view);
    view.setOnDidFinishLoading(function (sender) { if (sender === view) selfFinished++; });
    view.loadURL('http://127.0.0.1:1/self');
})();

// ---- A view nothing keeps ----
var droppedCalls = 0;
var dropped;
(function () {
    var view = new jsb.WebView();
    dropped = new WeakRef(view);
    view.setFrame(0, 0, 100, 100);
    view.setOnDidFinishLoading(function () { droppedCalls++; });
    view.loadURL('http://127.0.0.1:1/dropped');
})();
__testCollectGarbage();

var frame = 0;
function gameTick() {
    frame++;
    if (frame === 1) {
        __testCollectGarbage();
    } else if (frame === 3) {
        var finish = eventsOf('finish');
        test.equal(finish.length, 1, 'one finish event');
        test.check(finish[0].self === basic && finish[0].sender === basic, 'this and the sender are the view');
        test.equal(finish[0].url, 'http://127.0.0.1:1/page', 'the URL is the second argument');
        test.equal(eventsOf('fail').length, 0, 'no failure for a page that loads');
        test.equal(clearedCalls, 0, 'a callback set to 5 is cleared');

        var refusedUrls = eventsOf('refused').map(function (e) { return e.url; });
        test.equal(JSON.stringify(refusedUrls), JSON.stringify(['', 'not a url']),
                   'a missing file fails with the empty URL, a URL that does not parse with itself');

        answers.forEach(function (row, i) {
            test.equal(answerViews[i].finished, row[2] ? 1 : 0,
                       'should-start answering ' + row[0] + (row[2] ? ' allows' : ' denies'));
        });
        test.equal(nullAnswer.finished, 1, 'should-start set to null allows again');

        var js = eventsOf('js');
        test.equal(js.length, 1, 'the interface scheme reaches onJsCallback');
        test.equal(js[0] && js[0].url, 'game://x?y=1', 'with the whole URL');
        test.equal(bridgeAsked.length, 0, 'an interface-scheme URL never asks should-start');
        test.equal(eventsOf('bridge-finish').length, 0, 'and never navigates');

        test.check(selfKept.deref() !== undefined, 'a view reachable through its own callback survives a collection');
        test.equal(selfFinished, 1, 'and still reports did-finish');

        test.check(dropped.deref() === undefined, 'a view nothing reaches is collected');
        test.equal(droppedCalls, 0, 'its queued event calls nothing');
        var log = __testWebViewLog();
        var loads = log.filter(function (l) { return / loadRequest http:\/\/127.0.0.1:1\/dropped$/.test(l); });
        test.equal(loads.length, 1, 'the dropped view loaded once');
        var id = loads.length ? loads[0].split(' ')[0] : '?';
        test.check(log.indexOf(id + ' remove') >= 0 && log.indexOf(id + ' destroy') >= 0,
                   'its page view left the GL view and was destroyed');
        test.finish();
    }
}
