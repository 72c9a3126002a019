#!/usr/bin/env python3
"""A mail check as a mail program makes it when it leaves mail on the server: USER, PASS, UIDL, RETR of each
message whose unique-id it has not seen before, QUIT; nothing is deleted. The unique-ids it has seen are kept in
a file (one a line) between checks.

Prints one JSON object: "retrieved" (how many messages), "octets" (of their contents) and "clock", the
CLOCK_MONOTONIC seconds (the caller's clock) at the start, at the PASS answer and at the QUIT answer. On an
error it prints {"error": ...} and exits with 2.
"""
import argparse
import json
import os
import poplib
import sys
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--seen", required=True, help="file of the unique-ids seen so far")
    parser.add_argument("--timeout", type=float, default=1200.0)
    args = parser.parse_args()

    seen = set()
    if os.path.exists(args.seen):
        with open(args.seen, "rb") as f:
            seen = {line.strip() for line in f if line.strip()}
    clock = {}
    retrieved = 0
    octets = 0
    try:
        clock["start"] = time.monotonic()
        pop = poplib.POP3(args.host, args.port, timeout=args.timeout)
        pop.user(args.user)
        pop.pass_(args.password)
        clock["pass"] = time.monotonic()
        listed = []
        for line in pop.uidl()[1]:
            number, uid = line.split(None, 1)
            listed.append((int(number), uid.strip()))
        for number, uid in listed:
            if uid in seen:
                continue
            _, lines, _ = pop.retr(number)
            octets += sum(len(l) + 2 for l in lines)
            retrieved += 1
            seen.add(uid)
        pop.quit()
        clock["quit"] = time.monotonic()
    except (poplib.error_proto, OSError) as e:
        json.dump({"error": str(e)}, sys.stdout)
        return 2
    with open(args.seen, "wb") as f:
        f.writelines(uid + b"\n" for uid in sorted(seen))
    json.dump({"retrieved": retrieved, "octets": octets, "clock": clock}, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
