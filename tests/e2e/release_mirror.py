#!/usr/bin/env python3
"""A mirror of Microsoft's release files on 127.0.0.1, for the releases update suite.

The first part of a path is the case, the rest a file of FOLDER as Microsoft lays it out
(releases-index.json, <channel>/releases.json). /good/ serves the files as they are; every other
case serves them the same but for one file, which goes wrong as a server or a network can make
it go wrong:

  noindex/   releases-index.json answers 404
  missing/   8.0/releases.json answers 404
  short/     8.0/releases.json announces its whole length, sends half and closes the connection
  broken/    8.0/releases.json is an error page, not JSON
  other/     8.0/releases.json is 10.0's file
  huge/      8.0/releases.json announces 65 MiB and sends them
  endless/   releases-index.json has no length and never ends
  silent/    8.0/releases.json: the request is taken and never answered
  moved/     every file is a redirect to the same file under /good/

It writes the port it listens on into PORT_FILE once it listens, and logs nothing. PORT, 0 (any
free one) unless given, fixes it, for the README's examples, which name it.

  release_mirror.py FOLDER PORT_FILE [PORT]
"""
import http.server
import os
import sys
import time

WRONG = "8.0/releases.json"
INDEX = "releases-index.json"


class Mirror(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, length=None, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def stream(self, piece, length=None):
        """Sends piece again and again until the client goes (or, with length, that many bytes)."""
        self.send_response(200)
        if length is None:
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        self.close_connection = True
        sent = 0
        try:
            while length is None or sent < length:
                self.wfile.write(piece)
                sent += len(piece)
        except OSError:
            pass

    def do_GET(self):
        case, _, name = self.path.lstrip("/").partition("/")
        path = os.path.join(FOLDER, *name.split("/"))
        if ".." in name.split("/") or not os.path.isfile(path):
            return self.answer(404, b"{}")
        with open(path, "rb") as file:
            body = file.read()
        if case == "moved":
            return self.answer(301, b"", headers=[("Location", "/good/" + name)])
        if case == "noindex" and name == INDEX or case == "missing" and name == WRONG:
            return self.answer(404, b"<html>Not Found</html>")
        if case == "short" and name == WRONG:
            self.answer(200, body[: len(body) // 2], length=len(body))
            self.close_connection = True
            return
        if case == "broken" and name == WRONG:
            return self.answer(200, b"<html>502 Bad Gateway</html>")
        if case == "other" and name == WRONG:
            with open(os.path.join(FOLDER, "10.0", "releases.json"), "rb") as file:
                return self.answer(200, file.read())
        if case == "huge" and name == WRONG:
            return self.stream(b" " * 65536, length=65 << 20)
        if case == "endless" and name == INDEX:
            return self.stream(b" " * 65536)
        if case == "silent" and name == WRONG:
            time.sleep(3600)
            return None
        return self.answer(200, body)


if __name__ == "__main__":
    FOLDER = sys.argv[1]
    listen = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    server = http.server.ThreadingHTTPServer(("127.0.0.1", listen), Mirror)
    server.daemon_threads = True
    with open(sys.argv[2] + ".new", "w") as port:
        port.write(str(server.server_address[1]))
    os.replace(sys.argv[2] + ".new", sys.argv[2])
    server.serve_forever()
