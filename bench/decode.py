#!/usr/bin/env python3
"""Times the own inflate against 7-Zip's tester on the same zips, side by side.

Makes about 100 MB of files (text, source-like lines, and a mix of text with
bytes that do not compress), packs them with zip -9 and with 7-Zip's Deflate64,
builds bench/decode_bench.cpp with the core's flags at -O2, and prints for each
zip: the best of --repeat runs of the own inflate with the CRC-32 checked (as a
listing check would), without it (the decoder alone), and of `7zz t` (which also
checks CRCs; `-mmt1` keeps it to one thread, as the own decoder is).

  python3 bench/decode.py [--megabytes 100] [--repeat 3] [--keep DIR]
"""
import argparse, os, random, shutil, subprocess, sys, tempfile, time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORE = ["archive/inflate.cpp", "archive/shrink.cpp", "archive/implode.cpp", "archive/packed.cpp",
        "archive/crc.cpp"]


def make_files(folder, megabytes):
    rng = random.Random(26)
    words = [w.encode() for w in (
        "the archive of old disks keeps a copy and DOS files which were small ZIP in 1989 "
        "lost bytes kept collector mirror download shareware game level sound driver").split()]
    part = megabytes * 1000000 // 3
    with open(os.path.join(folder, "text.txt"), "wb") as f:
        out, n = [], 0
        while n < part:
            line = b" ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + b"\n"
            out.append(line)
            n += len(line)
        f.write(b"".join(out)[:part])
    with open(os.path.join(folder, "source.c"), "wb") as f:
        out, n, i = [], 0, 0
        while n < part:
            line = (b"    if (entry[%d].size > limit_%d) return fail(%d, \"%s\");\n"
                    % (i % 977, i % 13, i, rng.choice(words)))
            out.append(line)
            n += len(line)
            i += 1
        f.write(b"".join(out)[:part])
    with open(os.path.join(folder, "mixed.bin"), "wb") as f:
        n = 0
        while n < part:
            chunk = rng.randbytes(rng.randint(1000, 30000)) if rng.random() < 0.3 else \
                b" ".join(rng.choice(words) for _ in range(rng.randint(200, 3000)))
            chunk = chunk[:part - n]
            f.write(chunk)
            n += len(chunk)


def best(command, repeat, cwd=None):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=int, default=100)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--keep", help="make the files in DIR and keep them")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="kelvora-decode-")
    os.makedirs(work, exist_ok=True)
    try:
        binary = os.path.join(work, "decode_bench")
        subprocess.run(["g++", "-std=c++20", "-O2", "-ffreestanding", "-fno-exceptions", "-fno-rtti",
                        "-I" + ROOT, "-I" + os.path.join(ROOT, "common/profile/posix"), "-c"]
                       + [os.path.join(ROOT, s) for s in CORE], cwd=work, check=True)
        objects = [os.path.join(work, os.path.basename(s).replace(".cpp", ".o")) for s in CORE]
        subprocess.run(["g++", "-std=c++20", "-O2", "-I" + ROOT, "-I" + os.path.join(ROOT, "common/profile/posix"),
                        os.path.join(ROOT, "bench/decode_bench.cpp")] + objects + ["-o", binary],
                       cwd=work, check=True)
        files = os.path.join(work, "files")
        if not os.path.isdir(files):
            os.makedirs(files)
            make_files(files, args.megabytes)
        names = sorted(os.listdir(files))
        zips = {"zip -9 (deflate)": os.path.join(work, "deflate.zip"),
                "7zz Deflate64 -mx5": os.path.join(work, "deflate64.zip")}
        if not os.path.exists(zips["zip -9 (deflate)"]):
            subprocess.run(["zip", "-q", "-X", "-9", zips["zip -9 (deflate)"]] + names, cwd=files, check=True)
        if not os.path.exists(zips["7zz Deflate64 -mx5"]):
            subprocess.run(["7zz", "a", "-bd", "-y", "-tzip", "-mm=Deflate64", "-mx5",
                            zips["7zz Deflate64 -mx5"]] + names, cwd=files, check=True, stdout=subprocess.DEVNULL)
        print(f"{'zip':22} {'MB out':>8} {'inflate+crc':>14} {'inflate':>14} {'7zz t -mmt1':>14} {'7zz t':>14}")
        for label, path in zips.items():
            out = subprocess.run([binary, path, str(args.repeat)], check=True, capture_output=True,
                                 text=True).stdout.split("\n")
            crc = out[0].split()
            bare = out[1].split()
            made = int(crc[1]) / 1e6
            single = best(["7zz", "t", "-mmt1", path], args.repeat)
            multi = best(["7zz", "t", path], args.repeat)
            print(f"{label:22} {made:8.1f} {float(crc[2]):7.3f}s {float(crc[3]):4.0f}MB/s"
                  f" {float(bare[2]):7.3f}s {float(bare[3]):4.0f}MB/s"
                  f" {single:7.3f}s {made / single:4.0f}MB/s {multi:7.3f}s {made / multi:4.0f}MB/s")
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
