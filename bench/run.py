#!/usr/bin/env python3
"""Times the built kelvora against three floors and a plain script doing the same job.

Floors (small C programs of the bench's own, built here):
  least  what a prune must ask of the kernel: one pass over the directory, one
         fstatat per file compared, and per erased file one written line, one
         fstatat and one unlinkat (bench/least.c)
  held   the least with each compared file held open from its comparison to its
         erasure, as kelvora holds it: per file compared an open without following
         a link, an fstat of the file held and its close, and per erased file one
         written line, one fstatat and one unlinkat (bench/held.c)
  bare   one pass over the directory with an fstatat per entry, and an unlinkat per
         file to be erased (bench/bare.c)
  python a plain script: os.scandir, a stat only for members of groups of two or
         more (bench/prune.py)

Scenarios (sparse files made with truncate, report sent to /dev/null):
  a  N base names, each as .zip and .arj with random sizes (N and N/10)
  b  one base name with N extensions, .zip and .arj among them, those two listed
  c  N files of which none is a member
  d  a downloads folder of N names: 60% a lone .zip, 20% a .zip and .arj pair,
     20% a .pdf
Prints seconds for each program (the median of --rounds rounds, or with --take best
the best of them), kelvora's ratio to each, the ratio of kelvora's run at N to its
run at N/10, and kelvora's peak resident memory. Medians of seven rounds or more
keep the ratios within a few hundredths from one run to the next on a quiet
machine; the best of three swings by a tenth.

  python3 bench/run.py [--binary build/kelvora] [--scale 1.0] [--rounds 7] [--take median]
"""
import argparse, os, random, shutil, statistics, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = {"a": 100_000, "b": 46_656, "c": 200_000, "d": 100_000}


def make_files(directory, names_and_sizes):
    os.makedirs(directory)
    for name, size in names_and_sizes:
        fd = os.open(os.path.join(directory, name), os.O_CREAT | os.O_WRONLY, 0o644)
        os.ftruncate(fd, size)
        os.close(fd)


def scenario(kind, n, rng):
    if kind == "a":
        for i in range(n):
            sizes = rng.sample(range(1, 10_000_000), 2)
            yield f"item{i:06d}.zip", sizes[0]
            yield f"item{i:06d}.arj", sizes[1]
    elif kind == "b":
        yield "ONE.zip", 2000
        yield "ONE.arj", 1000
        for i in range(n - 2):
            yield f"ONE.x{i:05d}", rng.randrange(1, 100_000)
    elif kind == "c":
        for i in range(n):
            yield f"file{i:06d}.txt", rng.randrange(1, 100_000)
    else:
        # Of each pair the .zip is the larger, so the files erased are exactly the
        # pairs' .zip files, which the bare floor finds by their suffix "p.zip".
        for i in range(n):
            kind_of = i % 5
            if kind_of < 3:
                yield f"dl{i:06d}s.zip", rng.randrange(1, 10_000_000)
            elif kind_of == 3:
                small = rng.randrange(1, 5_000_000)
                yield f"dl{i:06d}p.zip", small + rng.randrange(1, 5_000_000)
                yield f"dl{i:06d}p.arj", small
            else:
                yield f"dl{i:06d}d.pdf", rng.randrange(1, 10_000_000)


def file_count(kind, n):
    return {"a": 2 * n, "b": n, "c": n, "d": n + n // 5}[kind]


GNU_TIME = shutil.which("time", path="/usr/bin:/bin")


def timed(command):
    """Seconds of wall time and peak resident KB of one run. The peak comes from GNU
    time, a small parent: a fork of this interpreter would report its own size."""
    peak_file = tempfile.mktemp(prefix="kelvora-peak-")
    if GNU_TIME:
        command = [GNU_TIME, "-f", "%M", "-o", peak_file] + command
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        subprocess.run(command, stdout=null, check=False)
        seconds = time.perf_counter() - start
    peak = 0
    if GNU_TIME:
        with open(peak_file) as f:
            peak = int(f.read().split()[-1])
        os.unlink(peak_file)
    return seconds, peak


def measure(rounds, take, kind, n, commands, work):
    """Seconds of each command (the median or the best of its rounds), and each
    one's peak KB. The commands take turns within each round, so that a machine
    slowing down or speeding up mid-run weighs on all of them alike."""
    times, peak = {}, {}
    for r in range(rounds):
        for name, command_for in commands.items():
            directory = os.path.join(work, f"{kind}{n}-{name}-{r}")
            make_files(directory, scenario(kind, n, random.Random(n)))
            os.sync()
            seconds, rss = timed(command_for(directory))
            shutil.rmtree(directory)
            times.setdefault(name, []).append(seconds)
            peak[name] = max(peak.get(name, 0), rss)
    pick = statistics.median if take == "median" else min
    return {name: pick(t) for name, t in times.items()}, peak


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--binary", default=os.path.join(HERE, "..", "build", "kelvora"))
    p.add_argument("--scale", type=float, default=1.0)
    p.add_argument("--rounds", "--repeat", type=int, default=7)
    p.add_argument("--take", choices=("median", "best"), default="median")
    p.add_argument("--only", default="abcd", help="the scenarios to run, e.g. cd")
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="kelvora-bench-")
    floors = {}
    for floor in ("least", "held", "bare"):
        floors[floor] = os.path.join(work, floor)
        subprocess.run(["cc", "-O2", "-o", floors[floor], os.path.join(HERE, floor + ".c")],
                       check=True)
    script = [sys.executable, os.path.join(HERE, "prune.py")]
    exts = [".zip", ".arj"]
    # The bare job erases as many files: every .zip of a and of d's pairs, one of b.
    bare_suffix = {"a": ".zip", "b": "ONE.zip", "c": ".none", "d": "p.zip"}
    print(f"{args.take} of {args.rounds} rounds, seconds")
    print(f"{'':3} {'files':>8} {'kelvora':>8} {'least':>7} {'held':>7} {'bare':>7} {'python':>7} "
          f"{'/least':>7} {'/held':>6} {'/bare':>6} {'/python':>8} {'peak MB':>8}")
    try:
        for kind in args.only:
            runs = {}
            for n in (int(SIZES[kind] * args.scale) // 10, int(SIZES[kind] * args.scale)):
                seconds, peak = measure(args.rounds, args.take, kind, n, {
                    "kelvora": lambda d: [args.binary, d] + exts,
                    "least": lambda d: [floors["least"], d] + exts,
                    "held": lambda d: [floors["held"], d] + exts,
                    "bare": lambda d: [floors["bare"], d, bare_suffix[kind]],
                    "python": lambda d: script + [d] + exts,
                }, work)
                ours, least, held, bare, python = (
                    seconds[k] for k in ("kelvora", "least", "held", "bare", "python"))
                rss = peak["kelvora"]
                runs[n] = ours
                print(f"{kind:3} {file_count(kind, n):8d} {ours:8.3f} {least:7.3f} {held:7.3f} "
                      f"{bare:7.3f} {python:7.3f} {ours / least:7.2f} {ours / held:6.2f} "
                      f"{ours / bare:6.2f} {ours / python:8.2f} {rss / 1024:8.1f}", flush=True)
            small, large = sorted(runs)
            print(f"{kind:3} growth N/10 -> N: {runs[large] / runs[small]:.1f}x", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
