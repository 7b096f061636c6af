"""The asyncio peer of the signal servers' fan-out (see fanoutserver.c, which it mirrors):
listens on PORT (0: a free one, printed as "port N"), greets each client with "Connessione OK",
and for each signal file "tsN.txt" written into FOLDER (told by inotify, through ctypes) sends
"NN CODE H.MM.SS" to every client in the order they came.

usage: python3 fanout_asyncio.py PORT FOLDER
"""
import asyncio
import ctypes
import os
import re
import struct
import sys
import time

IN_CLOSE_WRITE = 0x00000008
IN_MOVED_TO = 0x00000080
IN_NONBLOCK = 0o4000
IN_CLOEXEC = 0o2000000
SIGNAL_FILE = re.compile(r"^ts(\d+)\.txt$")


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    watch = libc.inotify_init1(IN_NONBLOCK | IN_CLOEXEC)
    if watch < 0 or libc.inotify_add_watch(watch, folder.encode(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0:
        sys.exit("inotify: " + os.strerror(ctypes.get_errno()))
    writers = {}

    async def client(reader, writer):
        writers[id(writer)] = writer
        writer.write(b"Connessione OK")
        try:
            while await reader.read(4096):
                pass
        except ConnectionError:
            pass
        writers.pop(id(writer), None)
        writer.close()

    def signal_file(name):
        m = SIGNAL_FILE.match(name)
        if not m or not 1 <= int(m.group(1)) <= 50:
            return
        path = os.path.join(folder, name)
        try:
            with open(path, "rb") as f:
                code = f.read(2)
        except OSError:
            return
        if len(code) < 2:
            return
        os.unlink(path)
        t = time.localtime()
        message = b"%02d %s %d.%02d.%02d" % (int(m.group(1)), code, t.tm_hour, t.tm_min, t.tm_sec)
        for writer in list(writers.values()):
            writer.write(message)

    def told():
        try:
            data = os.read(watch, 8192)
        except BlockingIOError:
            return
        at = 0
        while at < len(data):
            _, _, _, length = struct.unpack_from("iIII", data, at)
            name = data[at + 16:at + 16 + length].rstrip(b"\0").decode()
            at += 16 + length
            if name:
                signal_file(name)

    async def serve():
        # One socket: with no host, IPv4 and IPv6 would each get a free port of their own.
        server = await asyncio.start_server(client, host="0.0.0.0", port=port, backlog=1024)
        asyncio.get_running_loop().add_reader(watch, told)
        print("port %d" % server.sockets[0].getsockname()[1], flush=True)
        async with server:
            await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
