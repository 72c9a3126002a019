#!/usr/bin/env python3
"""One mail check with Python's poplib, timed from inside, for the link benchmark.

Logs in with USER/PASS, takes STAT, LIST and UIDL, retrieves every message (optionally deleting each after it),
and ends with QUIT. Prints one JSON object: the CLOCK_MONOTONIC seconds at the start, at the PASS answer and at
the QUIT answer (the same clock as the caller's), the message count and the octets retrieved. Exits with 2 on
any failure, after printing it as "error".
"""
import argparse
import json
import poplib
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--dele", action="store_true", help="send DELE for each message after retrieving it")
    parser.add_argument("--timeout", type=float, default=1200.0)
    args = parser.parse_args()

    result = {}
    try:
        result["start"] = time.monotonic()
        pop = poplib.POP3(args.host, args.port, timeout=args.timeout)
        pop.user(args.user)
        pop.pass_(args.password)
        result["pass"] = time.monotonic()
        count, _ = pop.stat()
        pop.list()
        pop.uidl()
        octets = 0
        for n in range(1, count + 1):
            _, _, size = pop.retr(n)
            octets += size
            if args.dele:
                pop.dele(n)
        pop.quit()
        result["quit"] = time.monotonic()
        result["count"] = count
        result["octets"] = octets
    except (poplib.error_proto, OSError) as e:
        result["error"] = str(e)
        json.dump(result, sys.stdout)
        return 2
    json.dump(result, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
