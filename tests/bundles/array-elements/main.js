// Arrays the engine hands to scripts are built on themselves, never through
// Array.prototype: with index accessors for 0-63 on Array.prototype (as a
// library may define), every engine array still holds its elements as its
// own, and no accessor is called by the engine. Each way the engine builds
// an array: the touch list, device motion, DragonBones lists (objects and
// numbers), string lists, value trees from a property list, WebGL answers
// (COLOR_WRITEMASK, a bool uniform, the extension list, attached shaders),
// a compressed image's mipmap levels and a Spine animation's timelines.
// The script stores no array elements while the accessors stand (their
// setters would take them): what it learns goes into plain objects.
var gl = __gl;
var INDEXES = 64;
var setterCalls = 0, engineObjects = 0;
var got = {}; // case name -> what the case saw, as a string

require('jsb-adapter/index-accessors.js');
function install() {
    indexAccessors.install(INDEXES, function (v) {
        setterCalls++;
        if (v && typeof v === 'object') engineObjects++;
    });
}
function uninstall() { indexAccessors.remove(INDEXES); }

// "length: first, second" of an array; "not an array: ..." otherwise.
function describe(list, show) {
    if (!Array.isArray(list)) return 'not an array: ' + list;
    var text = 'length ' + list.length + ':';
    for (var i = 0; i < list.length && i < 3; i++) {
        text += ' ' + (Object.prototype.hasOwnProperty.call(list, i) ? show(list[i]) : '<hole>');
    }
    return text;
}
function plain(v) { return String(v); }

var db = dragonBones;
var files = jsb.FileUtils.getInstance();

function shader(type, source) {
    var s = gl.createShader(type);
    gl.shaderSource(s, source);
    gl.compileShader(s);
    return s;
}

var cases = {
    'device motion': function () {
        return describe(jsb.Device.getDeviceMotionValue(), function (v) { return typeof v; });
    },
    'DragonBones slots': function () {
        db.CCFactory.getInstance().parseDragonBonesData(files.getStringFromFile('data/hero.json'));
        var armature = db.CCFactory.getInstance().buildArmatureDisplay('hero').armature();
        var slots = armature.getSlots();
        return describe(slots, function (s) { return s instanceof db.Slot ? 'Slot' : String(s); }) +
            '; bones ' + describe(armature.getBones(), function (b) { return b instanceof db.Bone ? 'Bone' : String(b); });
    },
    'search paths': function () {
        files.addSearchPath('extra-a/');
        files.addSearchPath('extra-b/');
        return describe(files.getSearchPaths(), function (p) { return typeof p; });
    },
    'property list': function () {
        var list = files.getValueVectorFromFile('lists.plist');
        var inner = Array.isArray(list) && list[1] ? list[1].inner : null;
        return describe(list, function (v) { return typeof v; }) + '; inner ' + describe(inner, plain);
    },
    'COLOR_WRITEMASK': function () {
        gl.colorMask(true, false, true, false);
        var mask = gl.getParameter(0x0C23);
        gl.colorMask(true, true, true, true);
        return describe(mask, plain);
    },
    'extensions': function () {
        return describe(gl.getSupportedExtensions(), function (e) { return typeof e; });
    },
    'attached shaders and a bool uniform': function () {
        var p = gl.createProgram();
        gl.attachShader(p, shader(0x8B31, 'attribute vec4 a; void main() { gl_Position = a; }'));
        gl.attachShader(p, shader(0x8B30, 'precision mediump float; uniform bvec2 b;\n' +
                                          'void main() { gl_FragColor = vec4(b.x ? 1.0 : 0.0, b.y ? 1.0 : 0.0, 0.0, 1.0); }'));
        gl.linkProgram(p);
        gl.useProgram(p);
        var where = gl.getUniformLocation(p, 'b');
        gl.uniform2i(where, 1, 0);
        var attached = describe(gl.getAttachedShaders(p), function (s) { return s instanceof WebGLShader ? 'WebGLShader' : String(s); });
        return attached + '; uniform ' + describe(gl.getUniform(p, where), plain);
    },
    'Spine timelines': function () {
        function page(size) {
            var t = new middleware.Texture2D();
            t.setPixelsWide(size);
            t.setPixelsHigh(size);
            return t;
        }
        var node = new spine.SpineAnimation();
        spine._initSkeletonRenderer(node, 'spine/mini.json', files.getStringFromFile('spine/mini.atlas'),
                                    { 'mini.png': page(64), 'mini2.png': page(32) }, 1);
        var animation = node.findAnimation('run');
        return animation ? describe(animation.timelines, function (t) { return typeof t; }) : 'no animation';
    },
};

var expected = {
    'device motion': 'length 9: number number number',
    'DragonBones slots': null, // checked by shape below
    'search paths': null,
    'property list': 'length 2: string object; inner length 2: 7 8',
    'COLOR_WRITEMASK': 'length 4: true false true',
    'extensions': null,
    'attached shaders and a bool uniform': 'length 2: WebGLShader WebGLShader; uniform length 2: true false',
    'Spine timelines': null,
    'touches': 'length 2: 0@20,22 1@40,42',
    'mipmaps': 'length 2: object object',
};
// A list of things of one kind, at least `least` of them.
function listOf(text, least, kind) {
    var m = /^length (\d+): (.*)$/.exec(text);
    if (!m || +m[1] < least) return false;
    return m[2].split(' ').every(function (w) { return w === kind; });
}

jsb.onTouchStart = function (touches) {
    got.touches = describe(touches, function (t) { return t ? t.identifier + '@' + t.clientX + ',' + t.clientY : String(t); });
};

var frame = 0;
function gameTick() {
    frame++;
    if (frame === 1) {
        install();
        for (var name in cases) {
            try { got[name] = cases[name](); } catch (e) { got[name] = 'threw ' + e; }
        }
        jsb.loadImage('dxt1.dds', function (image) {
            got.mipmaps = image ? describe(image.mipmaps, function (l) { return typeof l; }) : 'no image';
        });
        return;
    }
    if (frame < 30 || (!('mipmaps' in got) && frame < 600)) return;
    uninstall();
    for (var seenKey in got) log(seenKey + ': ' + got[seenKey]);
    test.equal(setterCalls, 0, 'index setters of Array.prototype called by the engine (' + engineObjects +
               ' with objects)');
    for (var key in expected) {
        var seen = key in got ? got[key] : 'never seen';
        if (expected[key] !== null) test.equal(seen, expected[key], key);
    }
    test.check(/^length \d+: Slot Slot Slot; bones length \d+: Bone Bone Bone$/.test(got['DragonBones slots']),
               'DragonBones slots and bones: ' + got['DragonBones slots']);
    test.check(listOf(got['search paths'], 2, 'string'), 'search paths: ' + got['search paths']);
    test.check(listOf(got['extensions'], 1, 'string'), 'extensions: ' + got['extensions']);
    test.check(listOf(got['Spine timelines'], 1, 'object'), 'Spine timelines: ' + got['Spine timelines']);
    test.finish();
    close();
}
