#!/usr/bin/env python3
"""Writes the table of characters a terminal shows in other than one column, for
prune/report.cpp, from Python's own Unicode database:

  python3 tools/column_widths.py > /tmp/widths.inc   (then paste it between the
  markers in prune/report.cpp)

Zero columns: nonspacing and enclosing marks (Mn, Me), format characters (Cf) but
the soft hyphen, which terminals show, and the Hangul medial vowels and final
consonants U+1160-U+11FF, which join the syllable before them. Two columns: East
Asian Wide and Fullwidth characters, and all of planes 2 and 3. An unassigned code
point among wide letters is wide (so that the table stays short), any other one
column; code points below U+0300 are one column each (controls never reach the
table: the report shows them as "?")."""
import unicodedata


def width(cp):
    if 0x20000 <= cp <= 0x3FFFD:
        return 2
    if 0xD800 <= cp <= 0xDFFF:
        return 1
    c = chr(cp)
    cat = unicodedata.category(c)
    if cat == "Cn":
        return None
    if cp == 0xAD:
        return 1
    if cat in ("Mn", "Me", "Cf") or 0x1160 <= cp <= 0x11FF:
        return 0
    if unicodedata.east_asian_width(c) in ("W", "F"):
        return 2
    return 1


def ranges():
    out, start, last, kind = [], None, None, None
    for cp in range(0x300, 0x110000):
        w = width(cp)
        if w is None:
            if kind == 2:
                continue  # unassigned within wide letters: wide, as terminals take it
            w = 1
        if w == kind and w != 1:
            last = cp
            continue
        if kind not in (None, 1):
            out.append((start, last, kind))
        start, last, kind = cp, cp, w
    if kind not in (None, 1):
        out.append((start, last, kind))
    return out


def main():
    rows = ranges()
    print(f"// Unicode {unicodedata.unidata_version}: {len(rows)} ranges.")
    line = ""
    for first, last, columns in rows:
        item = f"{{0x{first:X}, 0x{last:X}, {columns}}}, "
        if len(line) + len(item) > 96:
            print("    " + line.rstrip())
            line = ""
        line += item
    if line:
        print("    " + line.rstrip())


if __name__ == "__main__":
    main()
