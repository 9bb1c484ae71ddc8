#!/usr/bin/env python3
"""A time-stamping authority of the old Authenticode kind, for the tests, on loopback only.

osslsigncode -t URL posts a base64 TimeStampRequest (the signature's encrypted digest as its
content); the answer is a base64 PKCS #7 SignedData over those bytes, signed by this
authority's throw-away certificate with a signing time, whose signer info osslsigncode adds
to the signature as its counter-signature.

    authenticode_tsa.py CERT KEY PORT_FILE

Writes the port it listens on to PORT_FILE, answers one request and ends; it ends after 60
seconds without one too, so that a test that fails cannot leave it behind.
"""
import base64
import http.server
import os
import subprocess
import sys
import tempfile
import threading


def der_element(data, at):
    """(tag, start of contents, end of contents) of the DER element at `at`."""
    tag = data[at]
    length = data[at + 1]
    at += 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[at:at + count], "big")
        at += count
    return tag, at, at + length


def request_content(request):
    """The OCTET STRING of the request's ContentInfo: SEQUENCE { OID, [attributes], ContentInfo
    { OID, [0] { OCTET STRING } } }, the ContentInfo its last element."""
    _, at, end = der_element(request, 0)
    while at < end:
        _, start, stop = der_element(request, at)
        at = stop
    _, after_type, _ = der_element(request, start)  # past the content type: the [0]
    _, explicit, _ = der_element(request, after_type)
    _, octets, octets_end = der_element(request, explicit)
    return request[octets:octets_end]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        content = request_content(base64.b64decode(body))
        with tempfile.TemporaryDirectory() as scratch:
            path = os.path.join(scratch, "content")
            with open(path, "wb") as f:
                f.write(content)
            signed = subprocess.run(
                ["openssl", "cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-md", "sha256",
                 "-signer", CERT, "-inkey", KEY, "-in", path],
                check=True, capture_output=True).stdout
        answer = base64.b64encode(signed)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)
        threading.Thread(target=self.server.shutdown).start()

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    CERT, KEY, port_file = sys.argv[1:4]
    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    threading.Timer(60, server.shutdown).start()
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()
    os._exit(0)
