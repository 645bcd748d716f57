#!/usr/bin/env python3
"""A scripted HTTP/1.1 server (HTTPS unless --plain) for the HTTP tests and the fake cloud.

Binds the given port (0: any) and prints the port on the first line of its output. Every
connection and every request is appended to the log file as one JSON object a line:

  {"event": "connect", "local": "127.0.0.1"}
  {"event": "request", "local": ..., "method": ..., "path": ..., "rawPath": path without
   the query, "headers": [[n, v], ...], "raw": [header lines as received], "body": text,
   "form": {name: value} of a form body, "time": seconds on a monotonic clock}

With --routes FILE, a request is first matched against the routes of FILE, a JSON object
read again whenever it changes (which starts every route's answers from the first again):

  {"routes": [{"method": "POST", "path": "/bc/token", "prefix": false,
               "form": {"device_code": "abc"},
               "answers": [{"status": 400, "body": "...", "headers": [["N", "V"]],
                            "delay": ms}, ...]}],
   "fallback": {"status": 404, "body": "no route"}}

The first route whose method and path (or path prefix) match, and whose form fields all
have the given values, gives its next answer; the last one repeats. A request no route
takes gets the fallback, or without one the scripting by query below.

What a request gets is scripted by its query (paths other than those below answer 200):

  /answer?status=404&body=text&header=Name:Value&header=...   status, headers, body
          &delay=ms          wait before answering
          &drip=ms           send the body one byte at a time, ms apart
          &stall=1           read the request, never answer
          &location=URL      a Location header (with a 3xx status)
  /loop                      302 to itself, without end

  https_server.py --cert server.pem --key server.key --log log.jsonl [--plain]
                  [--port 443] [--routes routes.json]
"""
import argparse
import http.server
import json
import select
import socket
import ssl
import sys
import threading
import time
import urllib.parse

LOG_LOCK = threading.Lock()


def log(server, record):
    with LOG_LOCK:
        with open(server.log_path, "a", encoding="utf-8") as f:
            f.write(json.dumps(record) + "\n")


class RecordingReader:
    """Wraps the request stream to keep the header lines exactly as received."""

    def __init__(self, stream):
        self.stream = stream
        self.lines = []

    def readline(self, *args):
        line = self.stream.readline(*args)
        self.lines.append(line.decode("latin-1"))
        return line

    def read(self, *args):
        return self.stream.read(*args)

    def __getattr__(self, name):
        return getattr(self.stream, name)


class RecordingHandler(http.server.BaseHTTPRequestHandler):
    """HTTP/1.1 with each request's header lines kept as received; every connection is
    handed to log_connect."""
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        self.rfile = RecordingReader(self.rfile)
        self.log_connect()

    def log_message(self, *args):
        pass

    def handle_one_request(self):
        self.rfile.lines = []
        super().handle_one_request()


class Handler(RecordingHandler):
    def log_connect(self):
        log(self.server, {"event": "connect", "local": self.connection.getsockname()[0]})

    def answer(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        form = {}
        if self.headers.get("Content-Type", "") == "application/x-www-form-urlencoded":
            pairs = urllib.parse.parse_qsl(body.decode("ascii", "replace"),
                                           keep_blank_values=True, errors="replace")
            form = {name: value for name, value in pairs}
        log(self.server, {
            "event": "request",
            "local": self.connection.getsockname()[0],
            "method": self.command,
            "path": self.path,
            "rawPath": url.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "raw": self.rfile.lines[1:],
            "body": body.decode("latin-1"),
            "form": form,
            "time": time.monotonic(),
        })
        scripted = self.server.routes.answer(self.command, url.path, form)
        if scripted is not None:
            time.sleep(int(scripted.get("delay", 0)) / 1000.0)
            headers = [tuple(h) for h in scripted.get("headers", [])]
            self.send(int(scripted.get("status", 200)), headers,
                      scripted.get("body", "").encode("latin-1"))
            return
        first = lambda name, default: query.get(name, [default])[0]
        if url.path == "/loop":
            self.send(302, [("Location", "/loop")], b"")
            return
        if first("stall", "") == "1":
            # Accepted and read; never answered until the client goes away.
            select.select([self.connection], [], [], 60)
            self.close_connection = True
            return
        time.sleep(int(first("delay", "0")) / 1000.0)
        headers = [tuple(h.split(":", 1)) for h in query.get("header", [])]
        if "location" in query:
            headers.append(("Location", query["location"][0]))
        status = int(first("status", "200"))
        self.send(status, headers, first("body", "ok").encode(), int(first("drip", "0")))

    def send(self, status, headers, body, drip=0):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command == "HEAD":
            return
        if drip:
            for i in range(len(body)):
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                time.sleep(drip / 1000.0)
        else:
            self.wfile.write(body)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = answer


class Routes:
    """The scripted answers of --routes, with how often each route has answered."""

    def __init__(self, path):
        self.path = path
        self.text = None
        self.table = {}
        self.counts = {}
        self.lock = threading.Lock()

    def reload(self):
        try:
            with open(self.path, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            return
        if text != self.text:
            self.text, self.table, self.counts = text, json.loads(text), {}

    @staticmethod
    def matches(route, method, path, form):
        if route.get("method", method) != method:
            return False
        wanted = route.get("path", "")
        if not (path.startswith(wanted) if route.get("prefix") else path == wanted):
            return False
        return all(form.get(k) == v for k, v in route.get("form", {}).items())

    def answer(self, method, path, form):
        if self.path is None:
            return None
        with self.lock:
            self.reload()
            for index, route in enumerate(self.table.get("routes", [])):
                if self.matches(route, method, path, form):
                    answers = route.get("answers") or [{}]
                    count = self.counts.get(index, 0)
                    self.counts[index] = count + 1
                    return answers[min(count, len(answers) - 1)]
            return self.table.get("fallback")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def finish_request(self, request, client_address):
        # Headers and body leave in separate writes: without this each answer would wait
        # for the client's delayed acknowledgement.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # The TLS handshake runs in the connection's own thread, never in the accept loop.
        if self.context is not None:
            try:
                request = self.context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError) as error:
                log(self, {"event": "handshake-failed", "error": str(error)})
                return
        super().finish_request(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--log", required=True)
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--routes")
    args = parser.parse_args()
    server = Server(("0.0.0.0", args.port), Handler)
    server.log_path = args.log
    server.routes = Routes(args.routes)
    server.context = None
    if not args.plain:
        server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.context.load_cert_chain(args.cert, args.key)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
