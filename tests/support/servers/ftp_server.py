"""An FTP server for the transfer tests (pyftpdlib).

  ftp_server.py FOLDER USER PASSWORD [--rate BYTES_PER_SECOND] [--log FILE]
                [--slow-login SECONDS] [--hold-end SECONDS]

Serves FOLDER, readable and writable, to USER with PASSWORD; --rate slows the files it sends;
--slow-login answers each login that many seconds late (other clients are served meanwhile);
--hold-end answers the end of each file's transfer ("226") that many seconds late, once the
file is whole (and logged);
--log appends one JSON line to FILE for every file received, as it arrived: its path under
FOLDER ("path") and its bytes as Latin-1 ("data").
Listens on 127.0.0.1 on a port the system chooses and prints "port N" first.
"""
import argparse
import json
import logging
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("user")
    parser.add_argument("password")
    parser.add_argument("--rate", type=int, default=0)
    parser.add_argument("--log")
    parser.add_argument("--slow-login", type=float, default=0)
    parser.add_argument("--hold-end", type=float, default=0)
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.folder, perm="elradfmwMT")

    class Handler(FTPHandler):
        def on_file_received(self, file):
            if not args.log:
                return
            with open(file, "rb") as f:
                data = f.read()
            entry = {"path": os.path.relpath(file, args.folder), "data": data.decode("latin-1")}
            with open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")

        def ftp_PASS(self, line):
            if not args.slow_login:
                return super().ftp_PASS(line)

            def answer():
                if self.connected:
                    FTPHandler.ftp_PASS(self, line)

            self.ioloop.call_later(args.slow_login, answer, _errback=self.handle_error)

        def respond(self, resp, logfun=logging.debug):
            if not args.hold_end or not resp.startswith("226 "):
                return super().respond(resp, logfun)

            def answer():
                if self.connected:
                    FTPHandler.respond(self, resp, logfun)

            self.ioloop.call_later(args.hold_end, answer, _errback=self.handle_error)

    Handler.authorizer = authorizer
    Handler.auth_failed_timeout = 0.1  # a refused login answers at once
    if args.rate > 0:
        Handler.use_sendfile = False  # sendfile() would bypass the throttle
        class Slow(ThrottledDTPHandler):
            write_limit = args.rate
        Handler.dtp_handler = Slow

    server = FTPServer(("127.0.0.1", 0), Handler)
    print(f"port {server.address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
