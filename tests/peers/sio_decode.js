// Decodes Socket.IO frames with the parsers of a server generation, as that
// server would read them:
//   node sio_decode.js <0.9|1|2|4> <file: JSON array of frame texts>
// Prints a JSON array with one decoded packet per frame: 0.9 the parser of
// socket.io 0.9 ({type, endpoint, name, args, data}); 1.x the engine.io
// packet ({eio: type}) and, for a message, the socket.io-parser packet of
// that server ({type, nsp, data}); {error} when a frame does not decode.
'use strict';
const fs = require('fs');
const path = require('path');

const version = process.argv[2];
const frames = JSON.parse(fs.readFileSync(process.argv[3], 'utf8'));

function decodeAll() {
    if (version === '0.9') {
        const parser = require('socket.io-0.9/lib/parser');
        return frames.map((f) => parser.decodePacket(f));
    }
    const main = require.resolve('socket.io-' + version);
    const sioParser = require(require.resolve('socket.io-parser', {paths: [main]}));
    const engineMain = require.resolve('engine.io', {paths: [main]});
    // engine.io 4+ reads protocol-3 clients with its own copy of the old parser.
    const v3 = path.join(path.dirname(engineMain), 'parser-v3', 'index.js');
    const eioParser = fs.existsSync(v3) ? require(v3)
                                        : require(require.resolve('engine.io-parser', {paths: [engineMain]}));
    return frames.map((f) => {
        const packet = eioParser.decodePacket(f);
        if (!packet || packet.type === 'error') return {error: 'engine.io: ' + JSON.stringify(packet)};
        const out = {eio: packet.type};
        if (packet.type !== 'message') {
            out.data = packet.data === undefined ? null : packet.data;
            return out;
        }
        let decoded = null;
        const decoder = new sioParser.Decoder();
        decoder.on('decoded', (p) => { decoded = p; });
        try {
            decoder.add(packet.data);
        } catch (e) {
            return {error: 'socket.io: ' + e.message};
        }
        if (!decoded || decoded.type === sioParser.ERROR && decoded.data === 'parser error')
            return {error: 'socket.io: ' + JSON.stringify(decoded)};
        out.type = decoded.type;
        out.nsp = decoded.nsp;
        out.data = decoded.data === undefined ? null : decoded.data;
        return out;
    });
}

process.stdout.write(JSON.stringify(decodeAll()));
