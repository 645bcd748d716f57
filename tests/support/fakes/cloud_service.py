#!/usr/bin/env python3
"""A fake of the cloud's identity provider and agent manager for the direct client's tests.

It listens on 127.0.0.1 (port 0 unless --port says otherwise), plain HTTP, and prints the
port on the first line of its output; its own address is "http://127.0.0.1:<port>". Every
request is appended to the log file as one JSON object a line, as https_server.py writes
them:

  {"event": "request", "method": "GET", "path": "/api/1/accounts?login=a%40b",
   "rawPath": ..., "headers": [[name, value], ...], "raw": [header lines as received],
   "body": text, "form": {name: value}}

--script FILE holds the routes of https_server.py (read again whenever the file changes),
tried before the cloud's own answers, and the cloud's settings:

  {"routes": [...],
   "user": "admin", "password": "...",   what the password grant accepts
   "token": "...",                       a registration token the agent manager accepts
   "server_url": "...",                  the account answer's (default: its own address)
   "idp_address": "...",                 the registration answer's (default: its own)
   "client_id": "...", "client_secret": "...", "registration_id": "...",
   "tenant_id": "...", "idp_name": "...",
   "zmq_gateway": {...} or null,         the registration answer's (null: left out)
   "expires_in": 3600}                   of the tokens it issues, written as given

Without a route: GET /api/1/accounts gives the server_url; POST /api/2/idp/token and POST
/idp/token a token for the password grant with the user and password, or for the
client_credentials grant with the client it registered (401 otherwise); POST
/api/agent_manager/v2/agent_registrations, with "Authorization: bearer <a password-grant
token or the registration token>", the registration answer; PUT on
/api/agent_manager/v2/agent_registrations/<registration_id> with a client-credentials token
200 "{}"; DELETE /api/agent_manager/v2/agents/<id> with a password-grant token or the
registration token 200 "{}"; HEAD /.ping and /idp/authorize 200; anything else a 404.
A route's answer may name the action "endless": 200 with a body that never ends.

  cloud_service.py --log LOG [--script FILE] [--port N]
"""
import argparse
import http.server
import json
import os
import socket
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from https_server import (RecordingHandler, Routes, append_record, json_answer,  # noqa: E402
                          send_answer, send_endless)

LOCK = threading.Lock()
REGISTRATIONS = "/api/agent_manager/v2/agent_registrations"
AGENTS = "/api/agent_manager/v2/agents/"


class State:
    def __init__(self, args):
        self.log_path = args.log
        self.routes = Routes(args.script or None)
        self.user_tokens = set()
        self.client_tokens = set()
        self.issued = 0
        self.address = None

    def setting(self, name, default):
        return self.routes.table.get(name, default)

    def log(self, record):
        append_record(self.log_path, record)

    def issue(self, kind, into):
        with LOCK:
            self.issued += 1
            token = "%s-token-%d" % (kind, self.issued)
            into.add(token)
        return token


class Handler(RecordingHandler):
    def log_connect(self):
        pass

    def answer(self):
        state = self.server.state
        _, url, form, record = self.read_request()
        state.log(record)
        scripted = state.routes.answer(self.command, url.path, form)
        if scripted is None:
            scripted = self.cloud_answer(state, url.path, form)
        self.send(scripted)

    def bearer(self):
        header = self.headers.get("Authorization", "")
        scheme, _, token = header.partition(" ")
        return token if scheme.lower() == "bearer" else None

    def may_register(self, state):
        token = self.bearer()
        return token is not None and (token in state.user_tokens or
                                      token == state.setting("token", None))

    def cloud_answer(self, state, path, form):
        method = self.command
        if method == "GET" and path == "/api/1/accounts":
            return json_answer({"server_url": state.setting("server_url", state.address)})
        if method == "POST" and path in ("/api/2/idp/token", "/idp/token"):
            return self.token_answer(state, form)
        if method == "POST" and path == REGISTRATIONS:
            if not self.may_register(state):
                return json_answer({"error": "unauthorized"}, 401)
            return json_answer(registration_answer(state))
        registration = REGISTRATIONS + "/" + state.setting("registration_id", "reg-1")
        if method == "PUT" and urllib.parse.unquote(path) == registration:
            if self.bearer() not in state.client_tokens:
                return json_answer({"error": "unauthorized"}, 401)
            return json_answer({})
        if method == "DELETE" and path.startswith(AGENTS):
            if not self.may_register(state):
                return json_answer({"error": "unauthorized"}, 401)
            return json_answer({})
        if method == "HEAD" and path in ("/.ping", "/idp/authorize"):
            return {"status": 200}
        return {"status": 404, "body": "no such page"}

    def token_answer(self, state, form):
        grant = form.get("grant_type", "")
        if grant == "password":
            if (form.get("username") != state.setting("user", "admin") or
                    form.get("password") != state.setting("password", "")):
                return json_answer({"error": "invalid_grant"}, 401)
            token = state.issue("user", state.user_tokens)
        elif grant == "client_credentials":
            if (form.get("client_id") != state.setting("client_id", "agent-client") or
                    form.get("client_secret") != state.setting("client_secret", "agent-secret")):
                return json_answer({"error": "invalid_client"}, 401)
            token = state.issue("client", state.client_tokens)
        else:
            return json_answer({"error": "unsupported_grant_type"}, 400)
        expires = json.dumps(state.setting("expires_in", 3600))
        text = '{"access_token":"%s","token_type":"bearer","expires_in":%s}' % (token, expires)
        return {"body": text, "headers": [["Content-Type", "application/json"]]}

    def send(self, answer):
        if answer.get("action") == "endless":
            send_endless(self)
            return
        send_answer(self, answer)

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = answer


def registration_answer(state):
    answer = {
        "oauth": {"client_id": state.setting("client_id", "agent-client"),
                  "client_secret": state.setting("client_secret", "agent-secret")},
        "tenant": {"id": state.setting("tenant_id", "tenant-7")},
        "registration_id": state.setting("registration_id", "reg-1"),
        "idp": {"address": state.setting("idp_address", state.address),
                "name": state.setting("idp_name", "cloud-idp")},
    }
    gateway = state.setting("zmq_gateway", {"addresses": ["tcp://gw:7000"],
                                            "public_key": "gw-public-key"})
    if gateway is not None:
        answer["zmq_gateway"] = gateway
    return answer


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def finish_request(self, request, client_address):
        # Headers and body leave in separate writes: without this each answer would wait
        # for the client's delayed acknowledgement.
        request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().finish_request(request, client_address)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--script")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    state = State(args)
    server = Server(("127.0.0.1", args.port), Handler)
    server.state = state
    state.address = "http://127.0.0.1:%d" % server.server_address[1]
    if args.script:
        state.routes.reload()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
