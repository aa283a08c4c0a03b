// A plain Node http server for the benchmarks: GET /bytes?n=N answers N
// bytes. Prints its port, then "connection <n>" for every new connection.
'use strict';
const http = require('http');

const cache = new Map();
function body(n) {
    if (!cache.has(n)) cache.set(n, Buffer.alloc(n, 0x78));
    return cache.get(n);
}

let connections = 0;
const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const data = body(Number(url.searchParams.get('n') || 0));
    res.writeHead(200, {'Content-Type': 'application/octet-stream', 'Content-Length': data.length});
    res.end(data);
});
server.keepAliveTimeout = 60000;
server.on('connection', () => console.log('connection ' + ++connections));
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.on('SIGTERM', () => process.exit(0));
