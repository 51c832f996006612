#!/usr/bin/python3
"""The door end to end over TCP with a real telnet client: the door listens on a loopback port for
one local caller and negotiates telnet; the client's terminal is read with pyte. Greeting, menu,
help, leave; the door's exit status 0."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

import pexpect
import pyte

door, source = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="marvoth_telnet_")
proc = None
try:
    for name in os.listdir(os.path.join(source, "demo")):
        shutil.copy(os.path.join(source, "demo", name), work)
    proc = subprocess.Popen([door, "--line=listen:0", "--screen=headless:operator.txt"], cwd=work,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    line = proc.stderr.readline().decode()
    m = re.search(r"waiting for a caller on 127\.0\.0\.1:(\d+)", line)
    assert m, "no listening port in %r" % line
    port = m.group(1)

    screen = pyte.Screen(80, 25)
    stream = pyte.ByteStream(screen)
    client = pexpect.spawn("telnet", ["127.0.0.1", port], dimensions=(25, 80), timeout=20)
    seen = b""

    def wait_for(text, times=1):
        global seen
        while True:
            shown = "\n".join(screen.display)
            if seen.count(text.encode()) >= times and text in shown:
                return shown
            try:
                chunk = client.read_nonblocking(4096, timeout=20)
            except pexpect.EOF:
                raise AssertionError("connection ended before %r; screen:\n%s" % (text, shown))
            seen += chunk
            stream.feed(chunk)

    wait_for("Marvoth CD-ROM File Library")
    wait_for("Type Any Key to continue.")
    client.send(" ")
    shown = wait_for("Minutes Left.")
    assert "Main Menu" in shown, shown
    client.send("h")
    wait_for("How the library works")
    wait_for("Type Any Key to continue.", 2)
    client.send("r")
    wait_for("Thank you for visiting the library")
    client.expect(pexpect.EOF)
    assert proc.wait(timeout=20) == 0, "exit status"
    with open(os.path.join(work, "marvoth.log"), "rb") as f:
        log = f.read()
    assert log.endswith(b"-" * 49 + b"\r\n"), log
    print("door over telnet: ok")
finally:
    if proc and proc.poll() is None:
        proc.kill()
    shutil.rmtree(work, ignore_errors=True)
