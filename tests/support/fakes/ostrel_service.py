#!/usr/bin/env python3
"""A fake agent-core service for the agent-core client's tests.

It listens on the service socket <home>/var/run/ostrel/ostrel.sock and on 127.0.0.1 (port 0
unless --port says otherwise), prints the TCP port on the first line of its output, and
announces "http://127.0.0.1:<port>" as its location. Every request is appended to the log
file as one JSON object a line, as https_server.py writes them, with where it came in:

  {"event": "connect", "via": "socket" | "tcp"}
  {"event": "request", "via": "socket" | "tcp", "port": 40123, "method": "GET",
   "path": "/api/agent/v1/id", "rawPath": ..., "headers": [[name, value], ...],
   "raw": [header lines as received], "body": text, "form": {name: value}}

--script FILE holds the routes of https_server.py (read again whenever the file changes),
tried before the service's own answers, and the service's settings:

  {"routes": [...], "client_id": "...", "client_secret": "...",  handed out by /idp/clients
   "expires_in": 3600,     of the tokens it issues, written into the answer as given
   "token_prefix": "token-",  of the tokens it issues ("token-1", "token-2-<scope>", ...)
   "id": "...",            the agent id of GET /api/agent/v1/id
   "keys": {"keys": [...]},  the key set of GET /idp/keys (no key by default)
   "check_tokens": true}   requests to the location but /idp/clients and /idp/token need
                           "Authorization: Bearer <a token it issued>", else a 401 with
                           error JSON

An answer of a route may also name an "action":
  "stall"           read the request and never answer
  "close"           close the connection without an answer
  "http09"          the body alone, without a status line (an HTTP/0.9 answer)
  "endless"         200 with a body that never ends
  "revoke_tokens"   forget every token issued so far, then answer
  "remove_socket"   remove the socket file and close the connection
  "restart"         remove the socket and stop listening, then after "restart_after" ms
                    listen on a new port and a new socket (the location follows)

Without a route: GET /api/agent/v1/status gives the location and an upstream that is online
and connected; POST /idp/clients the client credentials; POST /idp/token a token for the
client_credentials grant with those credentials (401 with the code "INVALID_CLIENT"
otherwise) or for the jwt-bearer grant with an issued token as its assertion; GET
/api/agent/v1/id the id; GET /idp/keys the key set; anything else a 404 without a JSON body.

  ostrel_service.py --home DIR --log LOG [--script FILE] [--port N]
"""
import argparse
import http.server
import json
import os
import signal
import socket
import socketserver
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from https_server import (RecordingHandler, Routes, append_record, json_answer,  # noqa: E402
                          send_answer, send_endless)

LOCK = threading.Lock()
STALLED = threading.Event()  # never set: a stalled answer waits until the process ends


class State:
    def __init__(self, args):
        self.log_path = args.log
        self.socket_path = os.path.join(args.home, "var/run/ostrel/ostrel.sock")
        self.routes = Routes(args.script or None)
        self.tokens = set()
        self.issued = 0
        self.tcp = None
        self.unix = None
        self.down = False  # restarting: every new connection is closed at once

    def setting(self, name, default):
        return self.routes.table.get(name, default)

    def location(self):
        return "http://127.0.0.1:%d" % self.tcp.server_address[1]

    def log(self, record):
        append_record(self.log_path, record)

    def issue_token(self, scope):
        with LOCK:
            self.issued += 1
            token = "%s%d%s" % (self.setting("token_prefix", "token-"), self.issued,
                                "-" + scope if scope else "")
            self.tokens.add(token)
        return token


class Handler(RecordingHandler):
    def log_connect(self):
        self.server.state.log({"event": "connect", "via": self.server.via})

    def answer(self):
        state = self.server.state
        _, url, form, record = self.read_request()
        via = self.server.via
        record.update({"via": via, "port": state.tcp.server_address[1]})
        state.log(record)
        scripted = state.routes.answer(self.command, url.path, form)
        if scripted is None:
            scripted = self.service_answer(state, via, form)
        self.send(state, scripted)

    def refused(self, state, via):
        if via != "tcp" or not state.setting("check_tokens", True):
            return False
        if self.path in ("/idp/token", "/idp/clients"):
            return False
        header = self.headers.get("Authorization", "")
        return not (header.startswith("Bearer ") and header[7:] in state.tokens)

    def service_answer(self, state, via, form):
        if self.refused(state, via):
            return error_answer(401, "IDP", "UNAUTHORIZED")
        if self.command == "GET" and self.path == "/api/agent/v1/status":
            return json_answer({"location": state.location(),
                                "upstream": {"online": True, "connected": True}})
        if self.command == "POST" and self.path == "/idp/clients":
            return json_answer({"client_id": state.setting("client_id", "unit-client"),
                                "client_secret": state.setting("client_secret", "unit-secret")})
        if self.command == "POST" and self.path == "/idp/token":
            return self.token_answer(state, form)
        if self.command == "GET" and self.path == "/api/agent/v1/id":
            return json_answer({"id": state.setting("id", "4f1c2e9a-agent")})
        if self.command == "GET" and self.path == "/idp/keys":
            return json_answer(state.setting("keys", {"keys": []}))
        return {"status": 404, "body": "no such page"}

    def token_answer(self, state, form):
        grant = form.get("grant_type", "")
        if grant == "client_credentials":
            if (form.get("client_id") != state.setting("client_id", "unit-client") or
                    form.get("client_secret") != state.setting("client_secret", "unit-secret")):
                return error_answer(401, "IDP", "INVALID_CLIENT")
            token = state.issue_token(form.get("scope", ""))
        elif grant == "urn:ietf:params:oauth:grant-type:jwt-bearer":
            if form.get("assertion") not in state.tokens:
                return error_answer(400, "IDP", "INVALID_GRANT")
            token = state.issue_token(form.get("scope", "global"))
        else:
            return error_answer(400, "IDP", "UNSUPPORTED_GRANT_TYPE")
        expires = json.dumps(state.setting("expires_in", 3600))
        text = '{"access_token":"%s","token_type":"bearer","expires_in":%s}' % (token, expires)
        return {"body": text, "headers": [["Content-Type", "application/json"]]}

    def send(self, state, answer):
        time.sleep(int(answer.get("delay", 0)) / 1000.0)
        action = answer.get("action")
        if action == "stall":
            STALLED.wait()
        if action == "endless":
            send_endless(self)
            return
        if action == "revoke_tokens":
            with LOCK:
                state.tokens.clear()
        if action in ("close", "remove_socket", "restart"):
            if action == "remove_socket":
                remove_socket(state)
            if action == "restart":
                # Down from now on: libcurl's retry of a request whose kept connection
                # closed must not reach the servers that are going away.
                state.down = True
                threading.Thread(target=restart, args=(state, answer), daemon=True).start()
            self.close_connection = True
            return
        if action == "http09":
            self.wfile.write(answer.get("body", "").encode("latin-1"))
            self.close_connection = True
            return
        send_answer(self, answer)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = answer


def error_answer(status, domain, code):
    return json_answer({"domain": domain, "code": code, "debug": {"msg": "fake service"}},
                       status)


class TcpServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    request_queue_size = 128  # many clients connect at once (the benchmark's 32 threads)
    via = "tcp"

    def verify_request(self, request, client_address):
        return not self.state.down

    def finish_request(self, request, client_address):
        # Headers and body leave in separate writes: without this each answer would wait
        # for the client's delayed acknowledgement.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().finish_request(request, client_address)


class UnixServer(socketserver.ThreadingMixIn, socketserver.UnixStreamServer):
    daemon_threads = True
    request_queue_size = 128
    via = "socket"

    def get_request(self):
        request, _ = super().get_request()
        return request, ("local", 0)

    def verify_request(self, request, client_address):
        return not self.state.down


def remove_socket(state):
    try:
        os.unlink(state.socket_path)
    except FileNotFoundError:
        pass


def listen(state, port=0):
    os.makedirs(os.path.dirname(state.socket_path), exist_ok=True)
    remove_socket(state)
    state.tcp = TcpServer(("127.0.0.1", port), Handler)
    state.unix = UnixServer(state.socket_path, Handler)
    state.down = False
    for server in (state.tcp, state.unix):
        server.state = state
        threading.Thread(target=server.serve_forever, daemon=True).start()


def restart(state, answer):
    remove_socket(state)
    for server in (state.tcp, state.unix):
        server.shutdown()
        server.server_close()
    time.sleep(int(answer.get("restart_after", 0)) / 1000.0)
    listen(state)
    state.log({"event": "restarted", "port": state.tcp.server_address[1]})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--home", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--script")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    state = State(args)
    # Blocked in every thread (the servers' threads inherit the mask) and taken here: a
    # stop signal handed to a server thread would otherwise wait for the main thread.
    stops = {signal.SIGTERM, signal.SIGINT}
    signal.pthread_sigmask(signal.SIG_BLOCK, stops)
    listen(state, args.port)
    if args.script:
        state.routes.reload()
    print(state.tcp.server_address[1], flush=True)
    signal.sigwait(stops)
    remove_socket(state)
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
