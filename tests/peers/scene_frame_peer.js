// The Chromium page's peer of the scene_frame benchmark: echoes WebSocket
// messages, and answers two orders (text messages starting with "!"):
//   !cpu <profile dir>  replies {"cpu": seconds}: the CPU time so far of
//                       the browser whose command line names that profile
//                       and of all its descendants (renderer, GPU, network)
//   !release            answers the pending GET /hold requests
// GET /hold stays unanswered until then, so that a page holds its load
// event (and --dump-dom) back until its frames are done. Prints its port.
//
//   node scene_frame_peer.js
const fs = require('fs');
const http = require('http');
const { WebSocketServer } = require('ws');

const held = [];
const server = http.createServer((req, res) => {
    if (req.url === '/hold') { held.push(res); return; }
    res.writeHead(404);
    res.end();
});

const TICKS = 100; // USER_HZ

function stat(pid) {
    try {
        const text = fs.readFileSync('/proc/' + pid + '/stat', 'utf8');
        const f = text.slice(text.lastIndexOf(')') + 2).split(' ');
        return { ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) };
    } catch (e) { return null; }
}

function cpuSeconds(profile) {
    const pids = fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n)).map(Number);
    const stats = new Map();
    let root = 0;
    for (const pid of pids) {
        const s = stat(pid);
        if (!s) continue;
        stats.set(pid, s);
        if (root) continue;
        try {
            const cmd = fs.readFileSync('/proc/' + pid + '/cmdline', 'utf8');
            if (cmd.includes('--user-data-dir=' + profile + '\0') && !cmd.includes('--type=')) root = pid;
        } catch (e) { }
    }
    if (!root) return -1;
    const tree = new Set([root]);
    for (let grown = true; grown;) {
        grown = false;
        for (const [pid, s] of stats) {
            if (!tree.has(pid) && tree.has(s.ppid)) { tree.add(pid); grown = true; }
        }
    }
    let ticks = 0;
    for (const pid of tree) ticks += stats.get(pid).ticks;
    return ticks / TICKS;
}

const wss = new WebSocketServer({ server });
wss.on('connection', (ws) => {
    ws.on('message', (data, isBinary) => {
        const text = isBinary ? '' : data.toString('utf8');
        if (text.startsWith('!cpu ')) {
            ws.send(JSON.stringify({ cpu: cpuSeconds(text.slice(5)) }));
        } else if (text === '!release') {
            while (held.length) held.pop().end('');
        } else {
            ws.send(data, { binary: isBinary });
        }
    });
});

server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.on('SIGTERM', () => process.exit(0));
