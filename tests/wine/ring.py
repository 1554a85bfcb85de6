#!/usr/bin/env python3
"""Finds the client area on two raw RGB screenshots of the whole screen taken
a moment apart, as the ring of pixels that changed between them: the border
noise is the only thing that moves while the piece is idle.

  ring.py FIRST.rgb SECOND.rgb SCREEN_WIDTH SCREEN_HEIGHT SIZE

prints "X Y", the client area's top-left corner on the screen, when the
changed pixels all lie on the edges of one SIZE x SIZE square and every edge
pixel there is pale noise; otherwise says what is wrong and exits 1.
"""
import sys


def main():
    first_path, second_path, width, height, size = sys.argv[1:6]
    width, height, size = int(width), int(height), int(size)
    first = open(first_path, "rb").read()
    second = open(second_path, "rb").read()
    if len(first) != width * height * 3 or len(second) != len(first):
        sys.exit("screenshots are not %dx%d RGB" % (width, height))

    changed = [i // 3 for i in range(0, len(first), 3) if first[i:i + 3] != second[i:i + 3]]
    if not changed:
        sys.exit("nothing changed between the screenshots: no shimmer")
    xs = [p % width for p in changed]
    ys = [p // width for p in changed]
    left, top, right, bottom = min(xs), min(ys), max(xs), max(ys)
    if (right - left + 1, bottom - top + 1) != (size, size):
        sys.exit("the changing pixels span %dx%d at (%d,%d), not %dx%d"
                 % (right - left + 1, bottom - top + 1, left, top, size, size))
    inside = [(x, y) for x, y in zip(xs, ys) if left < x < right and top < y < bottom]
    if inside:
        sys.exit("%d pixels inside the border changed, e.g. at %s" % (len(inside), inside[0]))

    edge = [(x, top) for x in range(left, right + 1)] + [(x, bottom) for x in range(left, right + 1)]
    edge += [(left, y) for y in range(top, bottom + 1)] + [(right, y) for y in range(top, bottom + 1)]
    for shot in (first, second):
        for x, y in edge:
            i = (y * width + x) * 3
            if not all(208 <= c <= 254 for c in shot[i:i + 3]):
                sys.exit("edge pixel (%d,%d) is %s, not pale noise" % (x, y, tuple(shot[i:i + 3])))
    print(left, top)


if __name__ == "__main__":
    main()
