// The canvas as scripts use it: the accessors, the buffer callback, drawing
// calls, the binding failures (stderr.golden) and jsb.loadFont. Runs with
// the test font configuration (DejaVu only).
var C = jsb.CanvasRenderingContext2D;

// ---- the classes in jsb in registration order, the canvas's between Device and PlistParser
(function () {
    var classes = ['FileUtils', 'Device', 'CanvasGradient', 'CanvasRenderingContext2D', 'PlistParser'];
    test.equal(Object.getOwnPropertyNames(jsb).filter(function (n) { return classes.indexOf(n) >= 0; }), classes,
               'jsb classes in order');
})();

// ---- accessors: seven read back their first texts, font and sizes follow the script
(function () {
    var ctx = new C(100, 20);
    var kept = [['lineJoin', 'round', 'miter'], ['lineCap', 'square', 'butt'], ['textAlign', 'center', 'start'],
                ['textBaseline', 'top', 'alphabetic'], ['fillStyle', 'red', '#000'], ['strokeStyle', '#fff', '#000'],
                ['globalCompositeOperation', 'lighter', 'source-over']];
    kept.forEach(function (k) {
        test.equal(ctx[k[0]], k[2], k[0] + ' starts');
        ctx[k[0]] = k[1];
        test.equal(ctx[k[0]], k[2], k[0] + ' reads back its first text');
    });
    test.equal(ctx.font, '10px sans-serif', 'font starts');
    ctx.font = 'bold 12px Georgia';
    test.equal(ctx.font, 'bold 12px Georgia', 'font reads back');
    test.equal([ctx._width, ctx._height, ctx.lineWidth], [100, 20, 1], 'sizes and line width start');
    ctx._width = 1e9;
    ctx._height = 0.5;
    ctx.lineWidth = 2.5;
    test.equal([ctx._width, ctx._height, ctx.lineWidth], [1e9, 0.5, 2.5], 'sizes read back as set');
})();

// ---- the buffer callback: how often, and what it gets
function counted(w, h) {
    var ctx = new C(w, h);
    ctx.calls = 0;
    ctx._setCanvasBufferUpdatedCallback(function (data) {
        test.check(this === ctx, 'the callback runs with the canvas as this');
        ctx.calls++;
        ctx.last = data;
    });
    return ctx;
}
[
    ['first fillText', function (c) { c.fillText('a', 0, 10); }, 2],
    ['fillText with a maxWidth', function (c) { c.fillText('a', 0, 10, 50); }, 2],
    ['same _width', function (c) { c._width = 20; }, 1],
    ['clearRect after a drawing', function (c) { c.fillRect(0, 0, 1, 1); c.calls = 0; c.clearRect(0, 0, 5, 5); }, 0],
    ['empty fillText', function (c) { c.fillText('', 0, 10); }, 0],
    ['stroke', function (c) { c.moveTo(0, 0); c.lineTo(5, 5); c.stroke(); }, 1],
].forEach(function (t) {
    var ctx = counted(20, 10);
    t[1](ctx);
    test.equal(ctx.calls, t[2], t[0] + ': callback calls');
});
(function () {
    var ctx = counted(0, 0);
    ctx.fillRect(0, 0, 1, 1);
    test.check(ctx.last instanceof Uint8Array, 'the buffer is a Uint8Array');
    test.equal(ctx.last.length, 4, 'a 0 x 0 canvas has a 1 x 1 buffer');

    ctx = counted(4, 3);
    ctx.fillStyle = 'rgba(255, 0, 0, 0.5)';
    ctx.fillRect(0, 0, 2, 1);
    var px = Array.prototype.slice.call(ctx.last);
    test.equal(px.slice(32, 40), [255, 0, 0, 0, 255, 0, 0, 0], 'fillRect writes colour without alpha into the last row');
    test.equal(px.slice(0, 32).every(function (b) { return b === 0; }), true, 'the rows above stay clear');

    ctx = counted(64, 32);
    ctx.font = '24px DejaVuSans';
    ctx.fillText('red?', 0, 28);
    test.equal(ctx.calls, 2, 'text before any fillStyle is drawn');
    test.equal(Array.prototype.every.call(ctx.last, function (b) { return b === 0; }), true,
               'but invisible: the first fill colour is (0, 0, 0, 0)');
    ctx.fillStyle = 'red';
    ctx.fillText('red!', 0, 28);
    var red = 0, other = 0;
    for (var i = 0; i < ctx.last.length; i += 4) {
        red += ctx.last[i];
        other += ctx.last[i + 1] + ctx.last[i + 2];
    }
    test.check(red > 1000 && other === 0, 'red text lands in the first byte of each pixel');

    ctx._setCanvasBufferUpdatedCallback(null);
    ctx.fillText('more', 0, 28);
    test.equal(ctx.calls, 3, 'a non-function removes the callback');
})();

// ---- fill colours read only the characters their forms name: hexadecimal
// digits after "#", a sign and digits for an integer, a decimal number for
// a percentage or a hue; reading stops at anything else (fillRect writes
// red, green and blue as parsed)
(function () {
    var ctx = counted(1, 1);
    [
        ['#+ff', [0, 0, 0]],
        ['#0xf', [0, 0, 0]],
        ['#0x1234', [0, 0, 0]],
        ['#\tff', [0, 0, 0]],
        ['#0ff', [0, 255, 255]],
        ['rgb(\t10,0,0)', [0, 0, 0]],
        ['rgb(10,0,0)', [10, 0, 0]],
        ['rgb(\t50%,0,0)', [0, 0, 0]],
        ['rgb(50%,0,0)', [128, 0, 0]],
        ['hsl(0x78,100%,50%)', [255, 0, 0]],
        ['hsl(\t120,100%,50%)', [255, 0, 0]],
        ['hsl(120,100%,50%)', [0, 255, 0]],
    ].forEach(function (t) {
        ctx.fillStyle = t[0];
        ctx.fillRect(0, 0, 1, 1);
        test.equal(Array.prototype.slice.call(ctx.last, 0, 3), t[1], JSON.stringify(t[0]) + ' fills');
    });
})();

// ---- maxWidth: what the script gives, -1 when it gives none (the drawing
// ignores it; __testCanvasMaxWidth reads what the native call received)
(function () {
    var ctx = new C(20, 10);
    [
        ['fillText with three arguments', function () { ctx.fillText('a', 1, 2); }, -1],
        ['fillText with a maxWidth', function () { ctx.fillText('a', 1, 2, 50); }, 50],
        ['strokeText with three arguments', function () { ctx.strokeText('a', 1, 2); }, -1],
        ['strokeText with a maxWidth', function () { ctx.strokeText('a', 1, 2, 7.5); }, 7.5],
        ['the empty text with three arguments', function () { ctx.fillText('', 1, 2); }, -1],
    ].forEach(function (t) {
        ctx.fillText('reset', 0, 0, 12345);
        t[1]();
        test.equal(__testCanvasMaxWidth(ctx), t[2], t[0] + ': maxWidth');
    });
})();

// ---- measuring and the things that draw nothing
(function () {
    var ctx = new C(10, 10);
    ctx.font = '20px DejaVuSans';
    var m = ctx.measureText('abc');
    test.equal(typeof m.width + typeof m.height, 'numbernumber', 'measureText gives a width and a height');
    test.check(m.width > 20 && m.height >= 20, 'the text has a size: ' + JSON.stringify(m));
    test.equal(ctx.measureText(''), { width: 0, height: 0 }, 'the empty text has none');
    test.equal(ctx.createLinearGradient(0, 0, 10, 10), null, 'createLinearGradient gives null');
    [ctx.save, ctx.restore, ctx.beginPath, ctx.closePath, ctx.fill].forEach(function (f) { f.call(ctx); });
    ctx.rect(0, 0, 1, 1);
    ctx.translate(1, 1);
    ctx.scale(2, 2);
    ctx.rotate(1);
    ctx.transform(1, 0, 0, 1, 0, 0);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx._fillImageData(new Uint8Array(4), 0, 0, 1, 1);
    ctx.restore();  // more restores than saves: nothing
    var g = new jsb.CanvasGradient();
    g.addColorStop(0.5, 'red');
})();

// ---- fonts loaded by scripts
(function () {
    var freeSansFile = '/usr/share/fonts/truetype/freefont/FreeSans.ttf';
    var ctx = new C(10, 10);
    ctx.font = '30px Title';
    var before = ctx.measureText('Hamburgefonts').width;
    // Each refusal prints its line (stderr.golden), gives null and maps nothing.
    [
        ['double quotes inside url()', 'url("' + freeSansFile + '")'],
        ['a file that does not exist', "url('/no/such/font.ttf')"],
        ['a directory', "url('/')"],
        ['a file that is not a font', "url('main.js')"],
        ['a path longer than any file\'s (its line shows 256 bytes)', "url('" + 'a'.repeat(1 << 20) + ".ttf')"],
    ].forEach(function (t) {
        test.equal(jsb.loadFont('Title', t[1]), null, t[0] + ' gives null');
    });
    test.equal(jsb.loadFont('Title', "url('" + freeSansFile + "')"), 'FreeSans', 'loadFont gives the new family');
    test.equal(jsb.loadFont('Title', "url('" + freeSansFile + "')"), null, 'the same file again gives null');
    test.equal(jsb.loadFont('Other', freeSansFile), null, 'a path outside url() finds no file');
    ctx.font = '30px Title';
    test.equal(ctx.measureText('Hamburgefonts').width, before, 'the same font text is not applied again');
    ctx.font = '30px  Title';
    var freeSans = ctx.measureText('Hamburgefonts').width;
    test.check(freeSans !== before, 'Title now draws with FreeSans');
    // A bundle path (fonts/title.ttf links to FreeSerif), spaces beside the quotes.
    test.equal(jsb.loadFont('Title', "url( ' fonts/title.ttf ' )"), 'FreeSerif', 'a second file under the same name');
    ctx.font = '30px Title ';
    test.equal(ctx.measureText('Hamburgefonts').width, freeSans, 'Title keeps its first family');
    ctx.font = '30px FreeSerif';
    test.check(ctx.measureText('Hamburgefonts').width !== freeSans, 'the second family is usable by its own name');
    test.equal(jsb.loadFont('Only one'), undefined, 'one argument is the wrong count');
    test.equal(jsb.loadFont(), undefined, 'no argument is the wrong count');
})();

// ---- failures: each prints its lines (stderr.golden) and changes nothing
(function () {
    var ctx = counted(8, 8);
    ctx.fillText('a', 1);
    ctx.fillRect(0, 0, '10', 10);
    ctx.moveTo(NaN, 0);
    ctx._width = 'wide';
    test.equal(ctx.calls, 0, 'failed calls draw nothing');
    test.equal(ctx._width, 8, 'a refused width is not stored');
    ctx._fillImageData([0, 0, 0, 0], 0, 0, 1, 1);
    // A refused argument list: the construction fails (JavaScriptCore's
    // TypeError for a constructor that gives no object) and "_ctor" is not called.
    var ctorCalls = [];
    C.prototype._ctor = function (w, h) { ctorCalls.push(w + 'x' + h); };
    [['(100, "x")', function () { return new C(100, 'x'); }], ['(1)', function () { return new C(1); }],
     ['(5)', function () { return new C(5); }]].forEach(function (row) {
        var made;
        try { made = row[1](); } catch (e) { made = e; }
        test.check(made instanceof TypeError, 'new C' + row[0] + ' fails: ' + made);
    });
    new C(2, 3);
    delete C.prototype._ctor;
    test.equal(ctorCalls, ['2x3'], '_ctor runs only for the construction that succeeded');
    test.equal(C.prototype.fillRect(0, 0, 1, 1), undefined, 'a call on the prototype does nothing, silently');
})();

test.finish();
