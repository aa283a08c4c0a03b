#!/usr/bin/python3
"""An HTTP/1.1 server whose replies misbehave, for the SDKs' request tests.

    hostile_http.py

Listens on 127.0.0.1, port 0; prints the port, then one JSON line per
request: {"method", "path", "onConnection" (1 for the first request of its
connection), "acceptEncoding"}. Connections are kept alive. The first path segment picks the
behaviour; the rest of the path is free:

    /ok/...            200 with a JSON body (below)
    /late/<s>/...      the same after <s> seconds of silence
    /silent/...        never answers (holds the connection until the client leaves)
    /drip/...          200 with "Content-Length: 100000", then 2 bytes a second
    /close/...         reads the request and closes without an answer
    /close-reused/...  answers the first request of a connection; later ones
                       are read and closed without an answer
    /interim/<code>/...      an interim status line <code> (100, 102) and its
                             blank line, then silence
    /interim-drip/<code>/... the interim answer <code> again every 0.5 s
    /interim-ok/<code>/...   the interim answer <code>, then the 200
    /interim-close/<code>/... the same, then the connection closes
    /endless-headers/...     "HTTP/1.1 200 OK", then a header line every
                             0.5 s and never the blank line
    /lengths/<L>/...         200 with a Content-Length line per "+"-joined
                             value of <L>, each as given ("10+47": two lines,
                             "10,47": one line "10, 47"), then as many bytes
                             as the largest number says
    /te-lengths/<T>/<L>/...  the same with "Transfer-Encoding: <T>" ("-": an
                             empty value)
    /length-text/<V>/<N>/... "Content-Length: <V>" as written, then N bytes
    /short/<L>/<N>/...       "Content-Length: <L>", N bytes, and the
                             connection closes
    /chunked-cut/...         a chunked body of one chunk whose last chunk
                             never comes: the connection closes
    /coded/<C>/<S>/...       the JSON body in the content codings <C>
                             (","-joined, applied in order: gzip, x-gzip,
                             deflate, deflate-raw (a raw stream named
                             "deflate"), br, zstd, or a name nobody knows),
                             shaped by <S>: whole, half (its first half),
                             notrailer (gzip without its CRC and length),
                             garbage (bytes after its end), twomembers (two
                             gzip members), empty (no body), unfolding
                             (the first coding is 40 MiB of empty gzip
                             members, coded in the others); the
                             Content-Length is that of the bytes sent

The JSON body is {"errno": "0", "transactionId": "T1", "z": "1"}: a charge
service's success and a game-box flag alike. Python's standard library only.
"""

import gzip
import json
import socket
import socketserver
import sys
import threading
import time
import zlib

BODY = json.dumps({"errno": "0", "transactionId": "T1", "z": "1"}).encode("utf-8")
# BODY in br and in zstd (Python has neither coder): made with libbrotlienc
# (quality 11) and libzstd (level 3); the tests' "whole" rows check that
# they decode to BODY.
BR_BODY = bytes.fromhex("0b17807b226572726e6f223a202230222c20227472616e73616374696f6e4964223a20225431222c20227a223a202231227d03")
ZSTD_BODY = bytes.fromhex("28b52ffd202f7901007b226572726e6f223a202230222c20227472616e73616374696f6e4964223a20225431222c20227a223a202231227d")


def encode(coding, data):
    """data in one content coding (its header name, the bytes)."""
    if coding in ("gzip", "x-gzip"):
        return coding, gzip.compress(data)
    if coding == "deflate":
        return coding, zlib.compress(data)
    if coding == "deflate-raw":
        packer = zlib.compressobj(wbits=-15)
        return "deflate", packer.compress(data) + packer.flush()
    if coding == "br" and data == BODY:
        return coding, BR_BODY
    if coding == "zstd" and data == BODY:
        return coding, ZSTD_BODY
    return coding, data  # a name nobody knows: the bytes as they are


def coded(codings, shape):
    """The head's Content-Encoding value and the body of a /coded answer."""
    if shape == "empty":
        return codings.replace("deflate-raw", "deflate"), b""
    if shape == "twomembers":
        return "gzip", gzip.compress(BODY[:20]) + gzip.compress(BODY[20:])
    if shape == "unfolding":
        # 40 MiB of empty gzip members (they decode to nothing) in the
        # further codings: a few KB that unfold between the codings.
        data = gzip.compress(b"", mtime=0) * (2 << 20)
        names = ["gzip"]
        for coding in codings.split(",")[1:]:
            name, data = encode(coding, data)
            names.append(name)
        return ", ".join(names), data
    names, data = [], BODY
    for coding in codings.split(","):
        name, data = encode(coding, data)
        names.append(name)
    if shape == "half":
        data = data[: len(data) // 2]
    elif shape == "notrailer":
        data = data[:-8]
    elif shape == "garbage":
        data += b"\0garbage"
    return ", ".join(names), data
print_lock = threading.Lock()


def say(entry):
    with print_lock:
        print(json.dumps(entry), flush=True)


def answer(sock, body=BODY, length=None):
    head = ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n"
            % (len(body) if length is None else length))
    sock.sendall(head.encode("latin-1") + body)


class Handler(socketserver.BaseRequestHandler):
    def read_request(self, stream):
        """(method, path) of the next request, its body read; None at the end."""
        line = stream.readline()
        while line in (b"\r\n", b"\n"):
            line = stream.readline()
        if not line:
            return None
        method, target = line.decode("latin-1").split(" ")[:2]
        length = 0
        accept = None
        while True:
            header = stream.readline()
            if header in (b"\r\n", b"\n", b""):
                break
            name, _, value = header.decode("latin-1").partition(":")
            if name.strip().lower() == "content-length":
                length = int(value.strip())
            if name.strip().lower() == "accept-encoding":
                accept = value.strip()
        if length:
            stream.read(length)
        return method, target.split("?")[0], accept

    def handle(self):
        stream = self.request.makefile("rb")
        count = 0
        try:
            while True:
                request = self.read_request(stream)
                if request is None:
                    return
                method, path, accept = request
                count += 1
                say({"method": method, "path": path, "onConnection": count, "acceptEncoding": accept})
                parts = path.split("/")
                mode = parts[1] if len(parts) > 1 else ""
                if mode == "close" or (mode == "close-reused" and count > 1):
                    return  # the server closes the connection, no answer
                if mode == "silent":
                    while self.request.recv(4096):
                        pass
                    return
                if mode == "drip":
                    answer(self.request, b"", 100000)
                    for _ in range(50000):
                        self.request.sendall(b"xx")
                        time.sleep(1)
                    return
                if mode.startswith("interim"):
                    line = ("HTTP/1.1 %s Wait\r\n\r\n" % parts[2]).encode("latin-1")
                    self.request.sendall(line)
                    if mode == "interim":
                        while self.request.recv(4096):
                            pass
                        return
                    if mode == "interim-drip":
                        for _ in range(50000):
                            time.sleep(0.5)
                            self.request.sendall(line)
                        return
                    if mode == "interim-close":
                        answer(self.request)
                        return
                if mode == "endless-headers":
                    self.request.sendall(b"HTTP/1.1 200 OK\r\n")
                    for n in range(50000):
                        time.sleep(0.5)
                        self.request.sendall(b"X-Wait: %d\r\n" % n)
                    return
                if mode == "lengths":
                    values = parts[2].split("+")
                    size = max(int(n) for v in values for n in v.split(","))
                    head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                    head += "".join("Content-Length: %s\r\n" % v.replace(",", ", ") for v in values)
                    self.request.sendall(head.encode("latin-1") + b"\r\n" + b"x" * size)
                    continue
                if mode in ("te-lengths", "length-text"):
                    values = parts[3].split("+") if mode == "te-lengths" else [parts[2]]
                    size = max(int(n) for v in values for n in v.split(",")) if mode == "te-lengths" else int(parts[3])
                    head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                    if mode == "te-lengths":
                        head += "Transfer-Encoding: %s\r\n" % ("" if parts[2] == "-" else parts[2])
                    head += "".join("Content-Length: %s\r\n" % v.replace(",", ", ") for v in values)
                    self.request.sendall(head.encode("latin-1") + b"\r\n" + b"x" * size)
                    continue
                if mode == "short":
                    head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %s\r\n\r\n" % parts[2]
                    self.request.sendall(head.encode("latin-1") + b"x" * int(parts[3]))
                    return
                if mode == "chunked-cut":
                    self.request.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"
                                         b"Transfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n")
                    return
                if mode == "coded":
                    names, data = coded(parts[2], parts[3])
                    head = ("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: %s\r\n"
                            "Content-Length: %d\r\n\r\n" % (names, len(data)))
                    self.request.sendall(head.encode("latin-1") + data)
                    continue
                if mode == "late":
                    time.sleep(float(parts[2]))
                answer(self.request)
        except (OSError, ValueError):
            return


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
