#!/usr/bin/env python3
"""Runs a program with its standard error on a pseudo-terminal, as on a user's terminal.

on_terminal.py OUT PROGRAM ARGS...: the program's standard output goes to the file OUT; what
it wrote to the terminal is printed, byte for byte; the exit code is the program's.
"""
import os
import pty
import subprocess
import sys


def main():
    out_path, command = sys.argv[1], sys.argv[2:]
    master, slave = pty.openpty()
    with open(out_path, "wb") as out:
        child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out, stderr=slave)
    os.close(slave)
    shown = b""
    while True:
        try:
            piece = os.read(master, 4096)
        except OSError:  # the terminal is gone with the program
            break
        if not piece:
            break
        shown += piece
    os.close(master)
    sys.stdout.buffer.write(shown)
    return child.wait()


if __name__ == "__main__":
    sys.exit(main())
