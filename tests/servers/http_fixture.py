#!/usr/bin/env python3
"""The HTTP(S) server the network tests talk to, on 127.0.0.1 only.

    http_fixture.py [--port N] [--root DIR] [--cert PEM --key PEM]

Prints the port it listens on as the first line of standard output, then one
JSON line per request: {"conn": connection number, "method", "path",
"headers": [[name, value], ...], "body": length, "tls": bool}. Started by
tests/support/Peer.h (and tests/bundles/with_peer.py), stopped with SIGTERM.

Paths (any method unless said):
  /echo              200, the body is the raw request received (request line,
                     header lines as sent, blank line, body)
  /status/N          status N with the body "status N" (none for 204 and 304,
                     nor with ?empty);
                     a 1xx status is sent alone, then the connection closes
  /slow?ms=N         waits N ms, then 200 "slow"
  /drip?ms=N&n=K     200 with K bytes, one every N ms
  /redirect?to=PATH  302 to PATH (default /final) with the body "redirect body"
  /final             200 "final body"
  /drop              announces 1000 bytes, sends 100 and closes
  /cookies           200 with two Set-Cookie headers (a=1, b=2), three X-Dup
                     (one in lower case) after an X-Dup-Long
  /bytes?n=N         200 with N bytes of 'x'
  /hex/HEX           200 with the bytes HEX names (Content-Type from ?type=)
  /headers?Name=v    200 with the headers given in the query
  /hold              answers only once /release was asked (at most 60 s): a
                     page's load event waits for its asynchronous work
  /release           200, and lets every /hold answer
  anything else      a file below --root (GET and HEAD), else 404
"""
import argparse
import http.server
import itertools
import json
import os
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

_conn_ids = itertools.count(1)
_out_lock = threading.Lock()
_released = threading.Event()


def emit(obj):
    with _out_lock:
        sys.stdout.write(json.dumps(obj) + "\n")
        sys.stdout.flush()


class Recorder:
    """Wraps the connection's reader and keeps the bytes of the current request."""

    def __init__(self, raw):
        self.raw = raw
        self.data = bytearray()

    def readline(self, *args):
        line = self.raw.readline(*args)
        self.data += line
        return line

    def read(self, *args):
        chunk = self.raw.read(*args)
        self.data += chunk
        return chunk

    def __getattr__(self, name):
        return getattr(self.raw, name)


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = None

    def setup(self):
        super().setup()
        self.conn_id = next(_conn_ids)
        self.rfile = Recorder(self.rfile)

    def log_message(self, *args):
        pass

    def handle_one_request(self):
        self.rfile.data = bytearray()
        super().handle_one_request()

    def send_plain(self, code, body=b"", headers=(), content_type="text/plain"):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if code not in (204, 304):
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD" and code not in (204, 304):
            self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            while True:
                size = int(self.rfile.readline().strip() or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    break
                body += self.rfile.read(size)
                self.rfile.readline()
        return body

    def route(self):
        body = self.read_body()
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        emit({"conn": self.conn_id, "method": self.command, "path": self.path,
              "headers": [[k, v] for k, v in self.headers.items()], "body": len(body),
              "tls": isinstance(self.connection, ssl.SSLSocket)})
        path = url.path
        if path == "/echo":
            self.send_plain(200, bytes(self.rfile.data))
        elif path.startswith("/status/"):
            code = int(path[len("/status/"):])
            if code < 200:
                self.wfile.write(b"HTTP/1.1 %d Interim\r\n\r\n" % code)
                self.close_connection = True
            else:
                self.send_plain(code, b"" if "empty" in query else b"status %d" % code)
        elif path == "/slow":
            time.sleep(int(query.get("ms", "1000")) / 1000.0)
            self.send_plain(200, b"slow")
        elif path == "/drip":
            n = int(query.get("n", "10"))
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            for _ in range(n):
                time.sleep(int(query.get("ms", "100")) / 1000.0)
                self.wfile.write(b"d")
                self.wfile.flush()
        elif path == "/redirect":
            self.send_plain(302, b"redirect body", [("Location", query.get("to", "/final"))])
        elif path == "/final":
            self.send_plain(200, b"final body")
        elif path == "/drop":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"y" * 100)
            self.wfile.flush()
            self.close_connection = True
        elif path == "/cookies":
            self.send_plain(200, b"cookies", [("Set-Cookie", "a=1; Path=/"), ("Set-Cookie", "b=2; Path=/"),
                                              ("X-Dup-Long", "four"), ("X-Dup", "one"), ("X-Dup", "two"),
                                              ("x-dup", "three")])
        elif path == "/bytes":
            self.send_plain(200, b"x" * int(query.get("n", "0")), content_type="application/octet-stream")
        elif path.startswith("/hex/"):
            self.send_plain(200, bytes.fromhex(path[len("/hex/"):]),
                            content_type=query.get("type", "text/plain; charset=utf-8"))
        elif path == "/hold":
            _released.wait(60)
            self.send_plain(200, b"held")
        elif path == "/release":
            _released.set()
            self.send_plain(200, b"released")
        elif path == "/headers":
            self.send_plain(200, b"headers", list(query.items()))
        elif self.root and self.command in ("GET", "HEAD"):
            super().do_GET() if self.command == "GET" else super().do_HEAD()
        else:
            self.send_plain(404, b"not found")

    def translate_path(self, path):
        # Files below --root only.
        rel = urllib.parse.unquote(urllib.parse.urlsplit(path).path).lstrip("/")
        full = os.path.realpath(os.path.join(self.root, rel))
        if not (full == self.root or full.startswith(self.root + os.sep)):
            return os.path.join(self.root, "\0missing")
        return full

    def do_GET(self):
        self.route()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = do_GET

    def __getattr__(self, name):
        # Any other method token reaches route() as well.
        if name.startswith("do_"):
            return self.route
        raise AttributeError(name)


class Server(http.server.ThreadingHTTPServer):
    # 200 simultaneous connects are neither dropped nor retried.
    request_queue_size = 512
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # Refused handshakes and dropped clients are part of the tests.
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--root")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    if args.root:
        Handler.root = os.path.realpath(args.root)
    server = Server(("127.0.0.1", args.port), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        # The handshake runs in the connection's thread, not in accept.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
