#!/usr/bin/env python3
"""A mail check with Python's poplib, as a mail program does it, for tests and benchmarks.

Logs in with USER/PASS, takes STAT, LIST and UIDL, retrieves messages into a folder (one file per message,
named by its number, with the CRLF line ends of the wire and the dot-stuffing undone), optionally deletes them
(after all retrievals, or each right after its own), and ends with QUIT. Prints one JSON object describing every
reply; on a "-ERR" it prints the reply as "error" and exits with 2. With --timed the object also holds "clock":
the CLOCK_MONOTONIC seconds (the same clock as the caller's) at the start, at the PASS answer and at the QUIT
answer.
"""
import argparse
import json
import os
import poplib
import ssl
import sys
import time


def text(reply):
    return reply.decode("latin-1")


def numbers(which, count):
    if which == "all":
        return list(range(1, count + 1))
    if which == "none" or which == "":
        return []
    return [int(n) for n in which.split(",")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--out", help="folder for the retrieved messages")
    parser.add_argument("--retr", default="all", help="'all', 'none' or message numbers such as 1,3")
    parser.add_argument("--dele", default="none",
                        help="'all', 'none', message numbers, or 'each' for each message right after its RETR")
    parser.add_argument("--no-quit", action="store_true", help="close the connection without QUIT")
    parser.add_argument("--timeout", type=float, default=60.0)
    parser.add_argument("--timed", action="store_true", help="add the clock at the start, PASS and QUIT")
    parser.add_argument("--tls", choices=["none", "tls", "starttls"], default="none",
                        help="TLS from the first byte, or STLS after the greeting")
    parser.add_argument("--cafile", help="PEM file of the CA the server's certificate must lead to")
    args = parser.parse_args()

    result = {}
    clock = {}
    if args.timed:
        result["clock"] = clock
    each = args.dele == "each"
    try:
        clock["start"] = time.monotonic()
        context = ssl.create_default_context(cafile=args.cafile) if args.tls != "none" else None
        if args.tls == "tls":
            pop = poplib.POP3_SSL(args.host, args.port, timeout=args.timeout, context=context)
        else:
            pop = poplib.POP3(args.host, args.port, timeout=args.timeout)
        result["welcome"] = text(pop.getwelcome())
        if args.tls == "starttls":
            result["stls"] = text(pop.stls(context=context))
        result["user"] = text(pop.user(args.user))
        result["pass"] = text(pop.pass_(args.password))
        clock["pass"] = time.monotonic()
        count, size = pop.stat()
        result["stat"] = [count, size]
        listing = pop.list()
        result["list"] = [text(line) for line in listing[1]]
        uidl = pop.uidl()
        result["uidl"] = [text(line) for line in uidl[1]]
        retrieved = {}
        deleted = {}
        for n in numbers(args.retr, count):
            reply, lines, _ = pop.retr(n)
            content = b"\r\n".join(lines) + b"\r\n" if lines else b""
            entry = {"reply": text(reply), "octets": len(content)}
            if args.out:
                path = os.path.join(args.out, "%05d.eml" % n)
                with open(path, "wb") as f:
                    f.write(content)
                entry["file"] = path
            retrieved[str(n)] = entry
            if each:
                deleted[str(n)] = text(pop.dele(n))
        result["retr"] = retrieved
        if not each:
            deleted = {str(n): text(pop.dele(n)) for n in numbers(args.dele, count)}
        result["dele"] = deleted
        if args.no_quit:
            pop.close()
        else:
            result["quit"] = text(pop.quit())
            clock["quit"] = time.monotonic()
    except poplib.error_proto as e:
        result["error"] = text(e.args[0]) if e.args and isinstance(e.args[0], bytes) else str(e)
        json.dump(result, sys.stdout)
        return 2
    except OSError as e:
        result["error"] = "connection: " + str(e)
        json.dump(result, sys.stdout)
        return 3
    json.dump(result, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
