#!/usr/bin/env python3
"""Scripted HTTP server for the tests: answers each path as the fixture's script file says and records the
request lines it receives; over TLS when given a certificate and key.

Usage: http_server.py STATE_DIR [--cert CERT.pem --key KEY.pem]
  STATE_DIR/script.json  {"/path": {"status": 200, "body": "<base64>", "delay_ms": 0,
                                    "behaviour": "reply" | "stall" | "stall_mid_body" | "close"}}
                         read afresh for every request; a path without an entry gets 404.
  STATE_DIR/requests.log one request line per request, appended before the answer is sent.
  STATE_DIR/handshakes.log  over TLS, one line per connection once its handshake has ended: "ok", or
                         "failed: <reason>". A connection whose handshake fails is closed unread.
Prints "PORT <n>" on stdout once it listens on 127.0.0.1 (port chosen by the system); exits when its stdin
reaches end of input, so it never outlives the test process.
"""
import argparse
import base64
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

parser = argparse.ArgumentParser()
parser.add_argument("state_dir")
parser.add_argument("--cert")
parser.add_argument("--key")
ARGS = parser.parse_args()
STATE_DIR = ARGS.state_dir
SCRIPT = os.path.join(STATE_DIR, "script.json")
LOG = os.path.join(STATE_DIR, "requests.log")
HANDSHAKES = os.path.join(STATE_DIR, "handshakes.log")
log_lock = threading.Lock()


def append_line(path, line):
    with log_lock:
        with open(path, "a", encoding="utf-8") as f:
            f.write(line + "\n")
            f.flush()


def load_script():
    try:
        with open(SCRIPT, "r", encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


def stall_forever():
    threading.Event().wait()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, format, *args):  # silence the default stderr log
        pass

    def setup(self):
        # The handshake runs here, in the connection's own thread, so a client that stalls in it holds up no one.
        if isinstance(self.request, ssl.SSLSocket):
            try:
                self.request.do_handshake()
            except (ssl.SSLError, OSError) as e:
                append_line(HANDSHAKES, "failed: %s" % " ".join(str(e).split()))
                raise HandshakeFailed() from e
            append_line(HANDSHAKES, "ok")
        super().setup()

    def do_GET(self):
        append_line(LOG, self.requestline)
        entry = load_script().get(urlsplit(self.path).path)
        if entry is None:
            self.send_error(404)
            return
        body = base64.b64decode(entry.get("body", ""))
        behaviour = entry.get("behaviour", "reply")
        delay = entry.get("delay_ms", 0)
        if delay:
            time.sleep(delay / 1000.0)
        if behaviour == "stall":
            stall_forever()
        if behaviour == "close":
            self.close_connection = True
            return
        self.send_response(entry.get("status", 200))
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if behaviour == "stall_mid_body":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            stall_forever()
        self.wfile.write(body)


class HandshakeFailed(Exception):
    pass


class Server(ThreadingHTTPServer):
    daemon_threads = True
    tls = None  # an ssl.SSLContext when serving HTTPS

    def get_request(self):
        sock, address = super().get_request()
        if self.tls is not None:
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        # Clients that give up on a delayed or stalled answer, or refuse the certificate, are part of the tests,
        # not errors.
        gone = (BrokenPipeError, ConnectionResetError, ssl.SSLError, HandshakeFailed)
        if not isinstance(sys.exc_info()[1], gone):
            super().handle_error(request, client_address)


def exit_with_parent():
    # The fixture holds our stdin open; end of input means the test process is gone, however it ended.
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    threading.Thread(target=exit_with_parent, daemon=True).start()
    server = Server(("127.0.0.1", 0), Handler)
    if ARGS.cert:
        server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls.load_cert_chain(ARGS.cert, ARGS.key)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
