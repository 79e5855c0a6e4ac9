#!/usr/bin/env python3
"""Times --same-content where it decodes every copy, beside an archive tester.

Scenario of real size: GROUPS base names, each as a .zip (zip -9), an .arj (arj -m1)
and an .lzh (lha) of one content: 50 files, about 1 MB packed in all, text and
incompressible data mixed; in a tenth of the groups one file differs in the .arj
and .lzh. Each content's archives are made once and copied into every group.

Programs, taking turns within each round (the median of --rounds counts):
  same-content  kelvora --same-content --dry-run: headers of all, then every copy
                that would be erased decoded in full and compared
  tester        7zz t on each archive, one run per archive (7-Zip tests all three
                formats; the fastest tester here)
  plain         kelvora --dry-run, by size alone
Prints seconds, the ratio of same-content to the tester (goal: at most 1.0), the
megabytes decoded, and kelvora's peak resident memory.

  python3 bench/decoded_groups.py [--binary build/kelvora] [--groups 100] [--rounds 3]
"""
import argparse, os, random, shutil, statistics, subprocess, sys, tempfile, time


def make_content(folder, changed, rng):
    os.makedirs(folder)
    words = [f"word{i}" for i in range(400)]
    for i in range(50):
        path = os.path.join(folder, f"FILE{i:02d}.DAT" if i % 5 == 0 else f"FILE{i:02d}.TXT")
        if i % 5 == 0:
            data = bytes(rng.getrandbits(8) for _ in range(12_000))
        else:
            data = " ".join(rng.choice(words) for _ in range(9_000)).encode()
        if changed and i == 7:
            data += b"changed\n"
        with open(path, "wb") as f:
            f.write(data)


def make_archives(work):
    made = {}
    for variant in ("same", "changed"):
        src = os.path.join(work, variant)
        make_content(src, variant == "changed", random.Random(1))
        names = sorted(os.listdir(src))
        subprocess.run(["zip", "-q", "-X", "-9", "a.zip"] + names, cwd=src, check=True)
        subprocess.run(["arj", "a", "-y", "-m1", "a.arj"] + names, cwd=src, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["lha", "a", "a.lzh"] + names, cwd=src, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        made[variant] = {ext: os.path.join(src, "a." + ext) for ext in ("zip", "arj", "lzh")}
    return made


def fill(directory, made, groups):
    shutil.rmtree(directory, ignore_errors=True)
    os.makedirs(directory)
    paths = []
    for g in range(groups):
        variant = "changed" if g % 10 == 0 else "same"
        for ext, path in made[variant].items():
            source = made["same"][ext] if ext == "zip" else path
            target = os.path.join(directory, f"G{g:05d}.{ext}")
            shutil.copyfile(source, target)
            paths.append(target)
    return paths


def timed(commands):
    start = time.perf_counter()
    for command in commands:
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/kelvora")
    parser.add_argument("--groups", type=int, default=100)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    binary = os.path.abspath(args.binary)
    for tool in ("zip", "arj", "lha", "7zz"):
        if not shutil.which(tool):
            sys.exit(f"decoded_groups: {tool} is needed")
    work = tempfile.mkdtemp(prefix="kelvora-decoded-")
    try:
        made = make_archives(os.path.join(work, "made"))
        directory = os.path.join(work, "dls")
        paths = fill(directory, made, args.groups)
        packed = sum(os.path.getsize(p) for p in paths)
        programs = {
            "same-content": [[binary, directory, ".zip", ".arj", ".lzh", "--same-content", "--dry-run"]],
            "tester": [["7zz", "t", "-bd", p] for p in paths],
            "plain": [[binary, directory, ".zip", ".arj", ".lzh", "--dry-run"]],
        }
        times = {name: [] for name in programs}
        for _ in range(args.rounds):
            for name, commands in programs.items():
                times[name].append(timed(commands))
        child = subprocess.Popen(programs["same-content"][0], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        peak = os.wait4(child.pid, 0)[2].ru_maxrss
        print(f"{len(paths)} archives, {packed / 1e6:.1f} MB packed")
        for name, values in times.items():
            print(f"  {name:13s} {statistics.median(values):8.3f} s")
        ratio = statistics.median(times["same-content"]) / statistics.median(times["tester"])
        print(f"  same-content / tester: {ratio:.2f} (goal: at most 1.0)")
        print(f"  peak memory of kelvora --same-content: {peak / 1024:.1f} MB")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
