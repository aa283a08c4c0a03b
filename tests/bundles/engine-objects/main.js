// Objects the engine hands to scripts are built with their own data
// properties, never through Object.prototype: with accessors on
// Object.prototype for the names they carry (as a library may define), each
// kind still arrives whole, and no accessor is called by the engine. A
// property list's "__proto__" key is a plain key there, as JSON.parse makes
// it. Kinds: touches, WebSocket events and the socket's own fields, a loaded
// image (and its mipmap levels), getActiveAttrib, getShaderPrecisionFormat,
// measureText, getSafeAreaEdge, a property list, DragonBones bone maps,
// Spine bones; and a property list once a library froze Object.prototype
// ("constructor" and "toString" keys). A DragonBones hit's points are the
// script's own objects, written with [[Set]]s (tests/bundles/dragonbones).
// The script stores nothing under those names while the accessors stand:
// what it learns goes into strings.
require('jsb-adapter/peer.js');
var gl = __gl;
var NAMES = ['identifier', 'clientX', 'clientY', 'pageX', 'pageY', 'data', 'type', 'target', 'url', 'protocol',
             'width', 'height', 'premultiplyAlpha', 'compressed', 'mipmaps', 'offset', 'size', 'name',
             'rangeMin', 'rangeMax', 'precision', 'x', 'y', 'z', 'w', 'rotation', 'parent', 'worldX',
             'polluted', 'root', 'arm'];
var setterCalls = 0, seenBySetters = []; // the setters store nothing under their names
var got = {}; // case name -> what the case saw, as a string

function install() {
    NAMES.forEach(function (n) {
        Object.defineProperty(Object.prototype, n, {
            configurable: true,
            get: function () { return undefined; },
            set: function () {
                setterCalls++;
                if (seenBySetters.indexOf(n) < 0) seenBySetters.push(n);
            }
        });
    });
}
function uninstall() { NAMES.forEach(function (n) { delete Object.prototype[n]; }); }

// "a=<type> b=<missing>" for the names of an object: only its own
// properties count.
function fields(obj, names) {
    if (obj === null || typeof obj !== 'object') return 'not an object: ' + obj;
    return names.map(function (n) {
        if (!Object.prototype.hasOwnProperty.call(obj, n)) return n + '=<missing>';
        var v = obj[n];
        return n + '=' + (typeof v === 'number' ? 'number' : typeof v === 'string' ? JSON.stringify(v) : typeof v);
    }).join(' ');
}

var db = dragonBones;
var files = jsb.FileUtils.getInstance();

var cases = {
    'getActiveAttrib': function () {
        var p = gl.createProgram();
        [[0x8B31, 'attribute vec4 a_position; void main() { gl_Position = a_position; }'],
         [0x8B30, 'precision mediump float; void main() { gl_FragColor = vec4(1.0); }']].forEach(function (s) {
            var shader = gl.createShader(s[0]);
            gl.shaderSource(shader, s[1]);
            gl.compileShader(shader);
            gl.attachShader(p, shader);
        });
        gl.linkProgram(p);
        return fields(gl.getActiveAttrib(p, 0), ['size', 'type', 'name']);
    },
    'getShaderPrecisionFormat': function () {
        return fields(gl.getShaderPrecisionFormat(0x8B30, 0x8DF2), ['rangeMin', 'rangeMax', 'precision']);
    },
    'measureText': function () {
        return fields(new jsb.CanvasRenderingContext2D(64, 32).measureText('hi'), ['width', 'height']);
    },
    'getSafeAreaEdge': function () {
        return fields(jsb.Device.getSafeAreaEdge(), ['x', 'y', 'z', 'w']);
    },
    'property list': function () {
        var map = files.getValueMapFromFile('fields.plist');
        return fields(map, ['name', 'width', '__proto__', 'target']) +
            '; prototype ' + (Object.getPrototypeOf(map) === Object.prototype ? 'Object.prototype' : 'replaced') +
            '; target ' + fields(map && Object.getOwnPropertyDescriptor(map, 'target') &&
                                 Object.getOwnPropertyDescriptor(map, 'target').value, ['x']) +
            '; polluted ' + (map && map.polluted);
    },
    'DragonBones bone map': function () {
        var factory = db.CCFactory.getInstance();
        factory.parseDragonBonesData(files.getStringFromFile('data/hero.json'));
        var data = factory.getDragonBonesData('hero').getArmature('hero');
        return fields(data.bones, ['root', 'arm']);
    },
    'Spine bones': function () {
        function page(size) {
            var t = new middleware.Texture2D();
            t.setPixelsWide(size);
            t.setPixelsHigh(size);
            return t;
        }
        var node = new spine.SpineAnimation();
        spine._initSkeletonRenderer(node, 'spine/mini.json', files.getStringFromFile('spine/mini.atlas'),
                                    { 'mini.png': page(64), 'mini2.png': page(32) }, 1);
        var bone = node.findBone('torso');
        var parent = bone && Object.getOwnPropertyDescriptor(bone, 'parent');
        var data = bone && Object.getOwnPropertyDescriptor(bone, 'data');
        return fields(bone, ['x', 'y', 'rotation', 'worldX', 'data', 'parent']) +
            '; data ' + fields(data && data.value, ['name', 'x', 'parent']) +
            '; parent ' + fields(parent && parent.value, ['x', 'y']);
    },
};

var TOUCH = 'identifier=number clientX=number clientY=number pageX=number pageY=number';
var expected = {
    'getActiveAttrib': 'size=number type=number name="a_position"',
    'getShaderPrecisionFormat': 'rangeMin=number rangeMax=number precision=number',
    'measureText': 'width=number height=number',
    'getSafeAreaEdge': 'x=number y=number z=number w=number',
    'property list': 'name="level one" width=number __proto__=object target=object; prototype Object.prototype;' +
        ' target x=number; polluted undefined',
    'DragonBones bone map': 'root=object arm=object',
    'Spine bones': 'x=number y=number rotation=number worldX=number data=object parent=object;' +
        ' data name="torso" x=number parent=object; parent x=number y=number',
    'touches': TOUCH + '; ' + TOUCH,
    'loaded image': 'data=object width=number height=number premultiplyAlpha=boolean compressed=boolean' +
        ' mipmaps=object; level offset=number',
    'WebSocket open': 'type="open" target=object; socket url=string protocol=string',
    'WebSocket message': 'type="message" target=object data="hello"',
    'WebSocket subclass open': 'heard string; own false; reads kept',
    'frozen Object.prototype': 'constructor="a level\'s own" toString="shown as text"',
};

jsb.onTouchStart = function (touches) {
    var list = [];
    for (var i = 0; i < touches.length; i++) {
        list.push(fields(touches[i], ['identifier', 'clientX', 'clientY', 'pageX', 'pageY']));
    }
    got.touches = list.join('; ');
};

function webSocket() {
    var ws = new WebSocket(peer.wsBase + '/fields');
    ws.onopen = function (event) {
        got['WebSocket open'] = fields(event, ['type', 'target']) + '; socket ' +
            fields(ws, ['url', 'protocol']).replace(/"[^"]*"/g, 'string');
        ws.send('hello');
    };
    ws.onmessage = function (event) {
        got['WebSocket message'] = fields(event, ['type', 'target', 'data']);
        ws.close();
    };
    ws.onerror = function () { got['WebSocket open'] = 'error'; };
}

// A script's subclass keeps the socket's protocol as its own accessor (it
// drops the field the constructor defined): the "onopen" write is the
// script's assignment, through its setter.
function subclassSocket() {
    class KeptSocket extends WebSocket {
        constructor(url) {
            super(url);
            delete this.protocol;
            this.heard = [];
        }
        get protocol() { return 'kept'; }
        set protocol(v) { this.heard.push(typeof v); }
    }
    var ws = new KeptSocket(peer.wsBase + '/fields');
    ws.onopen = function () {
        got['WebSocket subclass open'] = 'heard ' + ws.heard.join() + '; own ' +
            Object.prototype.hasOwnProperty.call(ws, 'protocol') + '; reads ' + ws.protocol;
        ws.close();
    };
    ws.onerror = function () { got['WebSocket subclass open'] = 'error'; };
}

var frame = 0;
function gameTick() {
    frame++;
    if (frame === 1) {
        install();
        for (var name in cases) {
            try { got[name] = cases[name](); } catch (e) { got[name] = 'threw ' + e; }
        }
        jsb.loadImage('dxt1.dds', function (image) {
            var levels = image && Object.getOwnPropertyDescriptor(image, 'mipmaps');
            got['loaded image'] = fields(image, ['data', 'width', 'height', 'premultiplyAlpha', 'compressed',
                                                 'mipmaps']) +
                '; level ' + fields(levels && levels.value && levels.value[0], ['offset']);
        });
        webSocket();
        subclassSocket();
        return;
    }
    var waiting = ['loaded image', 'WebSocket message', 'WebSocket subclass open', 'touches'].some(function (k) {
        return !(k in got);
    });
    if (frame < 30 || (waiting && frame < 600)) return;
    uninstall();
    // A library that froze Object.prototype (against pollution) leaves its
    // data properties read-only: a [[Set]] of such a name makes nothing.
    Object.freeze(Object.prototype);
    got['frozen Object.prototype'] = fields(files.getValueMapFromFile('fields.plist'), ['constructor', 'toString']);
    for (var seenKey in got) log(seenKey + ': ' + got[seenKey]);
    test.equal(setterCalls, 0, 'setters of Object.prototype called by the engine (' +
               seenBySetters.join(' ') + ')');
    for (var key in expected) test.equal(key in got ? got[key] : 'never seen', expected[key], key);
    test.finish();
    close();
}
