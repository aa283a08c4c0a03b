#!/usr/bin/env python3
"""A static file server with byte ranges, for the downloader tests; 127.0.0.1 only.

    range_server.py --root DIR

Prints its port, then one JSON line per request: {"method", "path",
"headers": {lower-case name: value}, "status"}, and {"event": "closed",
"path"} when a client left before the whole body was sent.

Every file below --root is served with an ETag (from size and modification
time) and Last-Modified. "Range: bytes=N-" is answered with 206 and
Content-Range unless an If-Range validator no longer matches, then with the
whole file (200); N at or past the end gets 416 "bytes */<size>".
?chunk=B&ms=T sends B bytes every T ms (a slow body).

Servers that lie, for the resume checks (query parameters):
  cut=K         the first request of that URL without a range gets the whole
                file's headers and its first K bytes, then the connection
                closes (later ones get the whole file)
  hold=K        the first request of that URL without a range gets the whole
                file's headers and its first K bytes, then nothing until the
                client leaves (later ones get the whole file)
  chunked=1     the body goes chunked (no length announced); with cut the
                closing chunk never comes
  trailers=N    the body goes chunked with "X-Blank: " among its headers,
                then N trailer fields "T<i>: v", the last of them R more
                times with repeat=R, and X-Dup three times in three cases
  range=MODE    how a request with "Range: bytes=N-" is answered:
                short  206 "bytes N-(N+9)/size" with those 10 bytes
                first  206 from byte N+1 to the end
                total  206 "bytes N-(size-1)/(size+1)"
                grown  206 for a file 100 bytes longer than the first answer said
                star   206 "bytes N-(size-1)/*"
                early  206 "bytes N-(size-1)/size" without a length, the
                       connection closing 10 bytes before the end
                416    416 "bytes */size" although N is inside the file
  endless=1     200 without a length, the file's bytes over and over until
                the client leaves, or until max=M MiB went (default 64, so
                that a client that takes everything cannot fill the disk)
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
    cut_paths = set()
    held_paths = set()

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
        ranged = False
        rng = headers.get("range", "")
        if_range = headers.get("if-range")
        if rng.startswith("bytes=") and rng.endswith("-") and (if_range is None or if_range in (etag, modified)):
            try:
                start = int(rng[6:-1])
                ranged = True
            except ValueError:
                start = 0
        common = [("ETag", etag), ("Last-Modified", modified), ("Accept-Ranges", "bytes")]
        if ranged and query.get("range"):
            self.lie(query["range"], data, start, headers, common)
            return
        if ranged and start >= len(data):
            self.answer(416, headers, common + [("Content-Range", "bytes */%d" % len(data)),
                                                ("Content-Length", "0")], b"")
            return
        if not ranged:
            start = 0
        if query.get("endless") and not ranged:
            self.endless(data, int(query.get("max", "64")) << 20, headers, common)
            return
        if "cut" in query and not ranged and self.path not in Handler.cut_paths:
            Handler.cut_paths.add(self.path)
            self.cut(data, int(query["cut"]), query.get("chunked") == "1", headers, common)
            return
        if "hold" in query and not ranged and self.path not in Handler.held_paths:
            Handler.held_paths.add(self.path)
            self.hold(data, int(query["hold"]), headers, common)
            return
        if "trailers" in query and not ranged:
            n, repeat = int(query["trailers"]), int(query.get("repeat", "0"))
            lines = [b"X-Dup: one"] + [b"T%d: v" % i for i in range(n)]
            if n > 0:
                lines += [b"T%d: v" % (n - 1)] * repeat
            lines += [b"x-dup: two", b"X-DUP: three"]
            self.cut(data, len(data), True, headers, common + [("X-Blank", "")],
                     trailers=b"".join(line + b"\r\n" for line in lines))
            return
        if query.get("chunked") == "1" and not ranged:
            self.cut(data, len(data), True, headers, common, trailers=b"")
            return
        status = 206 if start > 0 else 200
        emit({"method": self.command, "path": self.path, "headers": headers, "status": status})
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        for name, value in common:
            self.send_header(name, value)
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

    def answer(self, status, headers, fields, body, length=True):
        emit({"method": self.command, "path": self.path, "headers": headers, "status": status})
        self.send_response(status)
        for name, value in fields:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            emit({"event": "closed", "path": self.path})
            self.close_connection = True

    def lie(self, mode, data, n, headers, common):
        size = len(data)
        if mode == "short":
            self.answer(206, headers, common + [("Content-Range", "bytes %d-%d/%d" % (n, n + 9, size))],
                        data[n:n + 10])
        elif mode == "first":
            self.answer(206, headers, common + [("Content-Range", "bytes %d-%d/%d" % (n + 1, size - 1, size))],
                        data[n + 1:])
        elif mode == "total":
            self.answer(206, headers, common + [("Content-Range", "bytes %d-%d/%d" % (n, size - 1, size + 1))],
                        data[n:])
        elif mode == "grown":
            self.answer(206, headers, common + [("Content-Range", "bytes %d-%d/%d" % (n, size + 99, size + 100))],
                        data[n:] + b"x" * 100)
        elif mode == "star":
            self.answer(206, headers, common + [("Content-Range", "bytes %d-%d/*" % (n, size - 1))], data[n:])
        elif mode == "early":
            self.answer(206, headers, common + [("Content-Range", "bytes %d-%d/%d" % (n, size - 1, size))],
                        data[n:size - 10], length=False)
        elif mode == "416":
            self.answer(416, headers, common + [("Content-Range", "bytes */%d" % size)], b"")
        else:
            self.answer(400, headers, [], b"unknown range mode")

    # The first `count` bytes of data; `trailers` (bytes, None for none) ends a
    # chunked body properly, else the connection closes where the bytes end.
    def cut(self, data, count, chunked, headers, common, trailers=None):
        emit({"method": self.command, "path": self.path, "headers": headers, "status": 200})
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        for name, value in common:
            self.send_header(name, value)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        part = data[:count]
        try:
            if chunked:
                for pos in range(0, len(part), 4096):
                    piece = part[pos:pos + 4096]
                    self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                if trailers is not None:
                    self.wfile.write(b"0\r\n" + trailers + b"\r\n")
            else:
                self.wfile.write(part)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            emit({"event": "closed", "path": self.path})
        self.close_connection = True

    # The first `count` bytes of a body announced whole, then nothing until
    # the client closes the connection.
    def hold(self, data, count, headers, common):
        emit({"method": self.command, "path": self.path, "headers": headers, "status": 200})
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        for name, value in common:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.close_connection = True
        try:
            self.wfile.write(data[:count])
            self.wfile.flush()
            while self.connection.recv(4096):
                pass
        except OSError:
            pass
        emit({"event": "closed", "path": self.path})

    def endless(self, data, limit, headers, common):
        emit({"method": self.command, "path": self.path, "headers": headers, "status": 200})
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        for name, value in common:
            self.send_header(name, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        block = (data or b"x") * max(1, 65536 // max(1, len(data)))
        sent = 0
        try:
            while sent < limit:
                self.wfile.write(block)
                sent += len(block)
        except (BrokenPipeError, ConnectionResetError):
            emit({"event": "closed", "path": self.path})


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
