// The baseline of the WebSocket benchmarks: a ws@8 client doing what the
// engine's script WebSocket does against the same echo peer.
//
//   node ws_bench_client.js URL SIZE BINARY INFLIGHT [CA]
//
// CA: a PEM file trusted for a wss:// URL (the test certificates' CA).
//
// Opens the socket, then listens for orders on 127.0.0.1 and prints that
// port. An order is a line with a count N: the client makes N round trips of
// SIZE-byte messages (text when BINARY is 0) with INFLIGHT of them in flight
// and answers with a line of the nanoseconds they took. One process and one
// connection serve every run, as the script side keeps its socket, so both
// sides can be timed in turns.
'use strict';
const net = require('net');
const WebSocket = require('ws');

const fs = require('fs');

const [url, size, binary, inflight, ca] = process.argv.slice(2);
const window = Number(inflight);
const payload = Number(binary) ? Buffer.alloc(Number(size), 0x61) : 'a'.repeat(Number(size));
const ws = new WebSocket(url, ca ? { ca: fs.readFileSync(ca) } : {});

function run(count, done) {
    let sent = 0;
    let received = 0;
    ws.onmessage = () => {
        received++;
        if (received === count) return done();
        if (sent < count) { sent++; ws.send(payload); }
    };
    for (; sent < Math.min(window, count); sent++) ws.send(payload);
}

ws.onopen = () => {
    const orders = net.createServer((control) => {
        control.setNoDelay(true);
        let pending = '';
        control.on('data', (chunk) => {
            pending += chunk.toString();
            let end;
            while ((end = pending.indexOf('\n')) >= 0) {
                const count = Math.max(1, Number(pending.slice(0, end)));
                pending = pending.slice(end + 1);
                const start = process.hrtime.bigint();
                run(count, () => control.write(String(process.hrtime.bigint() - start) + '\n'));
            }
        });
    });
    orders.listen(0, '127.0.0.1', () => console.log(orders.address().port));
};
ws.onerror = (e) => { console.error(String(e.message || e)); process.exit(1); };
process.on('SIGTERM', () => process.exit(0));
