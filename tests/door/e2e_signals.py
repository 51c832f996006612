#!/usr/bin/python3
"""The door on an inherited socket named by a door32.sys drop file, as a socket-mode board starts
it: SIGTERM acts as the operator's F1 and SIGHUP as carrier loss, and either way the door ends in
order (goodbye screen, log separator, userinfo.dat) with exit status 0."""
import os
import select
import signal
import socket
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
import door_e2e  # noqa: E402

door, source = sys.argv[1], sys.argv[2]


def run(sig, second_port=False):
    with door_e2e.demo_library(source, "marvoth_sig_") as work:
        board, caller = socket.socketpair()
        proc = None
        try:
            if second_port:
                # A board that names the second port, in a file name of capitals: the launcher puts
                # the line on COM2, where the door talks.
                with open(os.path.join(work, "door.sys"), "rb") as f:
                    lines = f.read().split(b"\r\n")
                os.remove(os.path.join(work, "door.sys"))
                lines[0] = b"COM2:"
                with open(os.path.join(work, "DOOR.SYS"), "wb") as f:
                    f.write(b"\r\n".join(lines))
            fd = board.fileno()
            with open(os.path.join(work, "door32.sys"), "w") as f:
                f.write("2\r\n%d\r\n38400\r\nDemo BBS\r\n7\r\nDemo Caller\r\nDemo\r\n20\r\n60\r\n1\r\n1\r\n" % fd)
            proc = subprocess.Popen([door, "--door32=door32.sys", "--screen=headless"], cwd=work, pass_fds=[fd],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            board.close()
            seen = b""

            def read_until(text, seconds=20):
                nonlocal seen
                end = time.time() + seconds
                while text not in seen:
                    assert time.time() < end, "no %r in %r" % (text, seen[-200:])
                    if select.select([caller], [], [], 0.2)[0]:
                        chunk = caller.recv(4096)
                        assert chunk, "line closed before %r" % text
                        seen += chunk

            read_until(b"Type Any Key to continue.")
            caller.send(b" ")
            read_until(b"Minutes Left.")
            proc.send_signal(sig)
            if sig == signal.SIGTERM:
                read_until(b"Back to the board...")
            # After a hang-up the line is dead: the goodbye screen goes nowhere.
            assert proc.wait(timeout=20) == 0, "exit status"
            sysop = b"SysOp needs the system, going back to board!"
            assert (sysop in seen) == (sig == signal.SIGTERM), seen[-200:]
            assert door_e2e.read_log(work).endswith(door_e2e.LOG_SEPARATOR)
            with open(os.path.join(work, "userinfo.dat"), "rb") as f:
                assert f.read().split(b"\r\n")[16:18] == [b"0", b"0"]
        finally:
            if proc and proc.poll() is None:
                proc.kill()
            caller.close()


run(signal.SIGTERM)
run(signal.SIGHUP, second_port=True)
print("door on a door32.sys socket, SIGTERM and SIGHUP: ok")
