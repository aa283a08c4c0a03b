// Without a display the web view is the null back end: loads fail with
// their URL and nothing finishes.
var view = new jsb.WebView();
var events = [];
view.setOnDidFinishLoading(function (s, url) { events.push('finish ' + url); });
view.setOnDidFailLoading(function (s, url) { events.push('fail ' + url); });
view.setFrame(0, 0, 100, 100);
view.loadURL('http://127.0.0.1:1/page');
view.loadHTMLString('<p>hi</p>', '/srv/site/');
var frame = 0;
function gameTick() {
    if (++frame !== 3) return;
    test.equal(JSON.stringify(events), JSON.stringify(['fail http://127.0.0.1:1/page', 'fail file:///srv/site/']),
               'every load fails with its URL');
    test.finish();
}
