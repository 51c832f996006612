#!/usr/bin/python3
"""The README reads in an 80-column terminal: no line of it (code and tables included) is wider.
Each line that is names its number and width."""
import sys

WIDTH = 80
path = sys.argv[1]
with open(path, encoding="utf-8") as f:
    wide = [(n, len(line)) for n, line in enumerate(f.read().split("\n"), 1) if len(line) > WIDTH]
for n, width in wide:
    print("%s:%d: %d columns" % (path, n, width))
if wide:
    sys.exit("%d lines are wider than %d columns: wrap the text, or make a table a list" % (len(wide), WIDTH))
print("%s: every line within %d columns" % (path, WIDTH))
