#!/usr/bin/python3
"""Pages that try to take a web view to another address, for the tests of
the SDK pages' address rule and of loads WebKit refuses. Python's standard
library only.

    scheme_pages.py

Listens on 127.0.0.1, port 0; prints the port, then one JSON line per
request: {"method", "path"}. Routes (TO is the address tried, percent-encoded
in the query):

    /start/newwindow?to=TO  a link to TO with target="_blank" over the page's
                            top left 400 x 300 points (a tap opens it)
    /start/link?to=TO       the same link without a target
    /start/script?to=TO     the page's script sets location.href to TO
    /start/meta?to=TO       a meta refresh to TO
    /start/ended?to=TO      the page's script goes to TO 0.2 s after the page
                            finished loading: location.href = TO, or with
                            "&replace=1" location.replace(TO)
    /frames/busy?depth=D&count=N
                            N frames (default 1) whose src the page around
                            them changes every 15 ms once loaded, that page
                            nested D - 1 frames deep (default 1: the page
                            itself); with "&to=TO" that page also holds
                            /frames/navigator?to=TO
    /frames/navigator?to=TO a frame that sets its parent's address
                            (parent.location.href) to TO 0.3 s after loading
    /ok                     a small page titled "ok"
    /slow?ms=N              a small page titled "slow", answered after N ms
                            (default 3000)
    /redirect?to=TO         302 with Location: TO
    /images/...             an empty 200 (a page shows it ran by asking)
    /download               bytes sent as an attachment (no page to show)

Every start page is titled "start".
"""

import http.server
import json
import socketserver
import sys
import threading
import time
import urllib.parse
from html import escape

print_lock = threading.Lock()

LINK = ('<a id="go" href="%s"%s style="display:block;position:absolute;left:0;top:0;'
        'width:400px;height:300px">go</a>')


def start_page(path, to, query):
    head, body = "", ""
    if path == "newwindow":
        body = LINK % (escape(to), ' target="_blank"')
    elif path == "link":
        body = LINK % (escape(to), "")
    elif path == "script":
        body = "<script>setTimeout(function () { location.href = %s; }, 0);</script>" % json.dumps(to)
    elif path == "ended":
        go = "location.replace(%s)" if "replace" in query else "location.href = %s"
        body = ("<script>addEventListener('load', function () { setTimeout(function () { %s; }, 200); });"
                "</script>" % (go % json.dumps(to)))
    elif path == "meta":
        head = '<meta http-equiv="refresh" content="0;url=%s">' % escape(to)
    else:
        return None
    return ("<!DOCTYPE html><html><head><title>start</title>%s</head>"
            "<body style=\"margin:0\">%s</body></html>" % (head, body)).encode("utf-8")


def titled_page(title, body):
    return ("<!DOCTYPE html><html><head><title>%s</title></head><body>%s</body></html>"
            % (title, body)).encode("utf-8")


def frames_page(query):
    depth = int(query.get("depth", ["1"])[0])
    to = query.get("to", [None])[0]
    if depth > 1:
        inner = "/frames/busy?depth=%d&count=%s" % (depth - 1, query.get("count", ["1"])[0])
        if to is not None:
            inner += "&to=" + urllib.parse.quote(to, safe="")
        return titled_page("frames", '<iframe src="%s"></iframe>' % escape(inner))
    count = int(query.get("count", ["1"])[0])
    body = "".join('<iframe class="busy" src="/ok?i0"></iframe>' for _ in range(count))
    body += ('<script>addEventListener("load", function () { var i = 0; setInterval(function () {'
             ' for (var frame of document.querySelectorAll(".busy")) frame.src = "/ok?i" + (++i); }, 15); });'
             '</script>')
    if to is not None:
        body += '<iframe src="%s"></iframe>' % escape("/frames/navigator?to=" + urllib.parse.quote(to, safe=""))
    return titled_page("frames", body)


def navigator_page(to):
    return titled_page("navigator", "<script>addEventListener('load', function () { setTimeout(function () {"
                " parent.location.href = %s; }, 300); });</script>" % json.dumps(to))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body=b"", kind="text/html; charset=utf-8", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass  # a frame the page let go of

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        with print_lock:
            print(json.dumps({"method": "GET", "path": url.path}), flush=True)
        query = urllib.parse.parse_qs(url.query)
        to = query.get("to", [""])[0]
        if url.path.startswith("/start/"):
            page = start_page(url.path[len("/start/"):], to, query)
            if page is not None:
                return self.send(200, page)
        elif url.path == "/frames/busy":
            return self.send(200, frames_page(query))
        elif url.path == "/frames/navigator":
            return self.send(200, navigator_page(to))
        elif url.path == "/ok":
            return self.send(200, titled_page("ok", "ok"))
        elif url.path == "/slow":
            time.sleep(int(query.get("ms", ["3000"])[0]) / 1000.0)
            return self.send(200, titled_page("slow", "slow"))
        elif url.path == "/redirect":
            return self.send(302, extra=[("Location", to)])
        elif url.path == "/download":
            return self.send(200, b"\0" * 64, "application/octet-stream",
                             [("Content-Disposition", 'attachment; filename="x.bin"')])
        elif url.path.startswith("/images/"):
            return self.send(200, kind="image/png")
        self.send(404)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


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
