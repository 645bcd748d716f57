#!/usr/bin/env python3
"""A CONNECT proxy for the transport tests: 407 with "Proxy-Authenticate: Basic" until a
request brings the right Basic credentials, then 200 and a tunnel to the target.

Binds port 0 on the given address and prints the port on the first line. Every CONNECT
is appended to the log file as one JSON line {"target": "h:p", "auth": "none" | "wrong" |
"right"}; credentials themselves are never written.

  connect_proxy.py --bind 127.0.0.1 --user u --password p --log proxy.jsonl
"""
import argparse
import base64
import json
import select
import socket
import socketserver
import sys
import threading

LOG_LOCK = threading.Lock()


class Handler(socketserver.BaseRequestHandler):
    def read_head(self):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.request.recv(4096)
            if not chunk:
                return None
            data += chunk
        return data.split(b"\r\n\r\n", 1)[0].decode("latin-1")

    def handle(self):
        expected = "Basic " + base64.b64encode(
            (self.server.user + ":" + self.server.password).encode()).decode()
        while True:
            head = self.read_head()
            if head is None:
                return
            lines = head.split("\r\n")
            target = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else ""
            auth = None
            for line in lines[1:]:
                name, _, value = line.partition(":")
                if name.strip().lower() == "proxy-authorization":
                    auth = value.strip()
            verdict = "none" if auth is None else ("right" if auth == expected else "wrong")
            with LOG_LOCK:
                with open(self.server.log_path, "a", encoding="utf-8") as f:
                    f.write(json.dumps({"target": target, "auth": verdict}) + "\n")
            if verdict != "right":
                self.request.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                     b"Proxy-Authenticate: Basic realm=\"fake\"\r\n"
                                     b"Content-Length: 0\r\n\r\n")
                continue
            host, _, port = target.rpartition(":")
            upstream = socket.create_connection((host, int(port)))
            for sock in (self.request, upstream):
                sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            self.tunnel(upstream)
            return

    def tunnel(self, upstream):
        peers = {self.request: upstream, upstream: self.request}
        try:
            while True:
                ready, _, _ = select.select(list(peers), [], [], 60)
                if not ready:
                    return
                for sock in ready:
                    data = sock.recv(65536)
                    if not data:
                        return
                    peers[sock].sendall(data)
        finally:
            upstream.close()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    server = Server((args.bind, 0), Handler)
    server.user, server.password, server.log_path = args.user, args.password, args.log
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
