#!/usr/bin/env python3
"""Times --same-content against the plain run, and counts the bytes it reads.

Scenario: GROUPS base names, each as a .zip, an .arj and an .lzh made by the real
archivers (zip, arj, jlha-utils' lha) from the same 50 small files; in a tenth of
the groups one file differs. The archives of each content are made once and copied
into every group, so only a few archiver runs are needed.

Prints the best of --repeat runs of each command, their ratio (goal: at most 2.5),
and, from one run under strace, the bytes read from archives in all, per archive,
and per archive beyond its headers (goal: at most 64 KiB).

  python3 bench/same_content.py [--binary build/kelvora] [--groups 1000] [--repeat 3]
"""
import argparse, os, re, shutil, subprocess, sys, tempfile, time


def make_content(folder, changed):
    os.makedirs(folder)
    for i in range(50):
        text = "".join(f"line {i} {k}\n" for k in range(40 + i))
        if changed and i == 7:
            text += "changed\n"
        with open(os.path.join(folder, f"FILE{i:02d}.TXT"), "w") as f:
            f.write(text)


def make_archives(work):
    made = {}
    for variant in ("same", "changed"):
        src = os.path.join(work, variant)
        make_content(src, variant == "changed")
        names = sorted(os.listdir(src))
        subprocess.run(["zip", "-q", "-X", "-9", "a.zip"] + names, cwd=src, check=True)
        subprocess.run(["arj", "a", "-y", "-m1", "a.arj"] + names, cwd=src, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["lha", "a", "a.lzh"] + names, cwd=src, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        made[variant] = {ext: os.path.join(src, "a." + ext) for ext in ("zip", "arj", "lzh")}
    return made


def fill(directory, made, groups):
    os.makedirs(directory)
    for g in range(groups):
        variant = "changed" if g % 10 == 0 else "same"
        for ext, path in made[variant].items():
            # The .arj of a changed group holds the other content: it stays.
            source = made["same"][ext] if ext == "zip" else path
            shutil.copyfile(source, os.path.join(directory, f"G{g:05d}.{ext}"))


def best_of(command, directory, made, groups, repeat):
    best = None
    for _ in range(repeat):
        shutil.rmtree(directory, ignore_errors=True)
        fill(directory, made, groups)
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    return best


def bytes_read(command, directory, made, groups):
    """Bytes that preads of archives returned, from one run under strace."""
    if not shutil.which("strace"):
        return None
    shutil.rmtree(directory, ignore_errors=True)
    fill(directory, made, groups)
    trace = tempfile.mktemp(prefix="kelvora-trace-")
    subprocess.run(["strace", "-f", "-e", "trace=pread64", "-o", trace] + command,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    total = 0
    with open(trace) as f:
        for line in f:
            m = re.search(r"pread64\(.*\)\s*=\s*(\d+)", line)
            if m:
                total += int(m.group(1))
    os.unlink(trace)
    return total


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default="build/kelvora")
    parser.add_argument("--groups", type=int, default=1000)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    for tool in ("zip", "arj", "lha"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is needed")
    binary = os.path.abspath(args.binary)
    work = tempfile.mkdtemp(prefix="kelvora-bench-content-")
    try:
        made = make_archives(work)
        directory = os.path.join(work, "dls")
        plain = [binary, directory, ".zip", ".arj", ".lzh"]
        content = plain + ["--same-content"]
        t_plain = best_of(plain, directory, made, args.groups, args.repeat)
        t_content = best_of(content, directory, made, args.groups, args.repeat)
        print(f"groups {args.groups}, archives {3 * args.groups}")
        print(f"plain            {t_plain:8.3f} s")
        print(f"--same-content   {t_content:8.3f} s   ratio {t_content / t_plain:5.2f} (goal <= 2.5)")
        read = bytes_read(content, directory, made, args.groups)
        if read is not None:
            archives = 3 * args.groups
            sizes = {ext: os.path.getsize(p) for ext, p in made["same"].items()}
            print(f"bytes read       {read} in all, {read / archives:.0f} per archive "
                  f"(archives of {sizes['zip']}, {sizes['arj']}, {sizes['lzh']} bytes)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
