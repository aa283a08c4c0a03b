// The baseline of the WebSocket benchmarks: a ws@8 client doing what the
// engine's script WebSocket does against the same echo peer.
//
//   node ws_bench_client.js URL SIZE BINARY INFLIGHT TOTAL
//
// Opens, runs a warm-up of TOTAL/10 round trips, then TOTAL round trips of
// SIZE-byte messages (text when BINARY is 0) with INFLIGHT of them in flight,
// and prints the nanoseconds the measured part took.
'use strict';
const WebSocket = require('ws');

const [url, size, binary, inflight, total] = process.argv.slice(2);
const n = Number(total);
const window = Number(inflight);
const payload = Number(binary) ? Buffer.alloc(Number(size), 0x61) : 'a'.repeat(Number(size));
const ws = new WebSocket(url);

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
    run(Math.max(1, Math.floor(n / 10)), () => {
        const start = process.hrtime.bigint();
        run(n, () => {
            console.log(String(process.hrtime.bigint() - start));
            ws.close();
        });
    });
};
ws.onerror = (e) => { console.error(String(e.message || e)); process.exit(1); };
