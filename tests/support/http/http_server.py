#!/usr/bin/env python3
"""Scripted HTTP server for the tests: answers each path as the fixture's script file says and records the
request lines it receives.

Usage: http_server.py STATE_DIR
  STATE_DIR/script.json  {"/path": {"status": 200, "body": "<base64>", "delay_ms": 0,
                                    "behaviour": "reply" | "stall" | "stall_mid_body" | "close"}}
                         read afresh for every request; a path without an entry gets 404.
  STATE_DIR/requests.log one request line per request, appended before the answer is sent.
Prints "PORT <n>" on stdout once it listens on 127.0.0.1 (port chosen by the system); exits when its stdin
reaches end of input, so it never outlives the test process.
"""
import base64
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

STATE_DIR = sys.argv[1]
SCRIPT = os.path.join(STATE_DIR, "script.json")
LOG = os.path.join(STATE_DIR, "requests.log")
log_lock = threading.Lock()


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

    def do_GET(self):
        with log_lock:
            with open(LOG, "a", encoding="utf-8") as f:
                f.write(self.requestline + "\n")
                f.flush()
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


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that give up on a delayed or stalled answer are part of the tests, not errors.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


def exit_with_parent():
    # The fixture holds our stdin open; end of input means the test process is gone, however it ended.
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    threading.Thread(target=exit_with_parent, daemon=True).start()
    server = Server(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
