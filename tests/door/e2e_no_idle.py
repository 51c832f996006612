#!/usr/bin/python3
"""With idle detection off (--no-idle) the door's own run may spin, but the launcher's loops do not:
waiting for a local caller sleeps in poll, so the process uses far less CPU than wall time; SIGTERM
(the operator's F1) still ends the wait at once, with exit status 0."""
import os
import re
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
import door_e2e  # noqa: E402

door, source = sys.argv[1], sys.argv[2]


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")  # utime + stime


with door_e2e.demo_library(source, "marvoth_noidle_") as work:
    proc = subprocess.Popen([door, "--no-idle", "--line=listen:0", "--screen=headless"], cwd=work,
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        line = proc.stderr.readline().decode()
        assert re.search(r"waiting for a caller on 127\.0\.0\.1:\d+", line), line
        start_cpu, start = cpu_seconds(proc.pid), time.time()
        time.sleep(2)
        used, wall = cpu_seconds(proc.pid) - start_cpu, time.time() - start
        assert used < 0.2 * wall, "%.2f s of CPU in %.2f s waiting" % (used, wall)
        proc.send_signal(signal.SIGTERM)
        assert proc.wait(timeout=10) == 0, "exit status"
        print("--no-idle wait for a caller: %.2f s CPU in %.2f s: ok" % (used, wall))
    finally:
        if proc.poll() is None:
            proc.kill()
