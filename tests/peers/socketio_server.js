// A socket.io server of one protocol generation for the Socket.IO tests:
//   node socketio_server.js <0.9|1|2|4> [--tls <certs folder>] [--ping-timeout <ms>] [--quiet]
// (1: socket.io 1.7.4, 2: 2.5.0, 4: 4.8.4 with allowEIO3). Listens on
// 127.0.0.1 port 0, prints the port, then one line per thing it receives:
//   connect <ns> | disconnect <ns> | message <ns> <text> | event <ns> <name> <args as JSON>
// On the namespaces "/" and "/chat": "message" is sent back; the event
// "echo" is emitted back with the same arguments; "ticks" starts the event
// "tick" (a counter) every 100 ms until that socket leaves; "bye" makes the
// server disconnect that socket; "whoami" answers "whoami" with the namespace;
// "poke" answers "poked" without arguments; "flood" (a count n) sends n
// engine.io messages that are no Socket.IO packet ("4x1", "4x2", ...), then
// the event "flooded".
// A POST to /fault/handshake queues its body as the answer to the next
// handshake request (logged "handshake answered <body>"), for clients to
// meet answers no server gives. A POST to /fault/hold-handshake holds the
// next handshake request unanswered ("handshake held") until a POST to
// /fault/release-handshake ("handshake released"), so a client can meet its
// answer at a moment of the test's choosing; a held request whose client
// closes its connection first is forgotten ("held handshake closed").
// A GET of /fault/handshakes answers how many handshake requests came so
// far, held ones included.
// Heartbeats are short so that tests can outlive several of them: 0.9 sends
// one every second and gives up after 4 s (close timeout 10); engine.io
// expects a ping every second, within the ping timeout (default 20 s, which
// also covers a slow start of the WebSocket after the polling handshake under
// sanitizers).
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');

const version = process.argv[2];
const tlsAt = process.argv.indexOf('--tls');
const pingAt = process.argv.indexOf('--ping-timeout');
const pingTimeout = pingAt > 0 ? Number(process.argv[pingAt + 1]) : 20000;
const server = tlsAt > 0
    ? https.createServer({
        cert: fs.readFileSync(process.argv[tlsAt + 1] + '/server.pem'),
        key: fs.readFileSync(process.argv[tlsAt + 1] + '/server.key'),
    })
    : http.createServer();

// --quiet: the port line only (the benchmarks' echo server).
const quiet = process.argv.includes('--quiet');
function log(line) { if (!quiet) process.stdout.write(line + '\n'); }

function serve(ns, socket) {
    log('connect ' + ns);
    let ticks = null;
    const stopTicks = () => { if (ticks) clearInterval(ticks); ticks = null; };
    socket.on('message', (text) => {
        log('message ' + ns + ' ' + text);
        socket.send(text);
    });
    socket.on('echo', (...args) => {
        log('event ' + ns + ' echo ' + JSON.stringify(args));
        socket.emit('echo', ...args);
    });
    socket.on('note', (...args) => log('event ' + ns + ' note ' + JSON.stringify(args)));
    socket.on('whoami', () => socket.emit('whoami', ns));
    socket.on('poke', () => socket.emit('poked'));
    socket.on('flood', (count) => {
        log('event ' + ns + ' flood ' + count);
        for (let i = 1; i <= Number(count); i++) socket.conn.write('x' + i);
        socket.emit('flooded');
    });
    socket.on('ticks', () => {
        log('event ' + ns + ' ticks');
        let n = 0;
        stopTicks();
        ticks = setInterval(() => socket.emit('tick', String(++n)), 100);
    });
    socket.on('bye', () => {
        log('event ' + ns + ' bye');
        stopTicks();
        socket.disconnect();
    });
    socket.on('disconnect', () => {
        stopTicks();
        log('disconnect ' + ns);
    });
}

let io;
if (version === '0.9') {
    io = require('socket.io-0.9').listen(server, {log: false});
    io.set('heartbeat interval', 1);
    io.set('heartbeat timeout', 4);
    io.set('close timeout', 10);
    io.sockets.on('connection', (s) => serve('/', s));
    io.of('/chat').on('connection', (s) => serve('/chat', s));
} else {
    const options = {pingInterval: 1000, pingTimeout: pingTimeout};
    if (version === '4') {
        const {Server} = require('socket.io-4');
        io = new Server(server, Object.assign({allowEIO3: true, cors: {origin: true}}, options));
    } else {
        io = require('socket.io-' + version)(server, options);
    }
    io.of('/').on('connection', (s) => serve('/', s));
    io.of('/chat').on('connection', (s) => serve('/chat', s));
}

// In front of the socket.io server's own request handling (which took over
// the listeners that were there): the canned handshake answers.
const answers = [];
let holdNext = false;
let held = null;
const ioListeners = server.listeners('request').slice();
server.removeAllListeners('request');
let handshakes = 0;
server.on('request', (req, res) => {
    if (req.url.startsWith('/socket.io/') && !/[?&]sid=/.test(req.url)) handshakes++;
    if (req.method === 'GET' && req.url === '/fault/handshakes') {
        res.end(String(handshakes));
        return;
    }
    if (req.method === 'POST' && req.url === '/fault/hold-handshake') {
        holdNext = true;
        res.end('holding');
        return;
    }
    if (req.method === 'POST' && req.url === '/fault/release-handshake') {
        // A release before the request came just lets it through.
        holdNext = false;
        if (held) {
            log('handshake released');
            const [heldReq, heldRes] = held;
            held = null;
            for (const listener of ioListeners) listener.call(server, heldReq, heldRes);
        }
        res.end('released');
        return;
    }
    if (holdNext && req.url.startsWith('/socket.io/') && !/[?&]sid=/.test(req.url)) {
        holdNext = false;
        held = [req, res];
        log('handshake held');
        req.socket.once('close', () => {
            if (held && held[0] === req) {
                held = null;
                log('held handshake closed');
            }
        });
        return;
    }
    if (req.method === 'POST' && req.url === '/fault/handshake') {
        let body = '';
        req.on('data', (chunk) => { body += chunk; });
        req.on('end', () => {
            answers.push(body);
            res.end('queued');
        });
        return;
    }
    if (answers.length && req.url.startsWith('/socket.io/') && !/[?&]sid=/.test(req.url)) {
        const answer = answers.shift();
        log('handshake answered ' + answer);
        res.writeHead(200, {'Content-Type': 'text/plain; charset=UTF-8'});
        res.end(answer);
        return;
    }
    for (const listener of ioListeners) listener.call(server, req, res);
});

server.listen(0, '127.0.0.1', () => process.stdout.write(server.address().port + '\n'));
process.on('SIGTERM', () => process.exit(0));
