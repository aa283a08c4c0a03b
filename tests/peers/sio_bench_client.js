// The baseline of the sio_echo benchmark: a long-lived Node client speaking
// the Socket.IO 1.x frames the engine's client speaks (engine.io 3 over a
// ws@8 WebSocket), emitting "echo" and waiting for its answer, one in
// flight, with no timer on the way:
//   node sio_bench_client.js <port>
// Connects to the root namespace, then listens for orders on 127.0.0.1 and
// prints that port. An order is a line with a count N: the client makes N
// round trips and answers with a line of the nanoseconds they took. One
// process and one connection serve every run, as the script side keeps its
// socket, so both sides can be timed in turns. The client pings every
// second, as the server's ping interval asks.
'use strict';
const net = require('net');
const WebSocket = require('ws');

const port = process.argv[2];
const ws = new WebSocket('ws://127.0.0.1:' + port + '/socket.io/?EIO=3&transport=websocket');
const handlers = {};
let ready = false;

function emit(name, ...args) { ws.send('42' + JSON.stringify([name, ...args])); }

ws.on('message', (data) => {
    const text = data.toString();
    if (text.startsWith('42')) {
        const [name, ...args] = JSON.parse(text.slice(2));
        if (handlers[name]) handlers[name](...args);
    } else if (text === '40' && !ready) {
        ready = true;
        setInterval(() => ws.send('2'), 1000);
        listen();
    }
});

function run(count, done) {
    let left = count;
    handlers.echo = () => {
        if (--left > 0) emit('echo', 'payload');
        else done();
    };
    emit('echo', 'payload');
}

function listen() {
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
}

ws.on('error', (e) => { console.error(String(e.message || e)); process.exit(1); });
ws.on('close', () => process.exit(1));
process.on('SIGTERM', () => process.exit(0));
