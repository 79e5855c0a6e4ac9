#!/usr/bin/env python3
"""Times the built kelvora against the bare system calls of the same job.

Scenarios (sparse files made with truncate, report sent to /dev/null):
  a  N base names, each as .zip and .arj with random sizes (N and N/10)
  b  one base name with N extensions, .zip and .arj among them, those two listed
  c  N files of which none is a member
Prints seconds for each run (best of --repeat), the ratio to the bare calls, the
ratio of the run at N to the run at N/10, and the peak resident memory.

  python3 bench/run.py [--binary build/kelvora] [--scale 1.0] [--repeat 3]
"""
import argparse, os, random, shutil, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))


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
    else:
        for i in range(n):
            yield f"file{i:06d}.txt", rng.randrange(1, 100_000)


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


def best_of(repeat, kind, n, command_for, work):
    best, peak = None, 0
    for r in range(repeat):
        directory = os.path.join(work, f"{kind}{n}-{r}")
        make_files(directory, scenario(kind, n, random.Random(n)))
        os.sync()
        seconds, rss = timed(command_for(directory))
        shutil.rmtree(directory)
        best = seconds if best is None else min(best, seconds)
        peak = max(peak, rss)
    return best, peak


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--binary", default=os.path.join(HERE, "..", "build", "kelvora"))
    p.add_argument("--scale", type=float, default=1.0)
    p.add_argument("--repeat", type=int, default=3)
    args = p.parse_args()
    work = tempfile.mkdtemp(prefix="kelvora-bench-")
    bare = os.path.join(work, "bare")
    subprocess.run(["cc", "-O2", "-o", bare, os.path.join(HERE, "bare.c")], check=True)
    sizes = {"a": 100_000, "b": 46_000, "c": 200_000}
    print(f"{'scenario':10} {'files':>8} {'kelvora s':>10} {'bare s':>8} {'ratio':>6} "
          f"{'peak MB':>8}")
    try:
        for kind in "abc":
            runs = {}
            for n in (int(sizes[kind] * args.scale) // 10, int(sizes[kind] * args.scale)):
                ours, rss = best_of(args.repeat, kind, n,
                                    lambda d: [args.binary, d, ".zip", ".arj"], work)
                # The bare job erases as many files: every .zip of a, one file of b.
                suffix = {"a": ".zip", "b": "ONE.zip", "c": ".none"}[kind]
                theirs, _ = best_of(args.repeat, kind, n, lambda d: [bare, d, suffix], work)
                files = n * 2 if kind == "a" else n
                runs[n] = ours
                print(f"{kind:10} {files:8d} {ours:10.3f} {theirs:8.3f} {ours / theirs:6.2f} "
                      f"{rss / 1024:8.1f}")
            small, large = sorted(runs)
            print(f"{kind:10} growth N/10 -> N: {runs[large] / runs[small]:.1f}x")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
