// A WebSocket peer for the tests: echoes what it receives and logs it as JSON
// lines on standard output. The first line is the port.
//
//   node ws_server.js [--tls CERT KEY] [--quiet]
//
// --quiet: no line per message (the benchmarks' echo peer).
//
// Sub-protocols: the server picks the last one offered. A text message that
// starts with "!" is an order instead of an echo:
//   !close              the server closes (1000, "bye")
//   !text <json>        sends the JSON string as a text message
//   !binary <n>         sends n bytes (i & 255) as one binary message
//   !bigtext <n>        sends n 'x' as one text message
//   !fragments <json> <n>  sends the JSON string as text in n-byte fragments
//   !later <ms> <json>  sends the JSON string as text after ms milliseconds
//   !pause <ms>         stops reading for ms milliseconds (logs "paused"),
//                       so that the client's writes back up
//   !pingflood <ms>     stops reading and pings (125 bytes each) as fast as
//                       the client takes them for ms milliseconds, then
//                       reads again and logs {"event":"pingflood"} with the
//                       pings sent and the client process's resident memory
//                       (KiB) before and after; half a second later the
//                       pongs received ({"event":"pongs"})
const fs = require('fs');
const http = require('http');
const https = require('https');
const { WebSocketServer } = require('ws');

const args = process.argv.slice(2);
const tlsAt = args.indexOf('--tls');
const server = tlsAt >= 0
    ? https.createServer({ cert: fs.readFileSync(args[tlsAt + 1]), key: fs.readFileSync(args[tlsAt + 2]) })
    : http.createServer();

const quiet = args.includes('--quiet');

// The pid of the process at the other end of a connection on this machine
// (the client's port), from /proc/net/tcp{,6} and /proc/*/fd; 0 when not found.
function clientPid(port) {
    const hex = ':' + port.toString(16).toUpperCase().padStart(4, '0');
    let inode = null;
    for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
        for (const line of fs.readFileSync(table, 'utf8').split('\n').slice(1)) {
            const f = line.trim().split(/\s+/);
            // A closed socket of an earlier run can still hold the port (TIME_WAIT), with no inode.
            if (f.length > 9 && f[1].endsWith(hex) && f[9] !== '0') { inode = f[9]; break; }
        }
        if (inode) break;
    }
    if (!inode) return 0;
    const target = 'socket:[' + inode + ']';
    for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
        let fds;
        try { fds = fs.readdirSync('/proc/' + pid + '/fd'); } catch (e) { continue; }
        for (const fd of fds) {
            try { if (fs.readlinkSync('/proc/' + pid + '/fd/' + fd) === target) return Number(pid); } catch (e) { }
        }
    }
    return 0;
}

function residentKiB(pid) {
    try {
        const m = /VmRSS:\s+(\d+)/.exec(fs.readFileSync('/proc/' + pid + '/status', 'utf8'));
        return m ? Number(m[1]) : -1;
    } catch (e) { return -1; }
}

function pingFlood(ws, ms) {
    const pid = clientPid(ws._socket.remotePort);
    const before = residentKiB(pid);
    const payload = Buffer.alloc(125, 0x70);
    let pings = 0;
    let pongs = 0;
    ws.on('pong', () => { pongs++; });
    ws._socket.pause();
    const end = Date.now() + ms;
    (function burst() {
        // Only as fast as the client takes them: a backlog would grow here.
        if (ws._socket.writableLength < (1 << 20)) {
            for (let i = 0; i < 1000; i++) { ws.ping(payload); pings++; }
        }
        if (Date.now() < end) { setImmediate(burst); return; }
        const after = residentKiB(pid);
        ws._socket.resume();
        log({ event: 'pingflood', pings, pid, before, after });
        setTimeout(() => log({ event: 'pongs', pongs }), 500);
    })();
}
const log = (record) => process.stdout.write(JSON.stringify(record) + '\n');

const wss = new WebSocketServer({
    server,
    maxPayload: 512 * 1024 * 1024,
    handleProtocols: (protocols) => {
        const list = [...protocols];
        return list.length ? list[list.length - 1] : false;
    },
});

wss.on('connection', (ws, req) => {
    log({ event: 'connection', path: req.url, host: req.headers.host, protocols: req.headers['sec-websocket-protocol'] || '' });
    ws.on('message', (data, isBinary) => {
        const bytes = Buffer.isBuffer(data) ? data : Buffer.concat(data);
        const record = { event: 'message', binary: isBinary, length: bytes.length };
        if (bytes.length <= 64) record.hex = bytes.toString('hex');
        if (!quiet) log(record);
        if (!isBinary && bytes.length && bytes[0] === 0x21 /* ! */) {
            const text = bytes.toString('utf8');
            const space = text.indexOf(' ');
            const order = space < 0 ? text : text.slice(0, space);
            const rest = space < 0 ? '' : text.slice(space + 1);
            if (order === '!close') ws.close(1000, 'bye');
            else if (order === '!text') ws.send(JSON.parse(rest), { binary: false });
            else if (order === '!binary') ws.send(Buffer.from(Array.from({ length: Number(rest) }, (_, i) => i & 255)), { binary: true });
            else if (order === '!bigtext') ws.send('x'.repeat(Number(rest)), { binary: false });
            else if (order === '!pause') {
                ws._socket.pause();
                log({ event: 'paused' });
                setTimeout(() => ws._socket.resume(), Number(rest));
            } else if (order === '!pingflood') {
                pingFlood(ws, Number(rest));
            } else if (order === '!later') {
                const ms = Number(rest.slice(0, rest.indexOf(' ')));
                const text = JSON.parse(rest.slice(rest.indexOf(' ') + 1));
                setTimeout(() => { if (ws.readyState === 1) ws.send(text, { binary: false }); }, ms);
            } else if (order === '!fragments') {
                const [json, size] = [rest.slice(0, rest.lastIndexOf(' ')), Number(rest.slice(rest.lastIndexOf(' ') + 1))];
                const whole = Buffer.from(JSON.parse(json), 'utf8');
                for (let i = 0; i < whole.length; i += size)
                    ws.send(whole.subarray(i, i + size), { binary: false, fin: i + size >= whole.length });
            }
            return;
        }
        ws.send(bytes, { binary: isBinary });
    });
    ws.on('close', (code, reason) => log({ event: 'close', code, reason: reason.toString() }));
});

server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.on('SIGTERM', () => process.exit(0));
