"""An SMTP server for the mail tests (aiosmtpd).

  smtp_server.py RECORD [--login USER PASSWORD] [--refuse ADDRESS] [--tls CERT KEY]
                 [--slow SECONDS] [--hold-data SECONDS]

Appends one JSON line to RECORD for every message it accepts: the envelope ("from", "to"), the
login used ("login", null without one), the data as it arrived ("data", its bytes as Latin-1)
and its Subject and text as a mail program shows them ("subject", "body").
--login refuses mail until that login is given (over plain connections too), and appends the
user name of every login tried, right or wrong, as one line to RECORD.logins; --refuse refuses
that recipient; --tls offers STARTTLS with that certificate and key; --slow answers each
recipient only after SECONDS, appending a line "connected" to RECORD.connections for every
connection first, so a test knows when a client is in the middle of a mail; --hold-data answers
the end of each message only after SECONDS (and records it then), appending a line "data" to
RECORD.connections as the message has arrived whole.
Listens on 127.0.0.1 on a port the system chooses and prints "port N" first.
"""
import argparse
import asyncio
import email
import email.policy
import json
import logging
import ssl
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


class Recorder:
    def __init__(self, record, refused, slow, hold):
        self.record = record
        self.refused = refused
        self.slow = slow
        self.hold = hold

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.slow:
            with open(self.record + ".connections", "a", encoding="utf-8") as f:
                f.write("connected\n")
            await asyncio.sleep(self.slow)
        if address in self.refused:
            return "550 5.1.1 recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.hold:
            with open(self.record + ".connections", "a", encoding="utf-8") as f:
                f.write("data\n")
            await asyncio.sleep(self.hold)
        data = envelope.content
        message = email.message_from_bytes(data, policy=email.policy.default)
        entry = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "login": session.auth_data,
            "data": data.decode("latin-1"),
            "subject": str(message["subject"]),
            "body": message.get_content(),
        }
        with open(self.record, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry) + "\n")
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("record")
    parser.add_argument("--login", nargs=2, metavar=("USER", "PASSWORD"))
    parser.add_argument("--refuse", action="append", default=[])
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--slow", type=float, default=0)
    parser.add_argument("--hold-data", type=float, default=0)
    args = parser.parse_args()
    logging.basicConfig(level=logging.CRITICAL)
    warnings.simplefilter("ignore")  # a login over a plain connection is what the tests want

    options = {"hostname": "localhost"}
    if args.login:
        user, password = (s.encode() for s in args.login)

        def authenticator(server, session, envelope, mechanism, auth_data):
            with open(args.record + ".logins", "a", encoding="utf-8") as f:
                f.write(auth_data.login.decode(errors="replace") + "\n")
            ok = auth_data.login == user and auth_data.password == password
            return AuthResult(success=ok, handled=False,
                              auth_data=auth_data.login.decode() if ok else None)

        options.update(authenticator=authenticator, auth_required=True, auth_require_tls=False)
    if args.tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(*args.tls)
        options.update(tls_context=context)
    recorder = Recorder(args.record, set(args.refuse), args.slow, args.hold_data)

    async def serve():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(lambda: SMTP(recorder, **options), "127.0.0.1", 0)
        print(f"port {server.sockets[0].getsockname()[1]}", flush=True)
        await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
