// jsb.WebView on WebKitGTK (run under Xvfb by tests/webview/run_webview_xvfb.sh):
// a page of the local fixture server, a closed port, should-start false,
// the interface scheme, an HTML string with a base URL in an odd folder,
// taps and typed text (replay.txt) forwarded onto the page, and loads
// replaced by the next one after 100 ms and after 1.5 s.
var files = jsb.FileUtils.getInstance();
var dir = files.getWritablePath();
var port = files.getStringFromFile(dir + 'peer-port').trim();
var base = 'http://127.0.0.1:' + port;
var closed = 'http://127.0.0.1:65534/';
var events = [];
function watch(view, name) {
    view.setOnDidFinishLoading(function (s, url) { events.push(name + ' finish ' + url); });
    view.setOnDidFailLoading(function (s, url) { events.push(name + ' fail ' + url); });
    view.setOnJSCallback(function (s, url) { events.push(name + ' js ' + url); });
    view.setJavascriptInterfaceScheme('game');
}
function has(line) { return events.indexOf(line) >= 0; }

var page = new jsb.WebView();
watch(page, 'page');
page.setFrame(0, 0, 400, 300);
page.loadURL(base + '/page.html');

var refused = new jsb.WebView();
watch(refused, 'closed');
refused.loadURL(closed);

var denied = new jsb.WebView();
watch(denied, 'denied');
denied.setOnShouldStartLoading(function () { return false; });
denied.loadURL(base + '/page.html?denied');

var html = new jsb.WebView();
watch(html, 'html');
html.loadHTMLString('<img src="dot.png" onload="location.href=\'game://image-loaded\'" ' +
                    'onerror="location.href=\'game://image-failed\'">', dir + 'a b#%\u00e9/');

// A load replaced by the next before it finished gets its fail, then the
// next one its finish, however soon it was replaced. Each view has shown a
// page first: WebKit itself now and then never commits a load that
// replaces another in a view whose first load it has not finished
// (engine/widgets/README.md).
var replacements = [100, 1500].map(function (ms) {
    var r = { ms: ms, view: new jsb.WebView(), name: 'replaced' + ms, first: base + '/page.html?first=' + ms,
              slow: base + '/slow?ms=4000&r=' + ms, next: base + '/page.html?r=' + ms, began: 0, asked: false };
    watch(r.view, r.name);
    r.view.loadURL(r.first);
    return r;
});
function replaceInTime() {
    replacements.forEach(function (r) {
        if (!r.began) {
            if (!has(r.name + ' finish ' + r.first)) return;
            r.began = Date.now();
            r.view.loadURL(r.slow);
        }
        if (r.asked || Date.now() - r.began < r.ms) return;
        r.asked = true;
        r.view.loadURL(r.next);
    });
}

var frame = 0, evaluated = false, pageUrl = '';
function gameTick() {
    frame++;
    replaceInTime();
    if (!evaluated && has('page finish ' + base + '/page.html')) {
        evaluated = true;
        page.evaluateJS("location.href='game://x?y=1'");
    }
    var done = evaluated && has('page js game://x?y=1') && has('closed fail ' + closed) && has('page js game://clicked') &&
               has('page js game://typed?abc') &&
               events.some(function (e) { return /^html js /.test(e); }) &&
               replacements.every(function (r) { return has(r.name + ' finish ' + r.next); });
    if (done || frame === 1200) {
        log('webview events: ' + JSON.stringify(events));
        test.check(has('page finish ' + base + '/page.html'), 'a page of the local server finishes with its URL');
        test.check(has('closed fail ' + closed), 'a closed port fails with the URL');
        test.check(!events.some(function (e) { return /^closed finish/.test(e); }), 'and never finishes');
        test.equal(events.filter(function (e) { return /^denied /.test(e); }).length, 0,
                   'should-start false loads nothing and reports nothing');
        test.check(has('page js game://x?y=1'), 'the interface scheme reaches onJsCallback');
        test.check(!events.some(function (e) { return /^page finish game:/.test(e); }), 'and does not navigate');
        test.check(has('page js game://clicked'), 'a tap forwarded onto the page\'s button makes it call game://clicked');
        test.check(has('page js game://typed?abc'), 'a tap focuses the page\'s text box and typed "abc" reaches it');
        test.check(has('html js game://image-loaded'), 'an HTML string loads its image relative to a base URL in "a b#%\u00e9"');
        replacements.forEach(function (r) {
            test.equal(events.filter(function (e) { return e.indexOf(r.name + ' ') === 0; }),
                       [r.name + ' finish ' + r.first, r.name + ' fail ' + r.slow, r.name + ' finish ' + r.next],
                       'a load replaced after ' + r.ms + ' ms fails, then the next one finishes');
        });
        test.finish();
        close();
    }
}
