#!/usr/bin/env python3
"""Speed of the LZMA and LZMA2 decoders (archive/lzma.cpp) beside liblzma's.

Makes text of random words, a mix of it and random bytes, an x86 program, and
real text (the C headers of /usr/include, where there are any), packs each with Python's lzma module (preset 6) as raw
LZMA and LZMA2, and times the decoders alone in memory (bench/lzma_decode.cpp,
built here with -O2 as the core is) against liblzma decoding the same streams
through Python. Prints MB/s of decoded bytes, best of --repeat.

  python3 bench/lzma_decode.py [--mb 20] [--repeat 5]
"""
import argparse, lzma, os, random, shutil, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def contents(mb):
    r = random.Random(1)
    words = [bytes(r.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(r.randint(2, 9)))
             for _ in range(3000)]
    text = bytearray()
    while len(text) < mb << 20:
        text += b" ".join(r.choice(words) for _ in range(12)) + b"\n"
    text = bytes(text[: mb << 20])
    mixed = bytearray()
    for i in range(0, len(text), 1 << 16):
        mixed += text[i:i + (1 << 16)] if (i >> 16) % 3 else r.randbytes(1 << 16)
    code = open(shutil.which("7zz") or shutil.which("ls"), "rb").read()
    found = {"words": text, "mixed": bytes(mixed), "code": code}
    # Real text, where the machine has it: C headers, as source trees are.
    headers = bytearray()
    for top, _, files in sorted(os.walk("/usr/include")):
        for name in sorted(files):
            if name.endswith(".h") and len(headers) < mb << 20:
                with open(os.path.join(top, name), "rb") as f:
                    headers += f.read()
    if len(headers) >= 1 << 20:
        found["headers"] = bytes(headers[: mb << 20])
    return found


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=int, default=20)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="kelvora-lzma-bench-")
    try:
        exe = os.path.join(work, "lzma_decode")
        subprocess.run(["g++", "-std=c++20", "-O2", "-ffreestanding", "-fno-exceptions", "-fno-rtti",
                        "-I", ROOT, "-I", os.path.join(ROOT, "common/profile/posix"),
                        os.path.join(HERE, "lzma_decode.cpp"),
                        os.path.join(ROOT, "archive/lzma.cpp"), os.path.join(ROOT, "archive/filters.cpp"),
                        os.path.join(ROOT, "archive/packed.cpp"), "-o", exe], check=True)
        print("%-8s %-6s %10s %10s %12s %8s" % ("content", "coder", "MB", "packed MB", "kelvora MB/s",
                                                "liblzma"))
        for name, data in contents(args.mb).items():
            for coder in ("lzma", "lzma2"):
                fid = lzma.FILTER_LZMA1 if coder == "lzma" else lzma.FILTER_LZMA2
                f = [{"id": fid, "preset": 6, "dict_size": 8 << 20}]
                packed = lzma.compress(data, lzma.FORMAT_RAW, filters=f)
                path = os.path.join(work, name + "." + coder)
                open(path, "wb").write(packed)
                props = "5d00008000" if coder == "lzma" else "16"
                out = subprocess.run([exe, coder, props, path, str(len(data)), str(args.repeat)],
                                     check=True, capture_output=True, text=True).stdout
                ours = float(out)
                best = 1e9
                for _ in range(args.repeat):
                    t0 = time.perf_counter()
                    lzma.decompress(packed, lzma.FORMAT_RAW, filters=f)
                    best = min(best, time.perf_counter() - t0)
                mb = len(data) / 1e6
                print("%-8s %-6s %10.1f %10.1f %12.1f %8.1f" % (name, coder, mb, len(packed) / 1e6,
                                                                 mb / ours, mb / best))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
