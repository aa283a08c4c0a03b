#!/usr/bin/env python3
"""Runs a command while a test peer runs: the bundle runner's peer option.

    with_peer.py --dir DIR --peer "COMMAND" [--certs] -- PROGRAM ARGS...

DIR is emptied first. With --certs, tests/servers/make_certs.py writes the
test certificates into DIR/certs and PROGRAM gets ENGINE_CA_FILES naming
DIR/certs/ca.pem. COMMAND (split like a shell would, "{dir}" and "{certs}"
replaced) must print its port as its first output line; that port is written
to DIR/peer-port before PROGRAM starts, and every later line of the peer goes
to DIR/peer.log. PROGRAM inherits standard output and error; its exit status
is ours. The peer is stopped (SIGTERM) when PROGRAM ends.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import threading

here = os.path.dirname(os.path.abspath(__file__))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--peer", required=True)
    parser.add_argument("--certs", action="store_true")
    parser.add_argument("program", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    program = args.program[1:] if args.program[:1] == ["--"] else args.program
    shutil.rmtree(args.dir, ignore_errors=True)
    os.makedirs(args.dir)
    certs = os.path.join(args.dir, "certs")
    env = dict(os.environ)
    if args.certs:
        subprocess.run([sys.executable, os.path.join(here, "..", "servers", "make_certs.py"), certs], check=True)
        env["ENGINE_CA_FILES"] = os.path.join(certs, "ca.pem")
    command = [part.replace("{dir}", args.dir).replace("{certs}", certs) for part in shlex.split(args.peer)]
    peer = subprocess.Popen(command, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
    port = peer.stdout.readline().decode().strip()
    if not port.isdigit():
        peer.kill()
        sys.exit("with_peer: the peer printed no port: " + repr(port))
    with open(os.path.join(args.dir, "peer-port"), "w") as f:
        f.write(port)
    log = open(os.path.join(args.dir, "peer.log"), "wb")

    def drain():
        for line in peer.stdout:
            log.write(line)
            log.flush()

    reader = threading.Thread(target=drain, daemon=True)
    reader.start()
    try:
        status = subprocess.run(program, env=env).returncode
    finally:
        peer.terminate()
        try:
            peer.wait(5)
        except subprocess.TimeoutExpired:
            peer.kill()
            peer.wait()
        reader.join(5)
    sys.exit(status if status >= 0 else 128 - status)


if __name__ == "__main__":
    main()
