#!/usr/bin/python3
"""Many nodes: NODES doors at once on one catalog, each in its own door directory (door.sys,
userinfo.dat, marvoth.log of its own; the catalog's files linked into it), each a scripted caller
on a pseudo-terminal: text searches (again and again while mvconv appends a second file list to
the same catalog), a category search, a file name lookup, a file marked and downloaded with
lrzsz's rz, then leaving.

Checked: every door exits 0 with its log entry closed, userinfo.dat whole with the session's
totals and no work file left; every result line is one of the catalog's cards laid out byte for
byte as the door lays it out, and every text search lists what a whole catalog holds (the old
cards and the first k new ones, for some k); the downloads are the disc's files; afterwards
`cardfix --check` passes and every card of both lists is in the catalog.

    e2e_nodes.py MARVOTH SOURCE_DIR [NODES]       (mvconv and cardfix beside MARVOTH)"""
import filecmp
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
door, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
nodes = int(sys.argv[3]) if len(sys.argv) > 3 else 32
programs = os.path.dirname(door)
mvconv, cardfix = os.path.join(programs, "mvconv"), os.path.join(programs, "cardfix")
sys.path.insert(0, os.path.join(source, "scripts"))
import zcaller  # noqa: E402

PROMPT = b"[C]ontinue [M]ark [ESC] abort>_"
MENU = b"Minutes Left."
KEY_WAIT = b"Type Any Key to continue."
LINE_END = b"\r\x00\n\x00"  # CR and LF, each followed by a NUL
NEW_CARDS = 3500  # the second list's
CATALOG = ["vol-idx.crd", "vol-idx.x01", "vol-idx.x02", "vol-idx.xdf"]
# Words of the descriptions; a text search looks for one of them. None is part of another.
WORDS = ["amber", "birch", "cedar", "delta", "ember", "fjord", "gravel", "harbor", "ivory", "juniper",
         "kettle", "lantern", "meadow", "nectar", "orchid", "pebble", "quartz", "raven", "saddle", "timber"]
rng = random.Random(16)


# --- the disc and the two file lists -----------------------------------------------------------

def list_line(name, size, description):
    return ("%-12s %7d 12/21/26" % (name, size)).ljust(31) + description


def make_disc(work):
    """The CD's files (on the disc and in the first list) and the first list's other cards."""
    disc = os.path.join(work, "cd")
    lines, files = [], []
    for c, directory in enumerate(["GAMES", "UTIL", "TEXT"]):
        os.makedirs(os.path.join(disc, directory))
        lines.append("~! C%02d %s" % (c, directory))
        for i in range(60):
            name = "%s%03d.%s" % (directory[:2], i, ["ZIP", "TXT", "EXE"][i % 3])
            if i < 8:  # on the disc
                size = rng.randrange(2000, 24000)
                with open(os.path.join(disc, directory, name), "wb") as f:
                    f.write(rng.randbytes(size))
                files.append((directory, name))
            else:
                size = rng.randrange(100, 900000)
            lines.append(list_line(name, size, "%s of %s, %s %d" % (directory.lower(), "old", WORDS[rng.randrange(20)], i)))
    return lines, files


def second_list(count):
    lines = []
    for c in range(5):
        lines.append("~! N%02d NEW%d" % (c, c))
        for i in range(count // 5):
            lines.append(list_line("N%d%05d.ZIP" % (c, i), rng.randrange(100, 900000),
                                   "new %d, %s %s" % (i, WORDS[rng.randrange(20)], WORDS[rng.randrange(20)])))
    return lines


def write_list(path, lines):
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode())


# --- the catalog as the door shows it ----------------------------------------------------------

def cards_of(catalog):
    """The catalog's cards in order, each a dict of its text fields (bytes)."""
    with open(os.path.join(catalog, "vol-idx.crd"), "rb") as f:
        crd = f.read()
    index_offset, count = struct.unpack_from("<II", crd, 4)
    fields = {"filename": (0, 13), "size": (13, 8), "date": (21, 9), "text": (30, 47), "catagory": (81, 4),
              "directory": (89, 24)}
    out = []
    for i in range(count):
        record = struct.unpack_from("<I", crd, index_offset + 12 * i)[0]
        card = {}
        for name, (at, width) in fields.items():
            card[name] = crd[record + at:record + at + width].split(b"\0")[0]
        out.append(card)
    return out


def result_line(number, card):
    """A listing's line for a card: number in 1-2, name from 4, size 17, date 26, description 35
    (40 characters), blanks to 49."""
    line = bytearray(b" " * 49)

    def put(at, text, width):
        text = text[:width]
        end = at - 1 + len(text)
        if end > len(line):
            line.extend(b" " * (end - len(line)))
        line[at - 1:end] = text

    put(1, str(number).encode(), 2)
    put(4, card["filename"], 12)
    put(17, card["size"], 7)
    put(26, card["date"], 8)
    put(35, card["text"], 40)
    return bytes(line)


def listed_lines(chunk):
    """The result lines in what the door sent between a search's text and its last prompt."""
    out = []
    for piece in chunk.split(LINE_END):
        # The turning mark of the search's progress (a character and CR, each with its NUL), the
        # page prompt and the next page's form feed (with the ANSI clear) stand before a line.
        piece = re.sub(rb"^(?:[\\/|-]\x00\r\x00|\x0c(?:\x1b\[2J\x1b\[H)?|" + re.escape(PROMPT) + rb"c?)*", b"",
                       piece)
        if re.match(rb"^\d", piece):
            out.append(piece)
    return out


# --- one node --------------------------------------------------------------------------------

class Node:
    def __init__(self, work, number):
        self.number = number
        self.dir = os.path.join(work, "node%02d" % number)
        os.makedirs(self.dir)
        for name in os.listdir(os.path.join(source, "demo")):
            if os.path.isfile(os.path.join(source, "demo", name)):
                shutil.copy(os.path.join(source, "demo", name), self.dir)
        with open(os.path.join(self.dir, "door.sys"), "rb") as f:
            drop = f.read().split(b"\r\n")
        drop[9] = b"Node %02d Caller" % number
        with open(os.path.join(self.dir, "door.sys"), "wb") as f:
            f.write(b"\r\n".join(drop))
        with open(os.path.join(self.dir, "userinfo.dat"), "rb") as f:
            self.userinfo = f.read()
        for name in CATALOG:
            os.link(os.path.join(work, "catalog", name), os.path.join(self.dir, name))
        self.searches = []  # (word, result lines, start, end)
        self.error = None
        self.status = None

    def start(self, disc):
        self.line = zcaller.PtyLine([door, "--screen=headless:operator.txt", "--drive=D:%s,ro" % disc], self.dir)
        self.caller = zcaller.Caller(self.line, os.path.join(self.dir, "downloads"))

    def text_search(self, word):
        c = self.caller
        c.send("t")
        c.wait_for("zzz)")
        start = time.monotonic()
        c.send(word + "\r")
        c.wait_for("Processing %s\r" % word)
        lines = self.listing()
        self.searches.append((word, lines, start, time.monotonic()))
        return lines

    def listing(self):
        """The result lines of a listing, page by page (continuing at each page prompt) up to the
        menu."""
        c = self.caller
        begin = c.mark
        lines = []
        while True:
            c.wait_for(PROMPT)
            lines += listed_lines(c.seen[begin:c.mark])
            c.send("c")
            at = len(c.seen)
            while PROMPT not in c.seen[at:] and MENU not in c.seen[at:]:
                assert c.pump(), "the line ended"
            if MENU in c.seen[at:]:
                c.wait_for(MENU)
                return lines
            begin = c.mark = at

    def session(self, appending, files):
        c = self.caller
        c.wait_for(KEY_WAIT)
        c.send(" ")
        c.wait_for(MENU)
        r = random.Random(self.number)
        while len(self.searches) < 2 or appending.is_set():
            self.text_search(r.choice(WORDS))
            if len(self.searches) >= 200:
                break
        # A category search: the first list's category of this node.
        c.send("c")
        c.wait_for("Enter Catagory Number.>_")
        c.send("C%02d\r" % (self.number % 3))
        c.wait_for("C%02d\r" % (self.number % 3))
        self.category = self.listing()
        # A file name lookup.
        directory, name = files[self.number % len(files)]
        c.send("f")
        c.wait_for("Enter File Name:")
        c.send(name.lower() + "\r")
        c.wait_for("Remarks: ")
        c.wait_for(KEY_WAIT)
        self.lookup = c.seen[c.mark - 200:c.mark]
        c.send(" ")
        c.wait_for(MENU)
        # Mark the file on the disc found by a text search for its description, and download it.
        self.wanted = (directory, name)
        c.send("t")
        c.wait_for("zzz)")
        c.send("%s of old\r" % directory.lower())
        c.wait_for("Processing %s of old\r" % directory.lower())
        begin = c.mark
        c.wait_for(PROMPT)
        page = listed_lines(c.seen[begin:c.mark])
        number = next(n for n, line in enumerate(page, 1) if line[3:15].rstrip() == name.encode())
        c.send("m")
        c.wait_for("Enter Index number >")
        c.send("%d\r" % number)
        c.wait_for(PROMPT)
        c.send("\x1b")
        c.wait_for("1 Files marked for download.")
        c.send("d")
        c.wait_for("Choose Your Batch Protocol: [Y]modem or [Z]modem")
        c.send("z\r")
        c.wait_for("File transfer GOOD, Updating account!", timeout=60)
        c.wait_for(MENU)
        c.send("r")
        c.wait_for("Thank you for visiting the library")
        self.status = self.line.wait()

    def run(self, appending, files):
        try:
            self.session(appending, files)
        except Exception as e:  # reported with the node's number below
            self.error = "%s: %r" % (type(e).__name__, e)


def main():
    # Every add of the builder commits: on a memory file system when there is one, so the run
    # does not wait for a shared disk.
    work = tempfile.mkdtemp(prefix="marvoth_nodes_", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    keep = False
    try:
        catalog = os.path.join(work, "catalog")
        os.makedirs(catalog)
        shutil.copy(os.path.join(source, "data", "vol-idx.xdf"), catalog)
        old_lines, files = make_disc(work)
        write_list(os.path.join(catalog, "allfiles.txt"), old_lines)
        subprocess.check_call([mvconv, "--screen=headless"], cwd=catalog, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        old = cards_of(catalog)
        write_list(os.path.join(catalog, "allfiles.txt"), second_list(NEW_CARDS))

        started = time.monotonic()
        all_nodes = [Node(work, n) for n in range(1, nodes + 1)]
        for node in all_nodes:
            node.start(os.path.join(work, "cd"))
        appending = threading.Event()
        appending.set()
        threads = [threading.Thread(target=n.run, args=(appending, files)) for n in all_nodes]
        for t in threads:
            t.start()
        # The append starts once the first searches are under way.
        while not any(n.searches for n in all_nodes) and any(t.is_alive() for t in threads):
            time.sleep(0.05)
        append_start = time.monotonic()
        result = subprocess.run([mvconv, "--screen=headless"], cwd=catalog, capture_output=True)
        append_end = time.monotonic()
        appending.clear()
        for t in threads:
            t.join(120)
        wall = time.monotonic() - started
        assert result.returncode == 0, result.stderr.decode()

        every = cards_of(catalog)
        problems = check(all_nodes, old, every, files, append_start, append_end, work)
        during = sum(1 for n in all_nodes for s in n.searches if s[2] < append_end and s[3] > append_start)
        print("nodes %d, sessions ended in order %d, text searches %d (%d during the append), "
              "category searches %d, lookups %d, downloads %d, wall %.1f s (append %.1f s, %d cards)"
              % (nodes, sum(1 for n in all_nodes if n.status == 0 and not n.error),
                 sum(len(n.searches) for n in all_nodes), during, nodes, nodes,
                 sum(1 for n in all_nodes if n.status == 0), wall, append_end - append_start,
                 len(every) - len(old)))
        if problems:
            keep = True
            print("kept in", work)
            for p in problems[:40]:
                print(p)
            sys.exit(1)
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def check(all_nodes, old, every, files, append_start, append_end, work):
    problems = []
    catalog = os.path.join(work, "catalog")
    r = subprocess.run([cardfix, "--check", "--file=VOL-IDX.CRD"], cwd=catalog, capture_output=True, text=True)
    if r.returncode != 0:
        problems.append("cardfix --check: " + r.stdout + r.stderr)
    if len(every) != len(old) + NEW_CARDS:
        problems.append("catalog holds %d cards, not %d" % (len(every), len(old) + NEW_CARDS))
    for node in all_nodes:
        tag = "node %02d: " % node.number
        if node.error:
            problems.append(tag + node.error + " lately " + repr(node.caller.seen[-300:]))
        elif node.status != 0:
            problems.append(tag + "exit status %r" % node.status)
        for word, lines, start, end in node.searches:
            matching = [c for c in every if word.encode() in c["text"].lower()]
            got = [line[2:] for line in lines]
            want = [result_line(1, c)[2:] for c in matching]
            old_count = sum(1 for c in old if word.encode() in c["text"].lower())
            if got != want[:len(got)] or len(got) < old_count:
                problems.append(tag + "search %r (%.1f s from the append's start, %.1f s long) listed %d lines, "
                                "not a whole catalog's %d..%d: %r"
                                % (word, start - append_start, end - start, len(got), old_count, len(want),
                                   [l for l in got if l not in want][:3]))
            for n, line in enumerate(lines):
                if line[:2] != str(n % 19 + 1).encode().ljust(2):
                    problems.append(tag + "line numbered %r at %d" % (line[:2], n))
                    break
        if node.error:
            continue
        cat = "C%02d" % (node.number % 3)
        want = [result_line(n % 19 + 1, c) for n, c in enumerate(c for c in old if c["catagory"] == cat.encode())]
        if node.category != want:
            problems.append(tag + "category %s listed %d lines, not %d" % (cat, len(node.category), len(want)))
        directory, name = files[node.number % len(files)]
        card = next(c for c in old if c["filename"] == name.encode())
        if b"Remarks: " + card["text"] not in node.lookup:
            problems.append(tag + "lookup of %s showed %r" % (name, node.lookup))
        got = os.path.join(node.dir, "downloads", name.lower())
        got = got if os.path.exists(got) else os.path.join(node.dir, "downloads", name)
        if not os.path.exists(got) or not filecmp.cmp(got, os.path.join(work, "cd", directory, name), shallow=False):
            problems.append(tag + "download of %s not the disc's file" % name)
        with open(os.path.join(node.dir, "marvoth.log"), "rb") as f:
            log = f.read()
        if not log.endswith(b"-" * 49 + b"\r\n"):
            problems.append(tag + "log entry not closed: %r" % log[-200:])
        with open(os.path.join(node.dir, "userinfo.dat"), "rb") as f:
            info = f.read().split(b"\r\n")
        before = node.userinfo.split(b"\r\n")
        size = os.path.getsize(os.path.join(work, "cd", directory, name))
        if len(info) != len(before) or info[16:18] != [b"1", str(size // 1000).encode()] or \
                info[:16] + info[18:] != before[:16] + before[18:]:
            problems.append(tag + "userinfo.dat lines 17-18 %r" % info[16:18])
        left = [f for f in os.listdir(node.dir) if f.upper().startswith("~LW~")]
        if left:
            problems.append(tag + "work files left: %s" % left)
    return problems


main()
