#!/usr/bin/env python3
"""The downloads for DOS and Windows users: what each zip holds, in the
conventions of its system, and that what it says is what the programs do.

  dist_test.py CASE --build DIR --cmake CMAKE --version V --dos ON|OFF
               --windows ON|OFF --wine-base DIR

CASE is one of:
  make         cmake --build DIR --target dist makes the zip of each program built,
               and makes the same bytes again under another time zone and umask
  contents     each zip lists exactly its files, in order, dated alike; the DOS
               names 8.3 upper case; every text CR LF and UTF-8, the DOS ones ASCII
               within 79 columns, FILE_ID.DIZ within 10 lines of 45; the programs
               are the ones built
  drift        the options and exit codes the texts list are README's and the
               manual's, and every option on the program's usage screen is listed
  dos_run      KELVORA.COM unpacked into a fresh folder runs KELVORA.TXT's example
               under DOSBox and writes what the example's screen shows between
               the command and the next prompt, byte for byte (empty lines
               included), naming the files of the README's typical report; its
               preview example writes the same and changes nothing; its usage
               screen is the one KELVORA.TXT shows, it takes every option
               listed, and its --version line is the one KELVORA.TXT quotes;
               the DOS texts write the version in one form, and say nothing
               that holds only on other systems
  windows_run  kelvora.exe unpacked into a fresh folder runs the README's first
               Windows example under Wine in C:\\Downloads and writes the README's
               typical report; it takes every option README.txt lists
  linux_run    every example of README.md and the manual that prunes a directory
               runs the Linux program on the README's sample, at a path as long as
               the one they show, and writes their typical report byte for byte;
               the messages README.md quotes are the program's own
  proofs       every test SECURITY.md names as a proof is one the build has: a
               GoogleTest Suite.Test of a test program, a dos. or win. CTest name,
               a fuzz target CI runs

Exit code 77 means skipped: zip, unzip or python's zipfile missing (unless
KELVORA_REQUIRE_PACKAGING=1), DOSBox missing (unless KELVORA_REQUIRE_EMULATOR=1),
kelvora.exe or Wine missing (unless KELVORA_REQUIRE_WINE=1).
"""
import argparse, os, re, shlex, shutil, subprocess, sys, tempfile, zipfile

# The runners are imported from the source tree, which should stay as it is.
sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "dos"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "windows"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "dist"))
import emulator_test  # noqa: E402
import make_dist  # noqa: E402
import wine_test  # noqa: E402

SKIP = 77
DOS_FILES = ["FILE_ID.DIZ", "KELVORA.COM", "KELVORA.TXT", "LICENSE.TXT"]
WINDOWS_FILES = ["LICENSE.txt", "README.txt", "kelvora.exe"]
# The codes a DOS user must be able to look up.
DOS_CODES = {"0", "1", "2", "3", "4", "8", "255"}
OPTION = r"(?:--?|/)[^\s:,;()\"`]*"


class Failure(Exception):
    pass


class Skipped(Exception):
    pass


def skip_unless(variable, reason):
    if os.environ.get(variable) == "1":
        raise Failure(f"{reason}, and {variable}=1 requires it")
    raise Skipped(reason)


def zips(a):
    made = []
    if a.dos == "ON":
        made.append(("DOS", os.path.join(a.build, f"kelvora-{a.version}-dos.zip"), DOS_FILES))
    if a.windows == "ON":
        made.append(("Windows", os.path.join(a.build, f"kelvora-{a.version}-windows-x64.zip"),
                     WINDOWS_FILES))
    return made


def need_packaging_tools():
    for tool in ("zip", "unzip"):
        if not shutil.which(tool):
            skip_unless("KELVORA_REQUIRE_PACKAGING", f"{tool} is not installed")


def members(path):
    if not os.path.exists(path):
        raise Failure(f"no {os.path.basename(path)}: run the make case (the dist target) first")
    with zipfile.ZipFile(path) as z:
        return {i.filename: z.read(i) for i in z.infolist()}, z.infolist()


def text_lines(data, name):
    """The lines of a text that ends every line in CR LF, without their ends."""
    if not data.endswith(b"\r\n"):
        raise Failure(f"{name} does not end in CR LF")
    body = data[:-2].split(b"\r\n")
    for number, line in enumerate(body, 1):
        if b"\r" in line or b"\n" in line:
            raise Failure(f"{name} line {number} has a bare CR or LF: {line!r}")
    try:
        return [line.decode("utf-8") for line in body]
    except UnicodeDecodeError as e:
        raise Failure(f"{name} is not UTF-8: {e}")


def section(lines, title, name):
    """The lines under a heading (a line underlined with - or =) up to the next."""
    for i in range(len(lines) - 1):
        if lines[i] == title and re.fullmatch(r"[-=]+", lines[i + 1]):
            out = []
            for j in range(i + 2, len(lines)):
                if j + 1 < len(lines) and lines[j + 1] and re.fullmatch(r"[-=]+", lines[j + 1]) \
                        and len(lines[j + 1]) == len(lines[j]):
                    break
                out.append(lines[j])
            return out
    raise Failure(f'{name} has no heading "{title}"')


# ---- What the sources say ----

def readme():
    with open(os.path.join(SOURCE, "README.md"), encoding="utf-8") as f:
        return f.read()


def readme_section(title):
    body = re.search(rf"^#+ {re.escape(title)}\n(.*?)(?=^#)", readme() + "\n#", re.S | re.M)
    if not body:
        raise Failure(f'README.md has no section "{title}"')
    return body.group(1)


def readme_options(system):
    """The options README's Options list names at the head of each item that holds
    on system."""
    found = set()
    for item in re.findall(r"^- (.*)", readme_section("Options"), re.M):
        if not make_dist.is_for(item, system):
            continue
        head = re.match(r"((?:`[^`]+`(?: \([^)]*\))?(?:,| or| and)? *)+)", item)
        if head:
            found |= {c for c in re.findall(r"`([^`]+)`", head.group(1)) if re.fullmatch(OPTION, c)}
    if not found:
        raise Failure("README.md's Options list names no option")
    return found


def readme_codes():
    """Code -> meaning, from README's exit-code table."""
    return dict(re.findall(r"^\| (\d+) \| (.*) \|$", readme_section("Exit codes"), re.M))


def manual_codes():
    with open(os.path.join(SOURCE, "man", "kelvora.1.in"), encoding="utf-8") as f:
        manual = f.read()
    status = re.search(r"^\.Sh EXIT STATUS\n(.*?)^\.Sh ", manual, re.S | re.M).group(1)
    return set(re.findall(r"^\.It (\d+)$", status, re.M))


def text_options(lines, name):
    found = set()
    for line in section(lines, "Options", name):
        item = re.match(r"^  - (.*)", line)
        if item:
            # A sign alone ("/?") is quoted in the text; a word is not.
            head = re.match(rf'((?:"?{OPTION}"?(?: \([^)]*\))?(?:,| or| and)? *)+)', item.group(1))
            if head:
                found |= set(re.findall(OPTION, head.group(1))) - {""}
    return found


def text_codes(lines, name):
    return {m.group(1) for line in section(lines, "Exit codes", name)
            if (m := re.match(r"^  (\d+) ", line))}


def screen_options(screen):
    """The options the usage screen names."""
    return set(re.findall(r"(?<![\w.])(?:--[a-z][a-z-]*|/[a-z?][a-z-]*)", screen))


def usage_block(lines):
    """The usage screen as KELVORA.TXT shows it: from its title line to the next heading."""
    body = section(lines, "Running it", "KELVORA.TXT")
    start = next((i for i, l in enumerate(body) if l.startswith("KELVORA v")), None)
    if start is None:
        raise Failure("KELVORA.TXT shows no usage screen")
    shown = body[start:]
    while shown and not shown[-1]:
        shown.pop()
    return shown


def code_lines(lines, prefix):
    return [l[4:] for l in lines if l.startswith("    " + prefix)]


def report_of(lines):
    """The report a text shows: its first run of Erasing/Keeping lines."""
    shown, started = [], False
    for l in lines:
        if re.match(r"^    (Erasing|Keeping): ", l):
            shown.append(l[4:])
            started = True
        elif started:
            break
    if not shown:
        raise Failure("no report shown")
    return shown


def as_output(shown):
    """What the program writes for one group: an empty line, the lines, an empty line."""
    return b"\r\n" + b"".join(l.encode() + b"\r\n" for l in shown) + b"\r\n"


def example_screen(lines):
    """KELVORA.TXT's example as a DOS screen shows it: the command typed at a
    "C:\\>" prompt, and the lines up to the next prompt, empty ones included."""
    for i, l in enumerate(lines):
        if l.startswith("    C:\\>KELVORA "):
            for j in range(i + 1, len(lines)):
                if lines[j].startswith("    C:\\>"):
                    return l[len("    C:\\>KELVORA "):], [x[4:] for x in lines[i + 1:j]]
            raise Failure("KELVORA.TXT's example screen ends without a prompt")
    raise Failure("KELVORA.TXT shows no example at a C:\\> prompt")


def as_written(shown):
    """The bytes a screen's lines are, each ended by CR LF."""
    return b"".join(l.encode() + b"\r\n" for l in shown)


# What README says of other systems, which must not reach the DOS manual: links,
# Unicode dashes, search permissions, a working directory that is gone, Linux's
# preview limit.
NOT_ON_DOS = (r"\blinks?\b", r"U\+20", "permission", "working directory is gone", "786,432")
VERSION_FORM = r"v?\d+\.\d+\.\d+"


def check_dos_words(data, version):
    problems = []
    for name in ("KELVORA.TXT", "FILE_ID.DIZ"):
        text = "\n".join(text_lines(data[name], name))
        problems += [f"{name} writes the version as {v}, not {version}"
                     for v in re.findall(VERSION_FORM, text) if v != version]
        problems += [f"{name} says {phrase!r}, which does not hold on DOS"
                     for phrase in NOT_ON_DOS if re.search(phrase, text, re.I)]
    return problems


def files_and_sizes(shown):
    return [(verb, re.split(r"[\\/]", name)[-1], size)
            for verb, name, size in (re.match(r"^(\w+): (\S+) +([\d,]+) bytes$", l).groups()
                                     for l in shown)]


# ---- The cases ----

def case_make(a):
    need_packaging_tools()
    for _, path, _ in zips(a):
        if os.path.exists(path):
            os.remove(path)

    def build(env):
        run = subprocess.run([a.cmake, "--build", a.build, "--target", "dist"], env=env,
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise Failure(f"the dist target failed:\n{run.stdout}{run.stderr}")

    build(dict(os.environ))
    first = {}
    for _, path, _ in zips(a):
        if not os.path.exists(path):
            raise Failure(f"the dist target made no {os.path.basename(path)}")
        with open(path, "rb") as f:
            first[path] = f.read()
    others = {f"kelvora-{a.version}-dos.zip": a.dos,
              f"kelvora-{a.version}-windows-x64.zip": a.windows}
    for name, built in others.items():
        if built != "ON" and os.path.exists(os.path.join(a.build, name)):
            raise Failure(f"{name} is there though its program is not built")
    # Another zone and umask, a second later: the same bytes.
    old = os.umask(0o077)
    try:
        build(dict(os.environ, TZ="Pacific/Kiritimati"))
    finally:
        os.umask(old)
    for path, data in first.items():
        with open(path, "rb") as f:
            if f.read() != data:
                raise Failure(f"{os.path.basename(path)} changed when made again")


def case_contents(a):
    need_packaging_tools()
    for system, path, expected in zips(a):
        name = os.path.basename(path)
        test = subprocess.run(["unzip", "-tq", path], capture_output=True, text=True)
        if test.returncode != 0:
            raise Failure(f"unzip -t {name}: {test.stdout}{test.stderr}")
        listed = subprocess.run(["unzip", "-Z1", path], capture_output=True,
                                text=True).stdout.split()
        if listed != expected:
            raise Failure(f"{name} lists {listed}, want {expected}")
        data, infos = members(path)
        if len({i.date_time for i in infos}) != 1:
            raise Failure(f"{name}: the files carry different dates: "
                          f"{[i.date_time for i in infos]}")
        program = os.path.join(a.build, "KELVORA.COM" if system == "DOS" else "kelvora.exe")
        inside = "KELVORA.COM" if system == "DOS" else "kelvora.exe"
        with open(program, "rb") as f:
            if data[inside] != f.read():
                raise Failure(f"{name}: {inside} is not the program built")
        for member, content in data.items():
            if member == inside:
                continue
            lines = text_lines(content, member)
            if system != "DOS":
                continue
            for number, line in enumerate(lines, 1):
                if any(not 32 <= ord(c) <= 126 for c in line):
                    raise Failure(f"{member} line {number} is not plain ASCII: {line!r}")
                if len(line) > 79:
                    raise Failure(f"{member} line {number} is {len(line)} columns: {line}")
            if member == "FILE_ID.DIZ" and (len(lines) > 10 or max(map(len, lines)) > 45):
                raise Failure(f"FILE_ID.DIZ is over 10 lines of 45: {lines}")
        if system == "DOS":
            for info in infos:
                if not re.fullmatch(r"[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?", info.filename):
                    raise Failure(f"{name}: {info.filename} is not an 8.3 upper-case name")
                if info.create_system != 0:
                    raise Failure(f"{name}: {info.filename} is not marked as made under MS-DOS")


def case_drift(a):
    need_packaging_tools()
    codes, manual = readme_codes(), manual_codes()
    if set(codes) - manual:
        raise Failure(f"exit codes in README.md but not in the manual: "
                      f"{sorted(set(codes) - manual)}")
    for system, path, _ in zips(a):
        # Each text against its own program's screen.
        if system == "DOS":
            screen = make_dist.com_screen(os.path.join(a.build, "KELVORA.COM")).decode("ascii")
        else:
            screen = subprocess.run([os.path.join(a.build, "kelvora"), "--help"],
                                    capture_output=True, text=True).stdout
        on_screen = screen_options(screen)
        if not on_screen:
            raise Failure(f"the usage screen names no option: {screen}")
        options = readme_options(system)
        data, _ = members(path)
        text = "KELVORA.TXT" if system == "DOS" else "README.txt"
        lines = text_lines(data[text], text)
        listed = text_options(lines, text)
        if listed != options:
            raise Failure(f"{text} lists the options {sorted(listed)}, README.md {sorted(options)}")
        if on_screen - listed:
            raise Failure(f"{text} leaves out {sorted(on_screen - listed)}, "
                          f"which the usage screen names")
        want = {c for c, meaning in codes.items()
                if not any(meaning.startswith(f"({s})") for s in ("DOS", "Windows", "Linux")
                           if s != system)}
        got = text_codes(lines, text)
        if got != want:
            raise Failure(f"{text} lists the exit codes {sorted(got, key=int)}, "
                          f"README.md has {sorted(want, key=int)} for {system}")
        if system == "DOS" and DOS_CODES - got:
            raise Failure(f"KELVORA.TXT leaves out the exit codes "
                          f"{sorted(DOS_CODES - got, key=int)}")


def unpack(path, into):
    data, _ = members(path)
    os.makedirs(into)
    subprocess.run(["unzip", "-q", path, "-d", into], check=True)
    if sorted(os.listdir(into)) != sorted(data):
        raise Failure(f"unzip made {sorted(os.listdir(into))}")


def case_dos_run(a):
    if a.dos != "ON":
        raise Failure("KELVORA.COM is not built here, so there is no DOS zip to run")
    need_packaging_tools()
    if not emulator_test.have_tools():
        skip_unless("KELVORA_REQUIRE_EMULATOR", "DOSBox or mtools not installed")
    path = zips(a)[0][1]
    work = tempfile.mkdtemp(prefix="kelvora-dist-dos-")
    try:
        # The unpacked folder itself is drive D:, where RUN.BAT and OUT.TXT go too.
        host = os.path.join(work, "unpacked")
        unpack(path, host)
        with open(os.path.join(host, "KELVORA.TXT"), "rb") as f:
            lines = text_lines(f.read(), "KELVORA.TXT")
        command, screen_lines = example_screen(lines)
        expected = as_written(screen_lines)
        shown = report_of(lines)
        readme_report = report_of(readme_section("The Windows program").split("\n"))
        if files_and_sizes(shown) != files_and_sizes(readme_report):
            raise Failure(f"KELVORA.TXT's report {shown} is not the README's {readme_report}")
        previews = [c[len("KELVORA "):] for c in code_lines(lines, "KELVORA ") if "--dry-run" in c]
        if not previews:
            raise Failure("KELVORA.TXT shows no preview example")
        folder = os.path.join(work, "c")
        os.makedirs(os.path.join(folder, "DLS"))
        for name, size in emulator_test.DLS:
            with open(os.path.join(folder, name), "wb") as f:
                f.truncate(size)
        listed = sorted(text_options(lines, "KELVORA.TXT"))
        # Before the example: the usage screen, and each option listed alone, with
        # a mark that only an exit code below the unknown option's takes away (a
        # redirection on an "if" line makes its file whether or not it runs).
        before = ["D:\\KELVORA.COM > D:\\SCREEN.TXT",
                  "D:\\KELVORA.COM --version > D:\\VERSION.TXT",
                  f"D:\\KELVORA.COM {previews[0]} > D:\\PREVIEW.TXT"]
        for i, option in enumerate(listed):
            before += [f"echo {i} > D:\\REFUSED{i}.TXT",
                       f"D:\\KELVORA.COM {option} > D:\\OPT{i}.TXT",
                       f"if not errorlevel 4 del D:\\REFUSED{i}.TXT"]
        out, code = emulator_test.run_batch(host, [f"mount c {folder}"], "C:\\", command,
                                            before=before)
        problems = check_dos_words(members(path)[0], a.version)
        if out != expected or code != 0:
            problems.append(f"the example wrote {out!r}, exit code {code}; "
                            f"KELVORA.TXT shows {expected!r}")
        with open(os.path.join(host, "PREVIEW.TXT"), "rb") as f:
            preview = f.read()
        if preview != expected:
            problems.append(f"the preview wrote {preview!r}; KELVORA.TXT says it writes {expected!r}")
        with open(os.path.join(host, "VERSION.TXT"), "rb") as f:
            version_line = f.read().decode("ascii").rstrip("\r\n")
        if f'"{version_line}"' not in "\n".join(lines):
            problems.append(f"--version writes {version_line!r}, which KELVORA.TXT does not quote")
        left = set(os.listdir(os.path.join(folder, "DLS")))
        if left != {"NEWGAME.ARJ", "NEWGAME.TXT", "README.ZIP"}:
            problems.append(f"files left: {sorted(left)}")
        with open(os.path.join(host, "SCREEN.TXT"), "rb") as f:
            screen = [l.rstrip() for l in f.read().decode("ascii").split("\r\n")]
        while screen and not screen[-1]:
            screen.pop()
        while screen and not screen[0]:
            screen.pop(0)
        if screen != usage_block(lines):
            problems.append(f"the usage screen is\n{screen}\n"
                            f"KELVORA.TXT shows\n{usage_block(lines)}")
        if screen_options("\n".join(screen)) - set(listed):
            problems.append(f"the screen names {sorted(screen_options(chr(10).join(screen)))}, "
                            f"KELVORA.TXT lists {listed}")
        for i, option in enumerate(listed):
            if os.path.exists(os.path.join(host, f"REFUSED{i}.TXT")):
                problems.append(f"KELVORA.COM refuses {option}, which KELVORA.TXT lists")
        if problems:
            raise Failure("\n".join(problems))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def case_windows_run(a):
    need_packaging_tools()
    path = os.path.join(a.build, f"kelvora-{a.version}-windows-x64.zip")
    exe = os.path.join(a.build, "kelvora.exe")
    reason = wine_test.missing_tools(exe) if a.windows == "ON" else "kelvora.exe is not built"
    if reason:
        skip_unless("KELVORA_REQUIRE_WINE", reason)
    work = tempfile.mkdtemp(prefix="kelvora-dist-win-")
    os.chmod(work, 0o755)
    downloads = os.path.join(wine_test.prefixes(a.wine_base)[0], "drive_c", "Downloads")
    t = None
    try:
        unpacked = os.path.join(work, "unpacked")
        unpack(path, unpacked)
        with open(os.path.join(unpacked, "README.txt"), "rb") as f:
            lines = text_lines(f.read(), "README.txt")
        running = section(lines, "Running it", "README.txt")
        example = next((c for c in code_lines(running, "kelvora C:\\Downloads\\")), None)
        if example is None:
            raise Failure("README.txt shows no example in C:\\Downloads")
        shown = report_of(running)
        if shown != report_of(readme_section("The Windows program").split("\n")):
            raise Failure("README.txt's report is not the README's")
        # The example's own directory, in the test prefix's drive C:.
        shutil.rmtree(downloads, ignore_errors=True)
        os.makedirs(downloads)
        for name, size in wine_test.DLS:
            with open(os.path.join(downloads, name), "wb") as f:
                f.truncate(size)
        t = wine_test.Case(os.path.join(unpacked, "kelvora.exe"), None, a.wine_base)
        t.check(t.run(example.split()[1:]), as_output(shown), label=example)
        t.expect("files left", set(os.listdir(downloads)),
                 {"NEWGAME.ARJ", "NEWGAME.TXT", "README.ZIP"})
        listed = text_options(lines, "README.txt")
        screen = t.run([]).out.decode()
        if screen_options(screen) - listed:
            t.problems.append(f"the usage screen names {sorted(screen_options(screen))}, "
                              f"README.txt lists {sorted(listed)}")
        for option in sorted(listed):
            r = t.run([option])
            if r.code == 4:
                t.problems.append(f"kelvora.exe refuses {option}, which README.txt lists: "
                                  f"{r.err!r}")
        if t.problems:
            raise Failure("\n".join(t.problems))
    except wine_test.Failure as f:
        raise Failure(str(f))
    finally:
        if t:
            t.close()
        shutil.rmtree(downloads, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)


# The directory the Linux examples name, and the sample the typical report shows.
SHOWN_DIR = "/home/me/downloads"
SAMPLE = {"NEWGAME.ZIP": 412000, "NEWGAME.ARJ": 398761, "NEWGAME.TXT": 1834,
          "README.ZIP": 52311}
LEFT_AFTER_RUN = {"NEWGAME.ARJ", "NEWGAME.TXT", "README.ZIP"}


def manual_text():
    with open(os.path.join(SOURCE, "man", "kelvora.1.in"), encoding="utf-8") as f:
        return f.read()


def manual_examples():
    """The commands and the report of the manual's EXAMPLES, its markup undone."""
    body = re.search(r"^\.Sh EXAMPLES\n(.*?)^\.Sh ", manual_text(), re.S | re.M).group(1)
    blocks = [[l.replace("\\-", "-").replace("\\(aq", "'") for l in b.split("\n")]
              for b in re.findall(r"^\.Bd -literal[^\n]*\n(.*?)^\.Ed$", body, re.S | re.M)]
    commands = [l[2:] for b in blocks for l in b if l.startswith("$ kelvora ")]
    reports = [b[:-1] if b and b[-1] == "" else b for b in blocks
               if any(re.match(r"^(Erasing|Keeping): ", l) for l in b)]
    return commands, reports


def linux_commands():
    """README's Linux commands on one directory, each with where it came from."""
    text = readme()
    linux = text[:text.index("## The DOS program")]
    shown = [(l.strip(), "README.md") for l in linux.splitlines()
             if re.match(r"^    +build/kelvora ", l)]
    commands, _ = manual_examples()
    return shown + [(c, "kelvora.1") for c in commands]


def make_sample(where, extra=()):
    shutil.rmtree(where, ignore_errors=True)
    os.makedirs(where)
    for name, size in list(SAMPLE.items()) + list(extra):
        with open(os.path.join(where, name), "wb") as f:
            f.truncate(size)


def sample_dir(base):
    """A directory whose path has as many characters as the one the examples show,
    so that the report's columns fall where they show them."""
    room = len(SHOWN_DIR) - len(base) - 1
    if room < 1:
        raise Skipped(f"no directory path of {len(SHOWN_DIR)} characters under {base}")
    return os.path.join(base, "s" * room)


def case_linux_run(a):
    program = os.path.abspath(os.path.join(a.build, "kelvora"))
    base = tempfile.mkdtemp(prefix="kv", dir="/tmp")
    try:
        where = sample_dir(base)
        shown = report_of(readme().splitlines())
        report = as_output(shown)
        _, manual_reports = manual_examples()
        for r in manual_reports:
            if r != [""] + shown + [""]:
                raise Failure(f"the manual's report {r} is not the README's {shown}")
        problems = []
        commands = linux_commands()
        if len(commands) < 4:
            raise Failure(f"too few examples found: {commands}")
        for command, source in commands:
            words = shlex.split(command.replace("~/downloads", SHOWN_DIR))
            words = [w.replace(SHOWN_DIR, where) for w in words[1:]]
            if "--same-content" in (w.lower() for w in words):
                continue  # its sample needs archives, not sized files
            if words[:1] == ["--"]:
                continue  # names a file of its own
            make_sample(where)
            r = subprocess.run([program] + words, cwd=where, capture_output=True)
            left = set(os.listdir(where))
            preview = "--dry-run" in (w.lower() for w in words)
            want_left = set(SAMPLE) if preview else LEFT_AFTER_RUN
            out = r.stdout.replace(where.encode(), SHOWN_DIR.encode())
            if (r.returncode, out, r.stderr, left) != (0, report, b"", want_left):
                problems.append(f"{source}: {command}: code {r.returncode}, output {out!r}, "
                                f"errors {r.stderr!r}, left {sorted(left)}")
        # The messages README quotes, from the program itself.
        make_sample(where)
        quoted = [
            ((".zip", "b.zip", "c.zip"),
             "kelvora: ignored 2 arguments that are neither an extension nor an option "
             "(the first: b.zip); quote a pattern the shell would expand", None, 0),
            ((".zip", "--dryrun"), "kelvora: unknown option OPTION; nothing was changed",
             "--dryrun", 4),
        ]
        for args, line, option, code in quoted:
            if f"`{line}`" not in readme():
                problems.append(f"README.md no longer quotes {line!r}")
            if option:
                line = line.replace("OPTION", option)
            r = subprocess.run([program, where, *args], cwd=where, capture_output=True)
            if (r.returncode, r.stderr) != (code, line.encode() + b"\r\n"):
                problems.append(f"{args}: code {r.returncode}, standard error {r.stderr!r}, "
                                f"README.md: {line!r}, code {code}")
        r = subprocess.run([program, "--version"], capture_output=True)
        if f"`kelvora {a.version}`" not in readme() or r.stdout != f"kelvora {a.version}\r\n".encode():
            problems.append(f"--version writes {r.stdout!r}")
        if problems:
            raise Failure("\n".join(problems))
    finally:
        shutil.rmtree(base, ignore_errors=True)


def gtest_names(build):
    names = set()
    tests = os.path.join(build, "tests")
    for program in sorted(os.listdir(tests)):
        path = os.path.join(tests, program)
        if not program.endswith("_tests") or not os.access(path, os.X_OK):
            continue
        listing = subprocess.run([path, "--gtest_list_tests"], capture_output=True,
                                 text=True, check=True).stdout
        suite = None
        for line in listing.splitlines():
            if re.match(r"^\w", line):
                suite = line.split()[0]
            elif line.startswith("  ") and suite:
                names.add(suite + line.split()[0])
    return names


def ctest_names(a):
    ctest = os.path.join(os.path.dirname(a.cmake), "ctest")
    listing = subprocess.run([ctest, "-N"], cwd=a.build, capture_output=True, text=True,
                             check=True).stdout
    return set(re.findall(r"Test +#\d+: (\S+)", listing))


def case_proofs(a):
    """A renamed or removed test leaves its promise without proof; the names in
    SECURITY.md must be ones the build runs."""
    with open(os.path.join(SOURCE, "SECURITY.md"), encoding="utf-8") as f:
        text = f.read()
    cited = set(re.findall(r"`([A-Z]\w*[a-z]\w*\.[A-Z]\w*[a-z]\w*\*?|"
                           r"(?:dos|win)\.[a-z0-9_]+\*?)`", text)) - {"Suite.Test"}
    if not cited:
        raise Failure("SECURITY.md names no test")
    gtests, ctests = gtest_names(a.build), ctest_names(a)
    on = {"dos": a.dos == "ON", "win": a.windows == "ON"}
    missing = []
    for name in sorted(cited):
        prefix = name.split(".")[0]
        if prefix in on and not on[prefix]:
            continue
        known = ctests if prefix in on else gtests
        found = (any(k.startswith(name[:-1]) for k in known) if name.endswith("*")
                 else name in known)
        if not found:
            missing.append(name)
    # A fuzz target is one tools/fuzz.sh runs, which is what CI runs.
    with open(os.path.join(SOURCE, "tools", "fuzz.sh"), encoding="utf-8") as f:
        run_list = re.search(r"for target in (.*?); do", f.read(), re.S).group(1)
    fuzzers = {"fuzz_" + target for target in run_list.replace("\\", " ").split()}
    missing += sorted(set(re.findall(r"`(fuzz_[a-z_]+)`", text)) - fuzzers)
    if missing:
        raise Failure(f"SECURITY.md names tests the build does not have: {missing}")


CASES = {"make": case_make, "contents": case_contents, "drift": case_drift,
         "dos_run": case_dos_run, "windows_run": case_windows_run, "proofs": case_proofs,
         "linux_run": case_linux_run}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("case", choices=CASES)
    for name in ("build", "cmake", "version", "dos", "windows", "wine-base"):
        p.add_argument("--" + name, required=True)
    a = p.parse_args()
    try:
        CASES[a.case](a)
    except Skipped as s:
        print(f"skipped: {s}")
        return SKIP
    except Failure as f:
        print(f"FAIL: {a.case}: {f}")
        return 1
    print(f"ok: {a.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
