#!/usr/bin/python3
"""The door end to end over TCP with a real telnet client: the door listens on a loopback port for
one local caller and negotiates telnet; the client's terminal is read with pyte. Greeting, menu,
help, leave; the door's exit status 0."""
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
import door_e2e  # noqa: E402
import pexpect  # noqa: E402

door, source = sys.argv[1], sys.argv[2]
with door_e2e.demo_library(source, "marvoth_telnet_") as work:
    proc = None
    try:
        proc = subprocess.Popen([door, "--line=listen:0", "--screen=headless:operator.txt"], cwd=work,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        line = proc.stderr.readline().decode()
        m = re.search(r"waiting for a caller on 127\.0\.0\.1:(\d+)", line)
        assert m, "no listening port in %r" % line
        port = m.group(1)

        term = door_e2e.Terminal("telnet", ["127.0.0.1", port], "connection ended before")
        door_e2e.enter(term)
        door_e2e.help_then_leave(term)
        term.wait_for("Thank you for visiting the library")
        term.child.expect(pexpect.EOF)
        assert proc.wait(timeout=20) == 0, "exit status"
        log = door_e2e.read_log(work)
        assert log.endswith(door_e2e.LOG_SEPARATOR), log
        print("door over telnet: ok")
    finally:
        if proc and proc.poll() is None:
            proc.kill()
