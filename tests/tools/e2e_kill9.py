#!/usr/bin/python3
# The file-list converter killed with SIGKILL at random points of a large build, 20 times: after
# cardfix, the catalog must check whole (cardfix --check), hold exactly the first cards of the
# list in order (nothing lost but the card in flight), and a second run must finish it.
#   e2e_kill9.py MVCONV CARDFIX SOURCE_DIR [TRIALS] [SEED]
import concurrent.futures, os, random, shutil, signal, struct, subprocess, sys, tempfile, time

mvconv, cardfix, source = sys.argv[1:4]
trials = int(sys.argv[4]) if len(sys.argv) > 4 else 20
seed = int(sys.argv[5]) if len(sys.argv) > 5 else int(time.time())
rng = random.Random(seed)
print("seed", seed)

names = []
lines = []
for c in range(5):
    lines.append("~! C%02d DIR%02d" % (c, c))
    for i in range(120):
        name = "F%d%04d.ZIP" % (c, i)
        names.append(name)
        lines.append(("%s %d 01/02/93" % (name, i * 10)).ljust(31) + "file %d of category %d" % (i, c))
listing = "".join(l + "\r\n" for l in lines)


def fresh(directory):
    os.makedirs(directory)
    shutil.copy(os.path.join(source, "data", "vol-idx.xdf"), os.path.join(directory, "vol-idx.xdf"))
    with open(os.path.join(directory, "allfiles.txt"), "w", newline="") as f:
        f.write(listing)


def convert(directory):
    return subprocess.Popen([mvconv, "--screen=headless"], cwd=directory, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def card_names(directory):
    # The card file's cards in order: the index area's entries name their records.
    with open(os.path.join(directory, "vol-idx.crd"), "rb") as f:
        crd = f.read()
    index_offset, cards = struct.unpack_from("<II", crd, 4)
    out = []
    for i in range(cards):
        record = struct.unpack_from("<I", crd, index_offset + 12 * i)[0]
        out.append(crd[record:record + 13].split(b"\0")[0].decode())
    return out


def check(directory):
    r = subprocess.run([cardfix, "--check", "--file=VOL-IDX.CRD"], cwd=directory, capture_output=True, text=True)
    return r.returncode == 0, r.stdout.strip()


work = tempfile.mkdtemp(prefix="kill9.")
failures = []
try:
    # One whole run first: how long a build takes.
    whole = os.path.join(work, "whole")
    fresh(whole)
    start = time.monotonic()
    assert convert(whole).wait() == 0
    duration = time.monotonic() - start
    ok, report = check(whole)
    assert ok, report
    assert card_names(whole) == names
    print("whole build: %d cards in %.2f s" % (len(names), duration))

    def trial(t, delay):
        d = os.path.join(work, "trial%02d" % t)
        fresh(d)
        p = convert(d)
        # The random point is taken in the build proper: once the new catalog is written (a kill
        # in the first moment of its creation leaves a card file cut short before any card was
        # in it, which nothing opens; see the notes).
        crd = os.path.join(d, "vol-idx.crd")
        for _ in range(500):
            if os.path.exists(crd) and os.path.getsize(crd) >= 574:
                break
            time.sleep(0.01)
        time.sleep(delay)
        p.send_signal(signal.SIGKILL)
        p.wait()
        fix = subprocess.run([cardfix, "--file=VOL-IDX.CRD"], cwd=d, capture_output=True, text=True).stdout.strip()
        problems = []
        have = []
        crd = os.path.join(d, "vol-idx.crd")
        # Killed between creating the card file and writing its header: it holds nothing, and
        # the next run makes it anew.
        if os.path.exists(crd) and os.path.getsize(crd) > 0:
            ok, report = check(d)
            if not ok:
                problems.append("check after cardfix: " + report.replace("\n", " | "))
                # Kept for a look at the bytes: the card file's counters and the work file's size.
                kept = tempfile.mkdtemp(prefix="kill9-failed.")
                shutil.copytree(d, kept, dirs_exist_ok=True)
                with open(os.path.join(d, "vol-idx.crd"), "rb") as f:
                    head = f.read(20)
                work_file = os.path.join(d, "~lw~1")
                problems.append("kept in %s; header cards %d, index offset %d; work file %s bytes" % (
                    kept, struct.unpack_from("<I", head, 8)[0], struct.unpack_from("<I", head, 4)[0],
                    os.path.getsize(work_file) if os.path.exists(work_file) else "no"))
            else:
                have = card_names(d)
                if have != names[:len(have)]:
                    problems.append("the cards are not the list's first %d" % len(have))
        # The catalog opens and takes the rest of the list.
        if not problems:
            if convert(d).wait() != 0:
                problems.append("the second run failed")
            else:
                ok, report = check(d)
                if not ok or card_names(d) != names:
                    problems.append("after the second run: " + report.replace("\n", " | "))
        return ("trial %2d: killed after %.2f s, %4d cards kept; cardfix: %s%s" %
                (t + 1, delay, len(have), fix.replace("cardfix: ", "").replace("\n", " | "),
                 "; " + "; ".join(problems) if problems else ""), bool(problems))

    # A few trials at a time: each sleeps most of its time. Most kills fall anywhere in the
    # build; one in ten in its first moments (the work file just made) and one in ten around its
    # end (the close, or after it).
    def delay(t):
        if t % 10 == 3:
            return rng.uniform(0.0, 0.1)
        if t % 10 == 7:
            return rng.uniform(duration * 0.9, duration * 1.05)
        return rng.uniform(0.02, duration * 0.95)
    delays = [delay(t) for t in range(trials)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(trial, range(trials), delays))
    for t, (line, failed) in enumerate(results):
        print(line)
        if failed:
            failures.append(t + 1)
    print("kill -9 trials passed: %d/%d" % (trials - len(failures), trials))
finally:
    shutil.rmtree(work)
sys.exit(1 if failures else 0)
