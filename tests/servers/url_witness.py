#!/usr/bin/python3
"""A server that tells which host each client reached, for the table of
hostile addresses (tests/bundles/url-clients).

    url_witness.py

Listens on 127.0.0.1, port 0; prints the port, then one JSON line per
request: {"method", "path", "host" (the Host header), "authorization"
(the Authorization header, or null)}. Every name the clients ask is answered
with 127.0.0.1 (tests/network/answering_resolver_preload.c), so whatever
host a client connects to, it is this server, and the Host header says
which host the client meant. Paths:

    /challenge/...  401 with "WWW-Authenticate: Basic" unless the request
                    carries an Authorization header, then 200
    /drip/...       200 with "Content-Length: 1000000", then one byte every
                    0.25 s for as long as the client stays
    a WebSocket upgrade: 101 with the right Sec-WebSocket-Accept, then a
                    close frame and the end of the connection
    anything else:  200 "ok" (a Socket.IO handshake included: not an answer
                    it understands, so it fails after the server saw it)

Python's standard library only.
"""
import base64
import hashlib
import json
import socket
import sys
import threading
import time

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
lock = threading.Lock()


def note(record):
    with lock:
        sys.stdout.write(json.dumps(record) + "\n")
        sys.stdout.flush()


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None, b""
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    return head.decode("latin-1"), rest


def serve(conn):
    try:
        while True:
            head, rest = read_head(conn)
            if head is None:
                return
            lines = head.split("\r\n")
            method, path = lines[0].split(" ")[:2]
            headers = {}
            for line in lines[1:]:
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            length = int(headers.get("content-length", "0") or "0")
            while len(rest) < length:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                rest += chunk
            note({"method": method, "path": path, "host": headers.get("host"),
                  "authorization": headers.get("authorization")})
            if headers.get("upgrade", "").lower() == "websocket":
                accept = base64.b64encode(hashlib.sha1(headers.get("sec-websocket-key", "").encode() + GUID).digest())
                conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")
                conn.sendall(b"\x88\x02\x03\xe8")  # close, 1000
                time.sleep(0.2)
                return
            if path.startswith("/challenge/") and "authorization" not in headers:
                conn.sendall(b"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"t\"\r\n"
                             b"Content-Length: 0\r\n\r\n")
                continue
            if path.startswith("/drip/"):
                conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")
                while True:
                    conn.sendall(b"x")
                    time.sleep(0.25)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok")
    except OSError:
        pass
    finally:
        conn.close()


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(64)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
