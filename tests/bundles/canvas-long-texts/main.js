// Font texts of any length read in time linear in their length, as short ones
// read: loadFont's url('...') source and a canvas's font. The sources below
// took a backtracking reader seconds each; the test's time-out fails a hang.
// Runs with the test font configuration (DejaVu only).
var spaces = ' '.repeat(1000);

// ---- loadFont's source
(function () {
    var unclosed = "url(' " + spaces;
    test.equal(unclosed.length, 1006, 'the source is 1,006 bytes');
    for (var i = 0; i < 30; i++) test.equal(jsb.loadFont('Title', unclosed), null, 'an unclosed url( names no file');
    test.equal(jsb.loadFont('Title', "url('" + spaces + 'x'), null, 'nor does one that never closes after a name');
    // Past a kilobyte as within: the spaces beside the quotes are not the path's.
    test.equal(jsb.loadFont('Title', "url('" + spaces + 'fonts/title.ttf' + spaces + "')"), 'FreeSerif',
               'a long source names its file');
})();

// ---- a canvas's font
(function () {
    var ctx = new jsb.CanvasRenderingContext2D(10, 10);
    var width = function (font) {
        ctx.font = font;
        return ctx.measureText('Hamburgefonts').width;
    };
    var short = width('bold 24px DejaVuSans');
    test.check(short !== width('10px serif'), 'the font changes the width');
    test.equal(width(spaces + spaces + 'bold 24px DejaVuSans'), short, 'a long font text selects its font');
    test.equal(width('1'.repeat(2000) + 'x ' + 'bold 24px DejaVuSans'), short, 'after 2,000 digits');
    test.equal(width(spaces + spaces + '24px "No Such"'), width('24px "No Such"'), 'a long text with a quoted family');
})();

test.finish();
