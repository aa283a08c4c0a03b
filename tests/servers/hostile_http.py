#!/usr/bin/python3
"""An HTTP/1.1 server whose replies misbehave, for the SDKs' request tests.

    hostile_http.py

Listens on 127.0.0.1, port 0; prints the port, then one JSON line per
request: {"method", "path", "onConnection" (1 for the first request of its
connection)}. Connections are kept alive. The first path segment picks the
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

The JSON body is {"errno": "0", "transactionId": "T1", "z": "1"}: a charge
service's success and a game-box flag alike. Python's standard library only.
"""

import json
import socket
import socketserver
import sys
import threading
import time

BODY = json.dumps({"errno": "0", "transactionId": "T1", "z": "1"}).encode("utf-8")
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
        while True:
            header = stream.readline()
            if header in (b"\r\n", b"\n", b""):
                break
            name, _, value = header.decode("latin-1").partition(":")
            if name.strip().lower() == "content-length":
                length = int(value.strip())
        if length:
            stream.read(length)
        return method, target.split("?")[0]

    def handle(self):
        stream = self.request.makefile("rb")
        count = 0
        try:
            while True:
                request = self.read_request(stream)
                if request is None:
                    return
                method, path = request
                count += 1
                say({"method": method, "path": path, "onConnection": count})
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
