#!/usr/bin/python3
"""Reads the window poller's lines and tells how long the client was shown
at a place other than the one it came to rest at, from a moment on.
  wrong_place.py POLL_FILE FROM_MS [UNTIL_MS]
FROM_MS 0: from the first sample that shows the client. When the browser
window's own place or size changes after FROM_MS (a window manager takes
its time), from that change. Prints
  wrong_ms=N max_off_px=N final=X,Y samples=N
"""
import sys

rows = []
for line in open(sys.argv[1]):
    f = line.split()
    if len(f) == 10 and all(p.lstrip("-").isdigit() for p in f):
        rows.append([int(p) for p in f])
start = int(sys.argv[2])
until = int(sys.argv[3]) if len(sys.argv) > 3 else (rows[-1][0] if rows else 0)
if start == 0:
    start = next((r[0] for r in rows if r[1] == 1), until)
before = [r for r in rows if r[0] <= start]
if before:
    geometry = before[-1][6:]
    moved = next((r[0] for r in rows if r[0] > start and r[6:] != geometry), None)
    if moved is not None:
        start = moved
inside = [r for r in rows if r[0] <= until]
if not inside:
    sys.exit("no samples")
final = inside[-1]
wrong = 0
worst = 0
# The state before FROM_MS lasts into it.
for i, r in enumerate(inside):
    end = inside[i + 1][0] if i + 1 < len(inside) else until
    begin = max(r[0], start)
    if end <= begin:
        continue
    off = max(abs(r[2] - final[2]), abs(r[3] - final[3]))
    if r[1] == 1 and off > 0:
        wrong += end - begin
        worst = max(worst, off)
print("wrong_ms=%d max_off_px=%d final=%d,%d samples=%d" %
      (wrong, worst, final[2], final[3], len(inside)))
