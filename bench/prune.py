#!/usr/bin/env python3
"""The same job as a plain script would do it: one os.scandir, a stat only for the
members of groups of two or more, the smallest (first of equals) kept, a line
written for each file erased before it goes.

  python3 bench/prune.py DIR .ext ...
"""
import os, sys


def main():
    directory = sys.argv[1]
    listed = {e.upper() for e in sys.argv[2:] if e.startswith(".")}
    groups = {}
    with os.scandir(directory) as entries:
        for entry in entries:
            name = entry.name
            base, dot, ext = name.rpartition(".")
            if not dot or name.startswith(".") or "." + ext.upper() not in listed:
                continue
            if entry.is_file(follow_symlinks=False):
                groups.setdefault(base.upper(), []).append(entry)
    out = sys.stdout.buffer
    for members in groups.values():
        if len(members) < 2:
            continue
        sized = []
        for entry in members:
            try:
                sized.append((entry.stat(follow_symlinks=False).st_size, entry))
            except OSError:
                pass
        if len(sized) < 2:
            continue
        kept = min(range(len(sized)), key=lambda i: (sized[i][0], i))
        for i, (size, entry) in enumerate(sized):
            if i == kept:
                continue
            out.write(f"Erasing: {entry.path:<40}{size:>9,} bytes\r\n".encode(errors="surrogateescape"))
            try:
                os.unlink(entry.path)
            except OSError as e:
                print(f"cannot erase {entry.path}: {e.strerror}", file=sys.stderr)
        size, entry = sized[kept]
        out.write(f"Keeping: {entry.path:<40}{size:>9,} bytes\r\n\r\n".encode(errors="surrogateescape"))


if __name__ == "__main__":
    main()
