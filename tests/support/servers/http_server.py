"""HTTP servers for the transfer tests and benchmarks.

  http_server.py               the answers a file server cannot give (below)
  http_server.py --files DIR   serves DIR as `python3 -m http.server` does, with connections
                               kept open; a file F beside which lies "F.delay", holding a
                               number of seconds, is answered that much later
  http_server.py --silent      accepts connections and never sends a byte

Both HTTP modes speak HTTP/1.1 with Nagle's algorithm off: http.server writes an answer's
headers and body separately, and on a kept connection Nagle's algorithm would hold the body
back until the client's delayed acknowledgement (about 40 ms), which a server that sends each
answer whole does not do.

The answers:
  /status/N   answers with status N
  /hang       never answers (the client's time limit ends the request)
  /cut        promises 100000 bytes, sends 1000 and closes the connection
  /query      the decoded query, one "name=value" line per parameter (UTF-8)
  /headers    the request's headers
  /peer       the client's port, which stays the same while a connection is kept open
  /large/N    N bytes of "x", their length said ahead
  /endless?record=FILE
              up to 400 MB of "x" with no length said ahead (the connection's end ends it);
              when it stops, FILE gets the number of bytes it managed to send

Listens on 127.0.0.1 on a port the system chooses and prints "port N" first.
"""
import functools
import os
import socket
import sys
import time
from http.server import BaseHTTPRequestHandler, SimpleHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit


class Cases(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def answer(self, code, body):
        self.send_response(code)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = urlsplit(self.path)
        if parts.path.startswith("/status/"):
            code = int(parts.path.rsplit("/", 1)[1])
            self.answer(code, b"status %d\n" % code)
        elif parts.path == "/hang":
            time.sleep(120)
            self.close_connection = True
        elif parts.path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"x" * 1000)
            self.wfile.flush()
            self.close_connection = True
        elif parts.path == "/query":
            pairs = parse_qsl(parts.query, keep_blank_values=True)
            self.answer(200, "".join(f"{k}={v}\n" for k, v in pairs).encode("utf-8"))
        elif parts.path == "/headers":
            self.answer(200, str(self.headers).encode("utf-8"))
        elif parts.path == "/peer":
            self.answer(200, str(self.client_address[1]).encode("ascii"))
        elif parts.path.startswith("/large/"):
            size = int(parts.path.rsplit("/", 1)[1])
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"x" * 65536
            try:
                while size > 0:
                    self.wfile.write(chunk[:size])
                    size -= len(chunk)
            except OSError:
                pass
            self.close_connection = True
        elif parts.path == "/endless":
            record = dict(parse_qsl(parts.query))["record"]
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            chunk = b"x" * 65536
            sent = 0
            try:
                while sent < 400 * 1024 * 1024:
                    self.wfile.write(chunk)
                    self.wfile.flush()
                    sent += len(chunk)
            except OSError:
                pass
            with open(record, "w") as f:
                f.write(str(sent))
            self.close_connection = True
        else:
            self.answer(404, b"not found\n")


class Files(SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def do_GET(self):
        delay = self.translate_path(self.path) + ".delay"
        if os.path.isfile(delay):
            with open(delay) as f:
                time.sleep(float(f.read()))
        try:
            super().do_GET()
        except (BrokenPipeError, ConnectionResetError):
            # The client gave up waiting.
            self.close_connection = True

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


def silent():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen()
    print(f"port {listener.getsockname()[1]}", flush=True)
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)


def main():
    if "--silent" in sys.argv:
        silent()
        return
    handler = Cases
    if "--files" in sys.argv:
        handler = functools.partial(Files, directory=sys.argv[sys.argv.index("--files") + 1])
    ThreadingHTTPServer.daemon_threads = True
    # A client that fetches its files together opens a connection for each at once: a listen
    # queue of five, socketserver's own, would leave the rest waiting a second for a retry.
    ThreadingHTTPServer.request_queue_size = 128
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(f"port {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
