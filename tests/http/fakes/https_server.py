#!/usr/bin/env python3
"""A scripted HTTP/1.1 server (HTTPS unless --plain) for the transport tests.

Binds port 0 and prints the port on the first line of its output. Every connection and
every request is appended to the log file as one JSON object a line:

  {"event": "connect", "local": "127.0.0.1"}
  {"event": "request", "local": ..., "method": ..., "path": ..., "headers": [[n, v], ...],
   "raw": [header lines as received], "body": text}

What a request gets is scripted by its query (paths other than those below answer 200):

  /answer?status=404&body=text&header=Name:Value&header=...   status, headers, body
          &delay=ms          wait before answering
          &drip=ms           send the body one byte at a time, ms apart
          &stall=1           read the request, never answer
          &location=URL      a Location header (with a 3xx status)
  /loop                      302 to itself, without end

  https_server.py --cert server.pem --key server.key --log log.jsonl [--plain]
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


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        self.rfile = RecordingReader(self.rfile)
        log(self.server, {"event": "connect", "local": self.connection.getsockname()[0]})

    def log_message(self, *args):
        pass

    def handle_one_request(self):
        self.rfile.lines = []
        super().handle_one_request()

    def answer(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        log(self.server, {
            "event": "request",
            "local": self.connection.getsockname()[0],
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "raw": self.rfile.lines[1:],
            "body": body.decode("latin-1"),
        })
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
    args = parser.parse_args()
    server = Server(("0.0.0.0", 0), Handler)
    server.log_path = args.log
    server.context = None
    if not args.plain:
        server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.context.load_cert_chain(args.cert, args.key)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
