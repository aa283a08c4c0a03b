// The second implementation the URL parser is held to: Node's own URL class
// (a WHATWG URL parser). Writes a corpus of generated addresses, each with
// what Node makes of it, one JSON object a line:
//   node url_differential.js <count> <seed> > corpus.jsonl
// {"input": ..., "base": ... or null, "failure": true} or the parts
// (href, protocol, username, password, host, hostname, port, pathname,
// search, hash). The generator mixes the pieces the parser has states for:
// schemes special or not, any number of slashes and backslashes, credentials,
// every host form (names, upper case, IDNA, percent-encoded, IPv4 numbers in
// every radix and length, IPv6, brackets broken, forbidden characters),
// ports, dot segments, queries, fragments, tabs, newlines, controls, spaces
// and non-ASCII text, and relative references against a base.
'use strict';

const count = Number(process.argv[2] || 1000);
let seed = Number(process.argv[3] || 1) >>> 0;

// xorshift32: the same corpus for the same seed on every machine.
function next() {
    seed ^= seed << 13;
    seed >>>= 0;
    seed ^= seed >>> 17;
    seed ^= seed << 5;
    seed >>>= 0;
    return seed;
}
function pick(list) { return list[next() % list.length]; }
function chance(percent) { return next() % 100 < percent; }
function repeat(n, make) {
    let out = '';
    for (let i = 0; i < n; ++i) out += make();
    return out;
}

const schemes = ['http', 'https', 'ws', 'wss', 'ftp', 'file', 'HTTP', 'hTTps', 'Ws', 'WSS', 'sc', 'foo', 'data',
    'javascript', 'mailto', 'blob', 'a+b-c.d', 'x1', 'api', 'localhost', 'c', 'C', '1http', 'ht tp', 'h\tttp'];
const afterScheme = ['://', ':/', ':', ':///', ':\\\\', ':/\\', ':\\/', '://///', ':////', '', '//', ':\t//', ':/ /'];
const nameLabels = ['a', 'example', 'EXAMPLE', 'Evil', 'test', 'invalid', 'localhost', 'xn--', 'xn--n3h', 'xn--a',
    'XN--NXASMQ6B', 'xn--nxasmq6b', 'münchen', 'MÜNCHEN', 'bücher', 'faß', 'ﬀ', 'Ⅻ', 'ａｂｃ', '日本', '中文',
    'ß', 'ς', 'Σ', '☃', 'é', 'e\u0301', 'a-', '-a', 'ab--c', '_a', 'a*b', 'a$b', "a'b", 'a!b', 'a~b', 'a=b',
    'a,b', 'a;b', 'a(b)', 'a&b', 'a+b', 'a`b', 'a{b}', '\u00ad', '\u200b', '\u200d', '\ufeff', '%41',
    '%2e', '%2E', '%25', '%zz', '%', '%e2%98%83', '%c3%a9', '%00', '%20', '%3A', '%2F', '0', '1', '127',
    '0x7f', '0X7F', '0x', '0xg', '08', '010', '0377', '255', '256', '4294967295', '4294967296', '2130706433',
    '017700000001', '0x7f000001', '1e1', '09', '00', 'a\u3002b', 'a\uff0eb', 'a\uff61b'];
const hostJoins = ['.', '.', '.', '', '..'];
const forbidden = [' ', '#', '/', ':', '<', '>', '?', '@', '[', '\\', ']', '^', '|', '\u0000', '\u0001', '\u007f',
    '%', '\t', '\n', '\u00a0', '\u3000', '"', '`', '{', '}'];
const ipv6 = ['[::1]', '[::]', '[0:0:0:0:0:0:0:1]', '[1:2:3:4:5:6:7:8]', '[::ffff:127.0.0.1]', '[::127.0.0.1]',
    '[1::]', '[1:0:0:2::3:0]', '[0:0:1:0:0:0:0:0]', '[FFFF::1]', '[::1', '::1]', '[:1]', '[1:::2]',
    '[1:2:3:4:5:6:7:8:9]', '[::1.2.3]', '[::1.2.3.4.5]', '[::01.2.3.4]', '[::256.2.3.4]', '[1::2::3]',
    '[12345::]', '[::1%251]', '[v1.x]', '[::1]x', '[0::0:0:1]', '[a:b:c:d:e:f:1.2.3.4]', '[::a:b:c:d:e:f:1]'];

function host() {
    const r = next() % 10;
    if (r === 0) return pick(ipv6);
    if (r === 1) return '';
    if (r === 2) { // IPv4 in parts of any radix
        const parts = 1 + next() % 5;
        const numbers = [];
        for (let i = 0; i < parts; ++i) {
            const v = pick([0, 1, 127, 255, 256, 65535, 16777216, 4294967295, 4294967296, next() % 300, next()]);
            const form = next() % 4;
            numbers.push(form === 0 ? '0x' + v.toString(16) : form === 1 ? '0' + v.toString(8) : String(v));
        }
        return numbers.join('.') + (chance(10) ? '.' : '');
    }
    let out = '';
    const labels = 1 + next() % 4;
    for (let i = 0; i < labels; ++i) {
        if (i) out += pick(hostJoins);
        out += pick(nameLabels);
        if (chance(8)) out += pick(forbidden);
    }
    if (chance(10)) out += '.';
    return out;
}

function userinfo() {
    if (!chance(20)) return '';
    const pieces = ['u', 'user', 'U', '', ':', ':p', 'p@', '%40', 'a b', 'ü', '\\', '/', '#', ';', '=', '[', ']'];
    return repeat(1 + next() % 3, () => pick(pieces)) + '@' + (chance(10) ? '@' : '');
}

function port() {
    if (!chance(35)) return '';
    return ':' + pick(['', '0', '80', '443', '21', '8080', '00080', '65535', '65536', '99999999999', '1a', 'x', ' 1',
        '-1', '0x10', String(next() % 70000)]);
}

function path() {
    const segments = ['a', 'b', '.', '..', '%2e', '%2E', '.%2e', '%2e%2E', '...', '', ' ', 'a b', 'é', '☃', '%',
        '%zz', '?', '{', '}', '`', '"', '<', '>', '^', '|', '\\', "'", 'C:', 'c|', 'x:y', '//', '%00', '\u0000',
        '\u0001', '\u007f', 'ab\tc', 'a\nb'];
    let out = '';
    const n = next() % 5;
    for (let i = 0; i < n; ++i) out += pick(['/', '/', '/', '\\']) + pick(segments);
    if (chance(15)) out += '/';
    return out;
}

function query() {
    if (!chance(30)) return '';
    const pieces = ['a=b', '&', ' ', "'", '"', '<', '>', '`', '#', '{', '}', 'é', '%', '%20', '?', '/', '\\'];
    return '?' + repeat(next() % 4, () => pick(pieces));
}
function fragment() {
    if (!chance(25)) return '';
    const pieces = ['f', ' ', '"', '<', '>', '`', '#', '{', '}', 'é', '%', '?', '/', '\\', '\u0000'];
    return '#' + repeat(next() % 4, () => pick(pieces));
}

function absolute() {
    return pick(schemes) + pick(afterScheme) + userinfo() + host() + port() + path() + query() + fragment();
}

function relative() {
    const forms = [
        () => path().replace(/^[\\/]/, ''),
        () => path(),
        () => '//' + userinfo() + host() + port() + path(),
        () => '\\\\' + host() + path(),
        () => query(),
        () => fragment(),
        () => pick(['', '.', '..', '../..', 'config.json', 'res/raw/a.png', 'api:3000/login', '127.0.0.1:8080',
            'localhost:3000/room', 'C:/x', 'C|', '/C:/x', '?', '#', 'x:', ':x', '@x']),
        () => pick(schemes) + ':' + path(),
    ];
    return pick(forms)();
}

const bases = [null, 'http://example.com/a/b?q#f', 'https://user:pw@h.example:8443/dir/file', 'ws://127.0.0.1:9/x',
    'file:///C:/dir/file', 'file://host/share/x', 'file:///tmp/x', 'sc://host/p/q', 'sc:opaque', 'about:blank',
    'http://[::1]/a/', 'ftp://f.example/'];

function decorate(text) {
    // Blanks around, and tabs or newlines inside, which the parser drops.
    if (chance(5)) text = pick([' ', '\t', '\u0000', '\u001f', '\n ']) + text;
    if (chance(5)) text = text + pick([' ', '\t', '\u0001', '\r\n']);
    if (chance(5)) {
        const at = next() % (text.length + 1);
        text = text.slice(0, at) + pick(['\t', '\n', '\r']) + text.slice(at);
    }
    return text;
}

const out = [];
for (let i = 0; i < count; ++i) {
    const withBase = chance(30);
    const base = withBase ? pick(bases) : null;
    const input = decorate(withBase && chance(70) ? relative() : absolute());
    let row;
    try {
        const u = base === null ? new URL(input) : new URL(input, base);
        row = {input, base, href: u.href, protocol: u.protocol, username: u.username, password: u.password,
            host: u.host, hostname: u.hostname, port: u.port, pathname: u.pathname, search: u.search, hash: u.hash};
    } catch (e) {
        row = {input, base, failure: true};
    }
    out.push(JSON.stringify(row));
    if (out.length === 1000) {
        process.stdout.write(out.join('\n') + '\n');
        out.length = 0;
    }
}
if (out.length) process.stdout.write(out.join('\n') + '\n');
