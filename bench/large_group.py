#!/usr/bin/env python3
"""Times one group of many members, plain and with --same-content, and counts lines.

Scenario: MEMBERS files of one group, names that differ only in the case of their
letters (as anyone who may write to a directory can make them), each a copy of one
small file: an archive (--kind zip, the copies are the same) or plain text (--kind
text, no copy is an intact archive, so none goes under --same-content).

Prints the best of --repeat runs of each command, their ratio (goal: at most 10),
and the lines each wrote to standard output and standard error (goal: at most one
per member).

  python3 bench/large_group.py [--binary build/kelvora] [--members 100000] [--kind text]
"""
import argparse, os, shutil, subprocess, tempfile, time


def names(count):
    # Every spelling of a base of enough letters, in upper and lower case.
    letters = 1
    while 2 ** letters < count:
        letters += 1
    for n in range(count):
        base = "".join(chr((ord("A") if n >> k & 1 else ord("a")) + k % 26) for k in range(letters))
        yield base + ".zip"


def fill(directory, source, count):
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    for name in names(count):
        shutil.copyfile(source, os.path.join(directory, name))


def run(command, directory, source, count, repeat):
    best, lines = None, 0
    for _ in range(repeat):
        fill(directory, source, count)
        start = time.perf_counter()
        done = subprocess.run(command, capture_output=True, check=False)
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
        lines = done.stdout.count(b"\n") + done.stderr.count(b"\n")
    return best, lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/kelvora")
    parser.add_argument("--members", type=int, default=100000)
    parser.add_argument("--kind", choices=("zip", "text"), default="text")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    work = tempfile.mkdtemp(prefix="kelvora-bench-group-")
    try:
        source = os.path.join(work, "source")
        if args.kind == "zip":
            with open(os.path.join(work, "a.txt"), "w") as f:
                f.write("some text\n" * 20)
            subprocess.run(["zip", "-q", "-X", "-9", "source", "a.txt"], cwd=work, check=True)
            os.rename(os.path.join(work, "source.zip"), source)
        else:
            with open(source, "w") as f:
                f.write("no archive, only text\n")
        directory = os.path.join(work, "dls")
        plain = [binary, directory, ".zip"]
        content = plain + ["--same-content"]
        t_plain, l_plain = run(plain, directory, source, args.members, args.repeat)
        t_content, l_content = run(content, directory, source, args.members, args.repeat)
        print(f"one group of {args.members} members ({args.kind})")
        print(f"plain            {t_plain:8.3f} s   {l_plain} lines")
        print(f"--same-content   {t_content:8.3f} s   {l_content} lines   ratio {t_content / t_plain:5.2f}"
              f" (goal <= 10, lines <= {args.members})")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
