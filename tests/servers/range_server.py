#!/usr/bin/env python3
"""A static file server with byte ranges, for the downloader tests; 127.0.0.1 only.

    range_server.py --root DIR

Prints its port, then one JSON line per request: {"method", "path",
"headers": {lower-case name: value}, "status"}, and {"event": "closed",
"path"} when a client left before the whole body was sent.

Every file below --root is served with an ETag (from size and modification
time) and Last-Modified. "Range: bytes=N-" is answered with 206 and
Content-Range unless an If-Range validator no longer matches, then with the
whole file (200). ?chunk=B&ms=T sends B bytes every T ms (a slow body).
"""
import argparse
import email.utils
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse

_lock = threading.Lock()


def emit(obj):
    with _lock:
        sys.stdout.write(json.dumps(obj) + "\n")
        sys.stdout.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = None

    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        rel = urllib.parse.unquote(url.path).lstrip("/")
        full = os.path.realpath(os.path.join(self.root, rel))
        headers = {k.lower(): v for k, v in self.headers.items()}
        if not full.startswith(self.root + os.sep) or not os.path.isfile(full):
            emit({"method": self.command, "path": self.path, "headers": headers, "status": 404})
            body = b"<html>not found</html>"
            self.send_response(404)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        with open(full, "rb") as f:
            data = f.read()
        st = os.stat(full)
        etag = '"%x-%x"' % (st.st_size, st.st_mtime_ns)
        modified = email.utils.formatdate(st.st_mtime, usegmt=True)
        start = 0
        rng = headers.get("range", "")
        if_range = headers.get("if-range")
        if rng.startswith("bytes=") and rng.endswith("-") and (if_range is None or if_range in (etag, modified)):
            try:
                start = int(rng[6:-1])
            except ValueError:
                start = 0
            if start >= len(data):
                start = 0
        status = 206 if start > 0 else 200
        emit({"method": self.command, "path": self.path, "headers": headers, "status": status})
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        self.send_header("Content-Length", str(len(data) - start))
        self.end_headers()
        chunk = int(query.get("chunk", "0"))
        pause = int(query.get("ms", "0")) / 1000.0
        try:
            if chunk <= 0:
                self.wfile.write(data[start:])
                return
            pos = start
            while pos < len(data):
                self.wfile.write(data[pos:pos + chunk])
                self.wfile.flush()
                pos += chunk
                time.sleep(pause)
        except (BrokenPipeError, ConnectionResetError):
            emit({"event": "closed", "path": self.path})
            self.close_connection = True


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 512

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    Handler.root = os.path.realpath(args.root)
    server = Server(("127.0.0.1", 0), Handler)
    emit(server.server_address[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
