#!/usr/bin/python3
"""A text search end to end on a real pseudo-terminal, the caller's terminal emulator (pyte)
reading the screen: twenty-five matching files, a page of nineteen, the page prompt, continue,
the second page numbered from 1 again, ESC back to the menu, leave."""
import os
import shutil
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
import door_e2e  # noqa: E402

door, source, make_catalog = sys.argv[1], sys.argv[2], sys.argv[3]
PROMPT = "[C]ontinue [M]ark [ESC] abort>_"


def row_starting(shown, text):
    return any(line.startswith(text) for line in shown.split("\n"))


with door_e2e.demo_library(source, "marvoth_search_") as work:
    shutil.copy(os.path.join(source, "data", "vol-idx.xdf"), work)
    with open(os.path.join(work, "cards.txt"), "w") as cards:
        for n in range(1, 26):
            cards.write("DEMO%02d.ZIP|%d|01-02-95|demo file number %d|01|\\DEMO\n" % (n, 1000 + n, n))
        cards.write("OTHER.TXT|99|01-02-95|something else|02|\\DEMO\n")
    assert os.spawnv(os.P_WAIT, make_catalog, [make_catalog, work, os.path.join(work, "cards.txt")]) == 0

    term = door_e2e.Terminal(door, ["--screen=headless:operator.txt"], "door ended before showing", cwd=work)
    door_e2e.enter(term)
    term.send("t")
    term.wait_for("xxx yyy zzz)")
    term.send("DEMO file\r")

    shown = term.wait_for(PROMPT)
    assert row_starting(shown, "1  DEMO01.ZIP   1001     01-02-95 demo file number 1"), shown
    assert row_starting(shown, "19 DEMO19.ZIP   1019     01-02-95 demo file number 19"), shown
    assert "DEMO20.ZIP" not in shown, shown
    assert "OTHER.TXT" not in shown, shown

    term.send("c")
    shown = term.wait_for(PROMPT, 2)
    # After the form feed, the second page numbered from 1 again.
    assert row_starting(shown, "1  DEMO20.ZIP   1020     01-02-95 demo file number 20"), shown
    assert row_starting(shown, "6  DEMO25.ZIP   1025"), shown
    assert "OTHER.TXT" not in shown, shown

    term.send("\x1b")
    shown = term.wait_for("Minutes Left.", 2)
    assert "Main Menu" in shown, shown
    term.send("r")
    shown = term.wait_for_end()
    assert "Thank you for visiting the library" in shown, shown
    term.child.close()
    assert term.child.exitstatus == 0, term.child.exitstatus
    print("text search on a pseudo-terminal: ok")
