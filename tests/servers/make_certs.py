#!/usr/bin/env python3
"""Makes the test certificates with the openssl command, into DIR:

    make_certs.py DIR

  ca.pem, ca.key, ca.der a test certificate authority (ca.der: its DER form)
  server.pem, server.key for 127.0.0.1 and localhost, signed by the test CA
  expired.pem, .key      the same names, signed by the test CA, expired in 2020
  other.pem, other.key   for another host (other.invalid) only, signed by the test CA
  self.pem, self.key     self-signed for 127.0.0.1 and localhost, with
  self.der               the same certificate as DER (what a pin names)

Idempotent: an existing complete set in DIR is kept. Prints nothing on success.
"""
import os
import subprocess
import sys
import tempfile

NAMES = "subjectAltName=IP:127.0.0.1,DNS:localhost"


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def key(name, cwd):
    openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out", name, cwd=cwd)


CA_CONFIG = """
[ca]
default_ca = test_ca
[test_ca]
dir = .
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
copy_extensions = copy
unique_subject = no
[any]
commonName = supplied
[leaf]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
"""


def leaf(name, subject, alt, start, end, cwd):
    key(name + ".key", cwd)
    openssl("req", "-new", "-key", name + ".key", "-subj", subject, "-addext", alt, "-out", name + ".csr", cwd=cwd)
    openssl("ca", "-batch", "-config", "ca.cnf", "-extensions", "leaf", "-cert", "ca.pem", "-keyfile", "ca.key",
            "-startdate", start, "-enddate", end, "-notext", "-in", name + ".csr", "-out", name + ".pem", cwd=cwd)


def main():
    out = os.path.abspath(sys.argv[1])
    wanted = ["ca.pem", "ca.der", "server.pem", "server.key", "expired.pem", "expired.key", "other.pem", "other.key",
              "self.pem", "self.key", "self.der"]
    if all(os.path.exists(os.path.join(out, f)) for f in wanted):
        return
    os.makedirs(out, exist_ok=True)
    # Made in a fresh folder beside DIR and moved in whole, so that two tests
    # making the same set at once never see half of it.
    work = tempfile.mkdtemp(prefix=".certs-", dir=os.path.dirname(out))
    with open(os.path.join(work, "ca.cnf"), "w") as f:
        f.write(CA_CONFIG)
    open(os.path.join(work, "index.txt"), "w").close()
    with open(os.path.join(work, "serial"), "w") as f:
        f.write("1000\n")
    key("ca.key", work)
    openssl("req", "-x509", "-new", "-key", "ca.key", "-subj", "/CN=game-runtime test CA", "-days", "3650",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            "-out", "ca.pem", cwd=work)
    leaf("server", "/CN=127.0.0.1", NAMES, "20200101000000Z", "20491231000000Z", work)
    leaf("expired", "/CN=127.0.0.1", NAMES, "20200101000000Z", "20200201000000Z", work)
    leaf("other", "/CN=other.invalid", "subjectAltName=DNS:other.invalid", "20200101000000Z", "20491231000000Z",
         work)
    key("self.key", work)
    openssl("req", "-x509", "-new", "-key", "self.key", "-subj", "/CN=127.0.0.1", "-days", "3650", "-addext", NAMES,
            "-out", "self.pem", cwd=work)
    openssl("x509", "-in", "self.pem", "-outform", "DER", "-out", "self.der", cwd=work)
    openssl("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der", cwd=work)
    for f in wanted:
        os.replace(os.path.join(work, f), os.path.join(out, f))
    subprocess.run(["rm", "-rf", work], check=True)


if __name__ == "__main__":
    main()
