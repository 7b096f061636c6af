"""An FTP server for the transfer tests (pyftpdlib).

  ftp_server.py FOLDER USER PASSWORD [--rate BYTES_PER_SECOND]

Serves FOLDER, readable and writable, to USER with PASSWORD; --rate slows the files it sends.
Listens on 127.0.0.1 on a port the system chooses and prints "port N" first.
"""
import argparse
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("user")
    parser.add_argument("password")
    parser.add_argument("--rate", type=int, default=0)
    args = parser.parse_args()

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.folder, perm="elradfmwMT")

    class Handler(FTPHandler):
        pass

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
