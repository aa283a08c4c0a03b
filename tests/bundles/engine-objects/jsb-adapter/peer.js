// The test peer of a bundle run with add_bundle_test's PEER option
// (`require('jsb-adapter/peer.js')` defines `peer`): the runner writes the
// peer's port to "peer-port" and its output lines to "peer.log" in the
// writable path. `peer.tls` is true when the runner made the test
// certificates (PEER_CERTS): the peer then serves TLS with them.
(function () {
    var files = jsb.FileUtils.getInstance();
    var dir = files.getWritablePath();
    var port = files.getStringFromFile(dir + 'peer-port');
    window.peer = {
        port: port,
        tls: files.isFileExist(dir + 'certs/ca.pem'),
        // "ws://127.0.0.1:<port>", or wss:// for a TLS peer.
        wsBase: (files.isFileExist(dir + 'certs/ca.pem') ? 'wss' : 'ws') + '://127.0.0.1:' + port,
        // "http://127.0.0.1:<port><path>" (https when tls is true).
        url: function (path, tls) {
            return (tls ? 'https' : 'http') + '://127.0.0.1:' + port + (path || '');
        },
        // The peer's output lines so far (one per request for the HTTP fixture).
        log: function () {
            var text = files.getStringFromFile(dir + 'peer.log');
            return text ? text.split('\n').filter(function (l) { return l.length > 0; }) : [];
        },
        // Those lines that are JSON objects, parsed.
        records: function () {
            return peer.log().map(function (line) {
                try { return JSON.parse(line); } catch (e) { return null; }
            }).filter(function (r) { return r !== null && typeof r === 'object'; });
        }
    };
})();
