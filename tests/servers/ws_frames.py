#!/usr/bin/env python3
"""A WebSocket server that sends what the path asks, for the tests of the
client's receive path; 127.0.0.1 only, Python's standard library only.

    ws_frames.py [--tls CERT KEY]

With --tls it speaks TLS with that certificate and key. Prints its port, then one JSON line per connection once the client has hung
up: {"event": "done", "path", "sent" (payload bytes or messages sent),
"closeStatus" (of the client's close frame: null without one, 0 for one
without a status), "stalledMs" (the longest single write of a flood, in ms:
how long the client held the server back)}. The query does not choose
the route, so that a test can tell connections apart by it.

Paths (sizes in bytes):
  /frame/N        one final binary frame of N bytes, its payload written
                  1 MiB at a time for as long as the client reads
  /fragments/N/F  a binary message of N bytes in fragments of F bytes
  /masked         the text "hidden" in a masked frame (a server must not mask)
  /accept-twice   an answer to the upgrade with two Sec-WebSocket-Accept
                  fields, a wrong one first (then a message "opened")
  /upgrade-twice  an answer with "Upgrade: h2c" before "Upgrade: websocket"
  /claim/N/M      a binary frame whose header says N bytes, M of them sent,
                  then the socket closes
  /notify         the text "last", then (over TLS) the server's close_notify;
                  the socket stays open until the client hangs up (60 s)
  /flood/S        text messages of 100 bytes, "<number> " then "x"s, numbered
                  from 0, as fast as the client takes them for S seconds
                  (the whole flood, or until the client's close frame); then
                  "end <count>". A text message "rss?" from the client is
                  answered with "rss <start> <peak>": the resident memory
                  of the client's process (found through the socket) as the
                  flood began, and its peak (VmHWM) now, in KiB.
After what it sends, the server reads the client's frames until the client
hangs up; a close frame is answered with its status, and then the server
shuts its side of the connection.
"""
import base64
import hashlib
import json
import os
import socket
import ssl
import struct
import sys
import threading
import time

_lock = threading.Lock()
GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
MIB = 1 << 20


def emit(obj):
    with _lock:
        sys.stdout.write(json.dumps(obj) + "\n")
        sys.stdout.flush()


def header(opcode, length, fin=True, mask=None):
    first = (0x80 if fin else 0) | opcode
    bit = 0x80 if mask else 0
    if length < 126:
        out = struct.pack("!BB", first, bit | length)
    elif length <= 0xFFFF:
        out = struct.pack("!BBH", first, bit | 126, length)
    else:
        out = struct.pack("!BBQ", first, bit | 127, length)
    return out + (mask or b"")


def client_pid(sock):
    """The pid of the process at the other end of a connection on this
    machine, from /proc/net/tcp{,6} and /proc/*/fd; 0 when not found."""
    local = ":%04X" % sock.getpeername()[1]
    remote = ":%04X" % sock.getsockname()[1]
    inode = None
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            lines = open(table).read().splitlines()[1:]
        except OSError:
            continue
        for line in lines:
            f = line.split()
            # Both ports: another test's connection, or one in TIME_WAIT
            # (inode 0), may hold the same local port.
            if len(f) > 9 and f[1].endswith(local) and f[2].endswith(remote) and f[9] != "0":
                inode = f[9]
                break
        if inode:
            break
    if not inode:
        return 0
    target = "socket:[%s]" % inode
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            fds = os.listdir("/proc/%s/fd" % pid)
        except OSError:
            continue
        for fd in fds:
            try:
                if os.readlink("/proc/%s/fd/%s" % (pid, fd)) == target:
                    return int(pid)
            except OSError:
                pass
    return 0


def resident_kib(pid, field):
    try:
        for line in open("/proc/%d/status" % pid):
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return -1


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.send_lock = threading.Lock()
        self.close_status = None
        self.closed = threading.Event()  # the client's close frame came, or it hung up
        self.pid = 0
        self.start_kib = -1

    def send(self, data):
        with self.send_lock:
            self.sock.sendall(data)

    def handshake(self):
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = self.sock.recv(4096)
            if not chunk:
                return None
            request += chunk
        lines = request.split(b"\r\n")
        path = lines[0].split(b" ")[1].decode()
        key = b""
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"sec-websocket-key":
                key = value.strip()
        accept = base64.b64encode(hashlib.sha1(key + GUID).digest())
        route = path.split("?")[0]
        upgrade = b"Upgrade: websocket\r\n"
        accepts = b"Sec-WebSocket-Accept: " + accept + b"\r\n"
        if route == "/accept-twice":
            accepts = b"Sec-WebSocket-Accept: " + base64.b64encode(b"x" * 20) + b"\r\n" + accepts
        elif route == "/upgrade-twice":
            upgrade = b"Upgrade: h2c\r\n" + upgrade
        self.send(b"HTTP/1.1 101 Switching Protocols\r\n" + upgrade + b"Connection: Upgrade\r\n" + accepts + b"\r\n")
        return path

    def recv_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise ConnectionError("hung up")
            data += chunk
        return data

    # The client's frames until it hangs up; "rss?" is answered here, a close
    # by serve() once what it sends has gone (not inside a frame).
    def read_frames(self):
        try:
            while True:
                b0, b1 = self.recv_exact(2)
                length = b1 & 0x7F
                if length == 126:
                    length = struct.unpack("!H", self.recv_exact(2))[0]
                elif length == 127:
                    length = struct.unpack("!Q", self.recv_exact(8))[0]
                mask = self.recv_exact(4) if b1 & 0x80 else b"\0\0\0\0"
                payload = bytes(c ^ mask[i & 3] for i, c in enumerate(self.recv_exact(length)))
                opcode = b0 & 0x0F
                if opcode == 0x8:
                    if self.close_status is None:
                        self.close_status = struct.unpack("!H", payload[:2])[0] if len(payload) >= 2 else 0
                        self.closed.set()
                elif opcode == 0x1 and payload == b"rss?":
                    answer = ("rss %d %d" % (self.start_kib, resident_kib(self.pid, "VmHWM"))).encode()
                    self.send(header(0x1, len(answer)) + answer)
        except (ConnectionError, OSError):
            pass
        self.closed.set()


def send_frame(conn, n):
    conn.send(header(0x2, n))
    block = bytes(i & 0xFF for i in range(MIB))
    sent = 0
    while sent < n:
        piece = min(MIB, n - sent)
        conn.send(block[:piece])
        sent += piece
    return sent


def send_fragments(conn, n, size):
    sent = 0
    first = True
    while sent < n:
        piece = min(size, n - sent)
        conn.send(header(0x2 if first else 0x0, piece, fin=sent + piece == n) + b"f" * piece)
        first = False
        sent += piece
    return sent


def flood(conn, seconds, stats):
    conn.pid = client_pid(conn.sock)
    conn.start_kib = resident_kib(conn.pid, "VmRSS")
    end = time.monotonic() + seconds
    count = 0
    while time.monotonic() < end and not conn.closed.is_set():
        batch = b""
        for _ in range(100):
            text = ("%d " % count).encode()
            text += b"x" * (100 - len(text))
            batch += header(0x1, len(text)) + text
            count += 1
        began = time.monotonic()
        conn.send(batch)
        stats["stalledMs"] = max(stats["stalledMs"], int((time.monotonic() - began) * 1000))
    if not conn.closed.is_set():
        text = ("end %d" % count).encode()
        conn.send(header(0x1, len(text)) + text)
    return count


def notify(conn):
    """The text "last", then (over TLS) the server's close_notify; the
    socket stays open until the client hangs up."""
    conn.send(header(0x1, 4) + b"last")
    plain = conn.sock.unwrap() if isinstance(conn.sock, ssl.SSLSocket) else conn.sock
    while plain.recv(65536):
        pass


def serve(sock, tls):
    record = {"event": "done", "path": None, "sent": 0, "closeStatus": None, "stalledMs": 0}
    reader = None
    conn = None
    try:
        if tls:
            # A client that refuses the certificate ends the connection here.
            sock.settimeout(60)
            sock = tls.wrap_socket(sock, server_side=True)
            sock.settimeout(None)
        conn = Connection(sock)
        path = conn.handshake()
        record["path"] = path
        if path is None:
            return
        parts = path.split("?")[0].strip("/").split("/")
        if parts[0] == "notify":
            sock.settimeout(60)
            notify(conn)
            return
        if parts[0] == "claim":
            conn.send(header(0x2, int(parts[1])) + b"c" * int(parts[2]))
            record["sent"] = int(parts[2])
            return
        reader = threading.Thread(target=conn.read_frames, daemon=True)
        reader.start()
        if parts[0] == "accept-twice":
            conn.send(header(0x1, 6) + b"opened")
        if parts[0] == "frame":
            record["sent"] = send_frame(conn, int(parts[1]))
        elif parts[0] == "fragments":
            record["sent"] = send_fragments(conn, int(parts[1]), int(parts[2]))
        elif parts[0] == "masked":
            mask = b"abcd"
            conn.send(header(0x1, 6, mask=mask) + bytes(c ^ mask[i & 3] for i, c in enumerate(b"hidden")))
        elif parts[0] == "flood":
            record["sent"] = flood(conn, float(parts[1]), record)
        if conn.closed.wait(60) and conn.close_status is not None:
            status = struct.pack("!H", conn.close_status) if conn.close_status else b""
            conn.send(header(0x8, len(status)) + status)
            # The server closes the connection first (RFC 6455 7.1.1).
            sock.shutdown(socket.SHUT_WR)
    except OSError:  # a connection error, a time-out, TLS refused
        pass
    finally:
        if reader:
            reader.join(60)
        if conn:
            record["closeStatus"] = conn.close_status
        try:
            sock.close()
        except OSError:
            pass
        emit(record)


def main():
    tls = None
    if sys.argv[1:2] == ["--tls"]:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(sys.argv[2], sys.argv[3])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    while True:
        sock, _ = listener.accept()
        threading.Thread(target=serve, args=(sock, tls), daemon=True).start()


if __name__ == "__main__":
    main()
