// The baseline of the sio_echo benchmark: socket.io-client 2.5.0 (protocol
// 1.x, over the WebSocket) emitting "echo" and waiting for its answer, one in
// flight, n times:  node sio_bench_client.js <port> <n>
// Prints the nanoseconds the n round trips took (after connecting).
'use strict';
const io = require('socket.io-client-2');

const port = process.argv[2];
const n = Number(process.argv[3] || 1000);
const socket = io('http://127.0.0.1:' + port + '/', {transports: ['websocket'], forceNew: true});
socket.on('connect', () => {
    let left = n;
    const start = process.hrtime.bigint();
    socket.on('echo', () => {
        if (--left > 0) {
            socket.emit('echo', 'payload');
            return;
        }
        process.stdout.write(String(process.hrtime.bigint() - start) + '\n');
        socket.close();
        process.exit(0);
    });
    socket.emit('echo', 'payload');
});
socket.on('connect_error', (e) => {
    process.stderr.write('connect_error ' + e + '\n');
    process.exit(1);
});
