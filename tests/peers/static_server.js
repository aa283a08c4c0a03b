// An Express static file server (express.static: ETag, Last-Modified, Range,
// If-Range) for the downloader's tests and benchmarks.
//   node static_server.js --root DIR [--quiet]
// Prints its port, then one JSON line per answered request: {"method",
// "path", "headers": {lower-case name: value}, "status"}, and
// {"event": "closed", "path"} when a client left before the whole body was
// sent. --quiet prints the port only.
'use strict';
const express = require('express');

const args = process.argv.slice(2);
const rootAt = args.indexOf('--root');
if (rootAt < 0 || !args[rootAt + 1]) {
    console.error('usage: static_server.js --root DIR [--quiet]');
    process.exit(2);
}
const quiet = args.includes('--quiet');

const app = express();
app.set('etag', 'strong');
if (!quiet) {
    app.use((req, res, next) => {
        res.on('finish', () => {
            console.log(JSON.stringify({ method: req.method, path: req.originalUrl, headers: req.headers,
                                         status: res.statusCode }));
        });
        res.on('close', () => {
            if (!res.writableFinished) console.log(JSON.stringify({ event: 'closed', path: req.originalUrl }));
        });
        next();
    });
}
app.use(express.static(args[rootAt + 1], { dotfiles: 'allow', index: false }));

const server = app.listen(0, '127.0.0.1', () => console.log(server.address().port));
server.keepAliveTimeout = 60000;
process.on('SIGTERM', () => process.exit(0));
// A quiet server never writes to a closed pipe: it ends with its parent.
setInterval(() => { if (process.ppid === 1) process.exit(0); }, 1000).unref();
