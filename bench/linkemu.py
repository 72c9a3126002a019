#!/usr/bin/env python3
"""A user-space link emulator for the benchmarks: a TCP relay that gives each direction a one-way delay and a rate.

Every chunk read from one side leaves the link's queue no earlier than the previous chunk has finished
(size / rate), and is delivered one-way-delay later, in order. A half-close travels the link like data.
The kernel's own shaping (netem) is not available on every machine, so the link is emulated here.
With --no-pipelining the link follows the POP3 dialogue and takes the PIPELINING line out of the host's CAPA
answer (and nothing else), so that a host without pipelining can be emulated with one that has it.

    linkemu.py --target HOST:PORT --rtt-ms 40 --rate-mbit 50      prints "port N", then relays until killed
    linkemu.py --selftest --rtt-ms 40 --rate-mbit 50              measures the round trip and the rate it gives
"""
import argparse
import asyncio
import collections
import socket
import statistics
import sys
import time

CHUNK = 64 * 1024


class CapaFilter:
    """Follows one POP3 connection: the client's commands in order, and the host's answers to them, and drops the
    PIPELINING line of a CAPA answer. Only a CAPA answer is ever changed; other answers (message bodies among
    them) pass through as they came, held back only while a status line is incomplete. After STLS or AUTH the
    dialogue is no longer followed and everything passes."""

    MULTI_LINE_ALWAYS = {b"CAPA", b"RETR", b"TOP"}
    MULTI_LINE_WITHOUT_ARGUMENT = {b"LIST", b"UIDL"}

    def __init__(self):
        self.commands = collections.deque()  # (verb, multi-line answer?) for each command not yet answered
        self.client_buffer = b""
        self.buffer = b""
        self.mode = "status"  # awaiting a status line, inside a CAPA answer ("capa"), another body ("body"), "raw"
        self.greeted = False
        self.tail = b""  # the last octets of a body already passed, to find its end across reads

    def from_client(self, data):
        if self.mode == "raw":
            return
        self.client_buffer += data
        while (end := self.client_buffer.find(b"\n")) >= 0:
            line = self.client_buffer[:end].rstrip(b"\r")
            self.client_buffer = self.client_buffer[end + 1:]
            words = line.split()
            verb = words[0].upper() if words else b""
            multi = verb in self.MULTI_LINE_ALWAYS or (verb in self.MULTI_LINE_WITHOUT_ARGUMENT and len(words) == 1)
            self.commands.append((verb, multi))

    def from_host(self, data):
        if self.mode == "raw":
            return data
        out = bytearray()
        self.buffer += data
        while self.buffer and self.mode != "raw":
            if self.mode == "body":
                joined = self.tail + self.buffer
                at = joined.find(b"\r\n.\r\n")
                if at < 0:
                    out += self.buffer
                    self.tail = joined[-4:]
                    self.buffer = b""
                    break
                used = at + 5 - len(self.tail)
                out += self.buffer[:used]
                self.buffer = self.buffer[used:]
                self.mode = "status"
                continue
            end = self.buffer.find(b"\r\n")
            if end < 0:
                break
            line = self.buffer[:end + 2]
            self.buffer = self.buffer[end + 2:]
            if self.mode == "capa":
                if line == b".\r\n":
                    self.mode = "status"
                elif line.strip().upper() == b"PIPELINING":
                    continue
                out += line
                continue
            out += line
            if not self.greeted:
                self.greeted = True
                continue
            verb, multi = self.commands.popleft() if self.commands else (b"", False)
            if verb in (b"STLS", b"AUTH"):
                self.mode = "raw"
            elif line.startswith(b"+OK") and multi:
                self.mode = "capa" if verb == b"CAPA" else "body"
                self.tail = b"\r\n"  # the status line's end: an empty body is ".\r\n" alone
        if self.mode == "raw":
            out += self.buffer
            self.buffer = b""
        return bytes(out)


class Direction:
    """One direction of the link: a queue of (deliver_at, bytes) with the rate's serialisation applied."""

    def __init__(self, delay_s, rate_bps):
        self.delay = delay_s
        self.rate = rate_bps  # bytes per second; 0 = unlimited
        self.free_at = 0.0  # when the link has finished sending everything queued so far
        self.queue = asyncio.Queue()
        # Bound what waits in the link (about two bandwidth-delay products), so a fast sender is held back by
        # the receiving side's flow control as on a real path, instead of filling memory.
        self.room = asyncio.Semaphore(max(16, int((2 * delay_s * rate_bps if rate_bps else 4 << 20) // CHUNK) + 16))

    async def pump_in(self, reader, change=None):
        loop = asyncio.get_running_loop()
        try:
            while True:
                await self.room.acquire()
                data = await reader.read(CHUNK)
                if change is not None and data:
                    data = change(data)
                    if not data:
                        self.room.release()
                        continue
                now = loop.time()
                start = max(now, self.free_at)
                self.free_at = start + (len(data) / self.rate if self.rate and data else 0)
                await self.queue.put((self.free_at + self.delay, data))
                if not data:
                    return
        except (ConnectionError, OSError):
            await self.queue.put((loop.time(), b""))

    async def pump_out(self, writer):
        loop = asyncio.get_running_loop()
        try:
            while True:
                at, data = await self.queue.get()
                wait = at - loop.time()
                if wait > 0:
                    await asyncio.sleep(wait)
                self.room.release()
                if not data:
                    if writer.can_write_eof():
                        writer.write_eof()
                    await writer.drain()
                    return
                writer.write(data)
                await writer.drain()
        except (ConnectionError, OSError):
            pass


def no_delay(writer):
    sock = writer.get_extra_info("socket")
    if sock is not None:
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


async def relay(client_reader, client_writer, target, delay_s, rate_bps, no_pipelining=False):
    try:
        server_reader, server_writer = await asyncio.open_connection(*target)
    except OSError:
        client_writer.close()
        return
    no_delay(client_writer)
    no_delay(server_writer)
    up = Direction(delay_s, rate_bps)
    down = Direction(delay_s, rate_bps)
    capa = CapaFilter() if no_pipelining else None

    def commands(data):
        capa.from_client(data)
        return data

    await asyncio.gather(up.pump_in(client_reader, commands if capa else None), up.pump_out(server_writer),
                         down.pump_in(server_reader, capa.from_host if capa else None), down.pump_out(client_writer))
    for w in (client_writer, server_writer):
        w.close()


async def serve(target, rtt_ms, rate_mbit, port=0, announce=True, no_pipelining=False):
    delay = rtt_ms / 2000.0
    rate = rate_mbit * 1e6 / 8 if rate_mbit > 0 else 0
    server = await asyncio.start_server(lambda r, w: relay(r, w, target, delay, rate, no_pipelining), "127.0.0.1",
                                        port)
    if announce:
        print(f"port {server.sockets[0].getsockname()[1]}", flush=True)
    return server


async def selftest(rtt_ms, rate_mbit):
    async def echo(reader, writer):
        no_delay(writer)
        while data := await reader.read(CHUNK):
            writer.write(data)
            await writer.drain()
        writer.close()

    async def sink(reader, writer):
        total = 0
        while data := await reader.read(CHUNK):
            total += len(data)
        writer.write(str(total).encode() + b"\n")
        await writer.drain()
        writer.close()

    echo_server = await asyncio.start_server(echo, "127.0.0.1", 0)
    sink_server = await asyncio.start_server(sink, "127.0.0.1", 0)
    echo_link = await serve(("127.0.0.1", echo_server.sockets[0].getsockname()[1]), rtt_ms, rate_mbit, announce=False)
    sink_link = await serve(("127.0.0.1", sink_server.sockets[0].getsockname()[1]), rtt_ms, rate_mbit, announce=False)

    reader, writer = await asyncio.open_connection("127.0.0.1", echo_link.sockets[0].getsockname()[1])
    no_delay(writer)
    rtts = []
    for _ in range(10):
        t = time.monotonic()
        writer.write(b"ping\n")
        await writer.drain()
        await reader.readline()
        rtts.append((time.monotonic() - t) * 1000)
    writer.close()

    size = int(max(1, rate_mbit) * 1e6 / 8 * 3)  # about three seconds at the asked rate
    reader, writer = await asyncio.open_connection("127.0.0.1", sink_link.sockets[0].getsockname()[1])
    t = time.monotonic()
    block = b"x" * CHUNK
    sent = 0
    while sent < size:
        writer.write(block)
        sent += len(block)
        await writer.drain()
    writer.write_eof()
    received = int(await reader.readline())
    elapsed = time.monotonic() - t - rtt_ms / 1000.0  # the answer's trip and the first byte's delay
    writer.close()
    rate = received * 8 / elapsed / 1e6
    rtt = statistics.median(rtts)
    print(f"asked: rtt {rtt_ms:.1f} ms, rate {rate_mbit:.1f} Mbit/s")
    print(f"measured: rtt {rtt:.1f} ms (median of 10), rate {rate:.1f} Mbit/s ({received} bytes)")
    ok = received == sent and abs(rtt - rtt_ms) <= max(3.0, 0.1 * rtt_ms) and abs(rate - rate_mbit) <= 0.1 * rate_mbit
    print("selftest", "passed" if ok else "FAILED")
    return ok


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--target", help="HOST:PORT to relay to")
    p.add_argument("--port", type=int, default=0, help="port to listen on (0: any free port)")
    p.add_argument("--rtt-ms", type=float, default=40.0)
    p.add_argument("--rate-mbit", type=float, default=50.0, help="rate of each direction; 0 = unlimited")
    p.add_argument("--no-pipelining", action="store_true", help="take PIPELINING out of the host's CAPA answer")
    p.add_argument("--selftest", action="store_true")
    a = p.parse_args()
    if a.selftest:
        sys.exit(0 if asyncio.run(selftest(a.rtt_ms, a.rate_mbit)) else 1)
    if not a.target:
        p.error("--target is needed")
    host, _, port = a.target.rpartition(":")

    async def run():
        server = await serve((host, int(port)), a.rtt_ms, a.rate_mbit, a.port, no_pipelining=a.no_pipelining)
        async with server:
            await server.serve_forever()

    try:
        asyncio.run(run())
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
