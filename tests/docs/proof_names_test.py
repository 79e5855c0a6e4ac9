"""Every test SECURITY.md gives as a promise's proof exists: a GoogleTest name
(Suite.Test, whichever profile prefix CTest gives it), a DOSBox or Wine case
(dos.case, win.case, or a family dos.case_*), a corpus replay, or a fuzz target.
A proof renamed or dropped would leave the promise without its test."""
import pathlib
import re
import subprocess
import sys

source, build = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
text = (source / "SECURITY.md").read_text()
listed = subprocess.run(["ctest", "-N"], cwd=build, capture_output=True, text=True, check=True).stdout
tests = set(re.findall(r"Test +#\d+: (\S+)", listed))
# The fuzz targets are those tools/fuzz.sh runs, which is what CI runs.
run_list = re.search(r"for target in (.*?); do", (source / "tools/fuzz.sh").read_text(), re.S).group(1)
fuzzers = {"fuzz_" + target for target in run_list.replace("\\", " ").split()}

missing = []
for name in sorted(set(re.findall(r"`([^`\s]+)`", text))):
    if re.fullmatch(r"[A-Z][A-Za-z]+\.[A-Z][a-z][A-Za-z]+", name):
        if name != "Suite.Test" and not any(t == name or t.endswith("." + name) for t in tests):
            missing.append(name)
    elif re.fullmatch(r"(dos|win|fuzz_corpus)\.[a-z0-9_]+\*?", name):
        stem = name.rstrip("*")
        if not any(t == stem or (name.endswith("*") and t.startswith(stem)) for t in tests):
            missing.append(name)
    elif re.fullmatch(r"fuzz_[a-z_]+", name) and name not in fuzzers:
        missing.append(name)

if missing:
    sys.exit("SECURITY.md names tests that do not exist: " + ", ".join(missing))
print("every proof SECURITY.md names exists")
