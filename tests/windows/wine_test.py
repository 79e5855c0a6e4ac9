#!/usr/bin/env python3
"""Runs kelvora.exe under Wine on real temporary directories, seen through drive Z:,
and checks, byte for byte, what it wrote on standard output and standard error, its
exit code, and which files are left.

  wine_test.py --list                     the case names
  wine_test.py setup BASE                 makes and boots the prefixes, keeps a
                                          wineserver up for each
  wine_test.py cleanup BASE               stops the wineservers, removes the prefixes
  wine_test.py EXE PROBE BASE CASE        one case

BASE (in the build directory) holds two prefixes: one for root, one for the
unprivileged user (uid 65534) that the refused deletion needs, since root is refused
nothing. PROBE is the test build of the program: it counts its calls into the
system and can pause before each erasure so that a case can change the file.

What Wine 8 does differently from Windows, and so is checked here as Wine does it:
- A Linux symbolic link is not a reparse point to Wine: it is listed as a plain file
  with its target's size and times, and opened it opens the target. On Windows a
  link never takes part; here it takes part in the comparison, and when it is the
  one to go, the check of its final name on the open handle (the target's name,
  not the link's) refuses it: it stays, is named on standard error, exit code 2,
  and the target is untouched.
- A refused deletion by handle is silent: the handle closes without error and the
  file is still there. The program looks again after each erasure, so the refusal
  is reported all the same.
- FileDispositionInfoEx is not implemented; the program falls back to
  FileDispositionInfo, as it does on Windows before 10 1607.
- The listing comes sorted without regard to case, not in the order of the Linux
  directory; NTFS lists in that order too, so the expected order is the same.
- The creation time Wine reports is the last-write time.
- Wine calls every name beginning with "." hidden, so such a file never takes part
  here; on Windows it is an ordinary name.
- A fifo is listed as an empty plain file; when it looks like the copy to keep, the
  check of that copy before each erasure (it cannot be opened) stops its group.
- Standard output is mostly a pipe here, so the UTF-8 bytes are checked; a console
  is Wine's, on a pseudo-terminal, which adds cursor sequences of its own.
- A deletion set on a handle (FileDispositionInfo; FileDispositionInfoEx is not
  there) is applied to the name when the handle closes, not to the file opened, and
  a file another Wine program holds open stays until it closes it; Wine shows no
  pending deletion on it meanwhile.
- A standard output or error redirected from Linux answers FileIdInfo only (no
  volume serial, no name); one redirected by cmd.exe answers as on Windows.
- \\\\server\\share is served from dosdevices/unc/server/share in the prefix, so a
  share is tested end to end on a link there.
- A name that UTF-8 cannot carry (an unpaired surrogate) cannot be made from Linux:
  Wine turns bytes that are not UTF-8 into U+FFFD. That rule is not tested here.

Exit code 77 means skipped (no kelvora.exe, no Wine, or no setfattr for the cases
that need it), unless KELVORA_REQUIRE_WINE=1, under which a skip is a failure.
"""
import os, pty, re, select, shutil, signal, struct, subprocess, sys, tempfile, threading, time, zlib

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from report_lines import ERROR1, HOSTED_SCREEN as SCREEN, erasing, keeping, line  # noqa: E402

SKIP = 77
NOBODY = 65534
WINE_ENV = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree=;mshtml=", "LC_ALL": "C.UTF-8"}


class Failure(Exception):
    pass


class Skipped(Exception):
    pass


def win(path):
    """The Windows name of a Linux path, through drive Z:."""
    return "Z:" + path.replace("/", "\\")


def cannot_erase(name, reason):
    return f"kelvora: cannot erase {name}: {reason}\r\n".encode()


DETACHED = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                start_new_session=True)


def prefixes(base):
    return os.path.join(base, "root"), os.path.join(base, "nobody")


def as_nobody(command):
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] + command


def wine_env(prefix, extra=None):
    env = dict(os.environ, WINEPREFIX=prefix, HOME=os.path.dirname(prefix), **WINE_ENV)
    env.update(extra or {})
    return env


# ---- The fixture: one prefix per user, booted once, one wineserver each ----

def setup(base):
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(base)
    os.chmod(base, 0o755)
    mine, theirs = prefixes(base)
    jobs = []
    for prefix, nobody in ((mine, False), (theirs, True)):
        if nobody and os.geteuid() != 0:
            continue
        os.mkdir(prefix)
        if nobody:
            os.chown(prefix, NOBODY, NOBODY)
        wrap = as_nobody if nobody else (lambda c: c)
        env = wine_env(prefix)
        # Kept up for the whole run: a start costs 0.6 s without it, 0.05 s with it.
        # What stays up must hold none of the test's output pipes, or the test never
        # ends for CTest.
        subprocess.run(wrap(["wineserver", "-p"]), env=env, check=True, **DETACHED)
        jobs.append(subprocess.Popen(wrap(["wineboot", "-i"]), env=env, **DETACHED))
    for job in jobs:
        if job.wait(timeout=300) != 0:
            print("wineboot failed")
            return 1
    # The first start of a program in a fresh prefix still writes chatter on stderr.
    for prefix, nobody in ((mine, False), (theirs, True)):
        if os.path.isdir(prefix):
            wrap = as_nobody if nobody else (lambda c: c)
            subprocess.run(wrap(["wine", "cmd", "/c", "exit"]), env=wine_env(prefix),
                           timeout=120, **DETACHED)
    return 0


def cleanup(base):
    for prefix, nobody in zip(prefixes(base), (False, True)):
        if os.path.isdir(prefix):
            wrap = as_nobody if nobody else (lambda c: c)
            subprocess.run(wrap(["wineserver", "-k"]), env=wine_env(prefix), **DETACHED)
    shutil.rmtree(base, ignore_errors=True)
    return 0


# ---- One case ----

class Run:
    def __init__(self, code, out, err):
        self.code, self.out, self.err = code, out, err


class Case:
    """A temporary directory under /tmp and the means to run the program in it."""

    def __init__(self, exe, probe, base):
        self.exe, self.probe, self.base = exe, probe, base
        self.root = tempfile.mkdtemp(prefix="kelvora-win-")
        os.chmod(self.root, 0o755)
        self.problems = []

    def close(self):
        subprocess.run(["chmod", "-R", "u+rwx", self.root], capture_output=True)
        shutil.rmtree(self.root, ignore_errors=True)

    def path(self, rel=""):
        return os.path.join(self.root, rel) if rel else self.root

    def w(self, rel=""):
        """The Windows name of a path in the case's directory."""
        return win(self.path(rel))

    def file(self, rel, size, attributes=None):
        p = self.path(rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.truncate(size)
        if attributes is not None:
            if not shutil.which("setfattr"):
                raise Skipped("setfattr (package attr) is not installed")
            subprocess.run(["setfattr", "-n", "user.DOSATTRIB", "-v", f'"0x{attributes:x}"', p],
                           check=True)

    def files(self, entries, under=""):
        for name, size in entries:
            self.file(os.path.join(under, name), size)

    def left(self, rel=""):
        return set(os.listdir(self.path(rel)))

    def run(self, args, cwd="", nobody=False, probe=False, env=None, stdout=None, wait=None):
        prefix = prefixes(self.base)[1 if nobody else 0]
        if not os.path.isdir(prefix):
            raise Failure(f"no prefix at {prefix}: the setup fixture did not run")
        command = ["wine", self.probe if probe else self.exe] + list(args)
        if nobody:
            command = as_nobody(command)
        proc = subprocess.Popen(command, cwd=self.path(cwd), env=wine_env(prefix, env),
                                stdout=stdout if stdout is not None else subprocess.PIPE,
                                stderr=subprocess.PIPE)
        if wait:
            wait(proc)
        out, err = proc.communicate(timeout=120)
        # Every run of the program writes at least its first empty line, and exit
        # code 1 comes with the usage screen: code 1 with no output at all is Wine
        # failing to start the program (seen once in a loaded CI run), which changed
        # nothing. That start is tried once more.
        if proc.returncode == 1 and not out and stdout is None and wait is None:
            print(f"wine did not start the program ({err[-200:]!r}); once more", file=sys.stderr)
            again = subprocess.run(command, cwd=self.path(cwd), env=wine_env(prefix, env),
                                   capture_output=True, timeout=120)
            return Run(again.returncode, again.stdout, again.stderr)
        return Run(proc.returncode, out or b"", err)

    def expect(self, what, got, want):
        if got != want:
            self.problems.append(f"{what}\n  got:  {got!r}\n  want: {want!r}")

    def check(self, r, out, code=0, err=b"", label=""):
        tag = f"[{label}] " if label else ""
        self.expect(tag + "output", r.out, out)
        self.expect(tag + "exit code", r.code, code)
        if err is not None:
            self.expect(tag + "standard error", r.err, err)


CASES = {}


def case(fn):
    CASES[fn.__name__] = fn
    return fn


DLS = [("NEWGAME.ZIP", 412000), ("NEWGAME.ARJ", 398761), ("NEWGAME.TXT", 1834), ("README.ZIP", 5000)]


@case
def typical(t):
    t.files(DLS, "dls")
    d = t.w("dls")
    r = t.run([d + "\\*.*", ".zip", ".arj"])
    t.check(r, b"\r\n" + erasing(d + "\\NEWGAME.ZIP", 412000) + keeping(d + "\\NEWGAME.ARJ", 398761))
    t.expect("files left", t.left("dls"), {"NEWGAME.ARJ", "NEWGAME.TXT", "README.ZIP"})
    # Pruned once, nothing is left to say.
    t.check(t.run([d + "\\*.*", ".zip", ".arj"]), b"\r\n", label="again")


@case
def preview(t):
    t.files(DLS, "dls")
    d = t.w("dls")
    r = t.run([d, ".zip", ".arj", "--DRY-run"])
    t.check(r, b"\r\n" + erasing(d + "\\NEWGAME.ZIP", 412000) + keeping(d + "\\NEWGAME.ARJ", 398761))
    t.expect("files left", t.left("dls"), {n for n, _ in DLS})


def unknown(option):
    return f"kelvora: unknown option {option}; nothing was changed\r\n".encode()


def ignored(count, first):
    what = ("argument that is neither an extension nor an option (" if count == 1 else
            "arguments that are neither an extension nor an option (the first: ")
    # cmd.exe and PowerShell expand no pattern: the advice is the one true here.
    return f"kelvora: ignored {count} {what}{first}); quote a name that holds spaces\r\n".encode()


@case
def switches(t):
    """"/" is the switch character here, as for the system's own programs: a switch
    is an option, known or refused, wherever it stands; so is a dash pasted from a
    document, anything after the specification that looks like an option, and a
    switch glued to the word before it."""
    t.files(DLS, "dls")
    t.files([("-odd.zip", 20), ("-odd.arj", 10)])
    d = t.w("dls")
    report = b"\r\n" + erasing(d + "\\NEWGAME.ZIP", 412000) + keeping(d + "\\NEWGAME.ARJ", 398761)
    odd = b"\r\n" + erasing(t.w("-odd.zip"), 20) + keeping(t.w("-odd.arj"), 10)
    for args, out, code, err in (
            ([d, ".zip", ".arj", "/dry-run"], report, 0, b""),
            ([d, ".zip", ".arj", "/DRY-RUN"], report, 0, b""),
            (["/Dry-Run", d, ".zip", ".arj"], report, 0, b""),
            ([d, ".zip", ".arj", "/n"], SCREEN, 4, unknown("/n")),
            (["/n", d, ".zip", ".arj"], SCREEN, 4, unknown("/n")),
            (["/dls", ".zip", ".arj"], SCREEN, 4, unknown("/dls")),  # one word: a switch
            ([d, ".zip", ".arj", "/?"], SCREEN, 0, b""),
            (["/help"], SCREEN, 0, b""),
            ([d, ".zip", ".arj", "\u2013dry-run"], SCREEN, 4, unknown("\u2013dry-run")),
            ([d, ".zip", ".arj", "\u2014dry-run"], SCREEN, 4, unknown("\u2014dry-run")),
            ([d, ".zip", ".arj", "\u2212\u2212dry-run"], SCREEN, 4, unknown("\u2212\u2212dry-run")),
            (["--", "-odd.zip", ".zip", ".arj", "--dry-run"], odd, 0, b""),
            (["--", "-odd.zip", ".zip", ".arj", "/x"], SCREEN, 4, unknown("/x")),
            ([d, ".zip", ".arj", ".txt/dry-run"], SCREEN, 4, unknown(".txt/dry-run")),
            ([d, ".zip", ".arj", "NEWGAME.TXT", "--dry-run"], report, 0, ignored(1, "NEWGAME.TXT"))):
        t.check(t.run(args), out, code, err, label=" ".join(args))
    t.expect("files left", t.left("dls"), {n for n, _ in DLS})
    t.expect("files left beside dls", t.left(), {"-odd.zip", "-odd.arj", "dls"})
    # A specification that goes on past a second "/" is a path from the drive's root.
    t.check(t.run([t.path("dls") + "/*.*", ".zip", ".arj"]), report, label="/ path")
    t.expect("files left after the run", t.left("dls"), {"NEWGAME.ARJ", "NEWGAME.TXT", "README.ZIP"})


@case
def mistyped_preview_from_a_batch_file(t):
    """A batch file saved as UTF-8, as editors save it, with an en dash pasted for
    "--": cmd.exe reads it in the console's code page, so the program is handed
    three other letters before "dry-run" (or "same-content"). The letters of an
    option are in it all the same: refused as unknown, nothing touched, the newer
    version left beside the older one."""
    t.files(DLS, "dls")
    t.files([("GAME.ZIP", 900), ("GAME.ARJ", 500)], "dls")
    before = t.left("dls")
    d = t.w("dls")
    for option in ("\u2013dry-run", "\u2013same-content", "\u2014DRY-RUN"):
        with open(t.path("run.bat"), "wb") as f:
            f.write(f"@echo off\r\nkelvora.exe {d} .zip .arj {option}\r\necho code %ERRORLEVEL%\r\n"
                    .encode("utf-8"))
        shutil.copy(t.exe, t.path("kelvora.exe"))
        proc = subprocess.run(["wine", "cmd", "/c", t.w("run.bat")], cwd=t.root, capture_output=True,
                              timeout=120, env=wine_env(prefixes(t.base)[0]))
        t.expect(f"[{option}] output", proc.stdout, SCREEN + b"code 4\r\n")
        # The word as the program was handed it, whatever the code page made of the dash.
        err = proc.stderr.decode("utf-8", "replace")
        named = err.startswith("kelvora: unknown option ") and err.endswith(
            option[1:] + "; nothing was changed\r\n")
        t.expect(f"[{option}] standard error names the option", named or err, True)
        t.expect(f"[{option}] files left", t.left("dls"), before)


@case
def usage_and_exit_codes(t):
    t.files([("U.ZIP", 2), ("U.ARJ", 1)])
    version = f"kelvora {os.environ.get('KELVORA_VERSION', '?')}\r\n".encode()
    for args, out, code, err in (
            ([], SCREEN, 0, b""), (["*.*"], SCREEN, 0, b""),
            (["*.*", "zip", "arj", ".zipx", "."], SCREEN + ERROR1, 1, ignored(4, "zip")),
            (["--help", "*.*", ".zip", ".arj"], SCREEN, 0, b""),
            (["--version"], version, 0, b""),
            (["*.*", ".zip", ".arj", "--dryrun"], SCREEN, 4, unknown("--dryrun")),
            (["-n", "*.*", ".zip", ".arj"], SCREEN, 4, unknown("-n")),
            (["/?", ".zip", ".arj"], SCREEN, 0, b"")):
        t.check(t.run(args), out, code, err, label=" ".join(args))
    t.expect("files left", t.left(), {"U.ZIP", "U.ARJ"})


@case
def extension_characters(t):
    """An extension's one to three characters are counted as characters, not as the
    bytes of their UTF-8; one that would list the empty extension is none."""
    for ext, other, goes in ((".\u00e4\u00f6\u00fc", "g.\u00e4\u00f6\u00fc", True),
                             (".\u20ac\u20ac", "g.\u20ac\u20ac", True),
                             (".\u00e4\u00f6\u00fc\u00df", "g.\u00e4\u00f6\u00fc\u00df", False),
                             (".r.", "g.r", False)):
        shutil.rmtree(t.path("x"), ignore_errors=True)
        t.files([("g.zip", 10), (other, 20)], "x")
        r = t.run([t.w("x"), ".zip", ext])
        t.expect(f"[{ext}] exit code", r.code, 0)
        t.expect(f"[{ext}] files left", t.left("x"), {"g.zip"} if goes else {"g.zip", other})


# Every form of the specification, each on a fresh copy of the same tree; the
# program runs in the case's directory, which is Z:'s current directory.
TREE = [("dls/A.ZIP", 20), ("dls/A.ARJ", 10), ("dls/B.TXT", 1), ("b.zip", 20), ("b.arj", 10),
        ("sub/keep.zip", 5), ("sub/keep.arj", 9)]


@case
def specification_forms(t):
    def dls():
        return b"\r\n" + erasing(t.w("dls") + "\\A.ZIP", 20) + keeping(t.w("dls") + "\\A.ARJ", 10)
    lower = "z" + t.w("dls")[1:]
    forms = [
        ("dls", "", dls()),                      # a directory without \*.*
        ("dls\\", "", dls()),
        ("dls/", "", dls()),
        ("dls\\*.*", "", dls()),
        (".\\sub\\..\\dls", "", dls()),
        ("nothere\\..\\dls", "", dls()),
        ("..\\dls", "sub", dls()),               # relative to the directory run in
        ("Z:dls", "", dls()),                    # drive-relative: Z:'s current directory
        (t.w("dls"), "sub", dls()),             # absolute
        (lower, "sub", dls()),                   # the drive letter is upper-cased
        (t.w("dls").replace("\\", "/") + "/*.*", "sub", dls()),
        ("dls\\a.arj", "", dls()),               # a file: its group
        ("dls\\*.zip", "", dls()),
        ("b.ZIP", "", b"\r\n" + erasing(t.w() + "\\b.zip", 20) + keeping(t.w() + "\\b.arj", 10)),
        ("\\\\onlyaserver", "", b"\r\n"),        # no share: nothing searched
        ("dls\\A.ZIP:s", "", b"\r\n"),          # a data stream is no file
        ("x" * 5000, "", b"\r\n"),               # longer than any path: nothing searched
        ("\\\\?\\" + t.w("dls"), "", dls()),        # the long form is the plain name
        ("\\\\?\\" + t.w("dls") + "\\*.*", "sub", dls()),
    ]
    # A directory that cannot be searched is named (the reasons are Wine's texts),
    # and so is a name without a wildcard that names nothing.
    unreadable = [
        ("nothere", t.w("nothere"), "File not found"),
        ("dls\\nothere.zip", t.w("dls\\nothere.zip"), "File not found"),
        ("nothere\\*.*", t.w("nothere") + "\\", "File not found"),
        ("dls\\nothere\\*.*", t.w("dls\\nothere") + "\\", "File not found"),
        ("Q:\\dls\\*.*", "Q:\\dls\\", "File not found"),   # a drive that does not exist
        ("\\\\nosuchserver\\share\\*.*", "\\\\nosuchserver\\share\\", "Path not found"),
        ("dls\\x:\\*.*", t.w("dls\\x:") + "\\", "Path is invalid"),  # nor a stream's folder
    ]
    forms += [(spec, "", b"\r\n", f"kelvora: cannot search {d}: {why}\r\n".encode())
              for spec, d, why in unreadable]
    # A wildcard before the last component names no one directory: nothing is
    # searched, and the specification is named as typed.
    forms += [(spec, "", b"\r\n", f"kelvora: cannot search {spec}: a wildcard in its directory\r\n".encode())
              for spec in ("*\\*.*", "d?s\\a.zip", "dls\\*.*\\", "d*/")]
    # The system's own namespaces name neither a drive nor a share: nothing is
    # searched, and that is the reason given.
    forms += [(spec, "", b"\r\n", f"kelvora: cannot search {spec}: a device path, neither a drive nor a "
               "share\r\n".encode())
              for spec in ("\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\dls", "\\\\.\\Z:\\dls",
                           "\\\\?\\Volume{12345678-1234-1234-1234-123456789abc}\\")]
    for spec, cwd, out, *err in forms:
        shutil.rmtree(t.path("dls"), ignore_errors=True)
        shutil.rmtree(t.path("sub"), ignore_errors=True)
        t.files(TREE)
        t.check(t.run([spec, ".zip", ".arj"], cwd=cwd), out, err=err[0] if err else b"",
                label=f"{spec} in {cwd or '.'}")
        if out == b"\r\n":
            t.expect(f"[{spec}] files left", t.left("dls"), {"A.ZIP", "A.ARJ", "B.TXT"})
        t.expect(f"[{spec}] sub left", t.left("sub"), {"keep.zip", "keep.arj"})


@case
def shares(t):
    """Wine serves \\\\server\\share from dosdevices/unc/server/share in its prefix;
    a share of the case's own directory is searched and erased in end to end, in
    every form the name may take."""
    server = "srv" + os.path.basename(t.root).replace("-", "").replace("_", "")[-8:]
    unc = os.path.join(prefixes(t.base)[0], "dosdevices", "unc", server)
    os.makedirs(unc, exist_ok=True)
    os.symlink(t.root, os.path.join(unc, "share"))
    try:
        share = f"\\\\{server}\\share"
        d = share + "\\dls"
        group = b"\r\n" + erasing(d + "\\A.ZIP", 20) + keeping(d + "\\A.ARJ", 10)
        for spec in (d, d + "\\*.*", share.replace("\\", "/") + "/dls/",
                     f"\\\\?\\UNC\\{server}\\share\\dls", f"\\\\?\\UNC\\{server}\\share\\dls\\*.zip"):
            shutil.rmtree(t.path("dls"), ignore_errors=True)
            t.files(TREE)
            t.check(t.run([spec, ".zip", ".arj"]), group, label=spec)
            t.expect(f"[{spec}] files left", t.left("dls"), {"A.ARJ", "B.TXT"})
    finally:
        shutil.rmtree(unc, ignore_errors=True)


@case
def drive_relative_from_cmd(t):
    """cmd.exe keeps a current directory per drive; "C:dls" is taken from C:'s."""
    c_dir = os.path.join(prefixes(t.base)[0], "drive_c", os.path.basename(t.root))
    try:
        for name, size in TREE:
            p = os.path.join(c_dir, "games", name)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            with open(p, "wb") as f:
                f.truncate(size)
        games = "C:\\" + os.path.basename(t.root) + "\\games"
        command = f"cd /d {games} & cd /d {t.w()} & {win(t.exe)} C:dls .zip .arj"
        proc = subprocess.run(["wine", "cmd", "/c", command], cwd=t.root, capture_output=True,
                              env=wine_env(prefixes(t.base)[0]), timeout=120)
        t.check(Run(proc.returncode, proc.stdout, proc.stderr),
                b"\r\n" + erasing(games + "\\dls\\A.ZIP", 20) + keeping(games + "\\dls\\A.ARJ", 10))
        t.expect("files left", set(os.listdir(os.path.join(c_dir, "games", "dls"))), {"A.ARJ", "B.TXT"})
    finally:
        shutil.rmtree(c_dir, ignore_errors=True)


@case
def readme_examples_from_cmd(t):
    """The README's examples for cmd.exe, typed into a batch file as a user types them
    (cmd.exe hands the quotes on; the program splits as CommandLineToArgvW does), and
    its typical report byte for byte."""
    c = os.path.join(prefixes(t.base)[0], "drive_c")
    made = [os.path.join(c, "Downloads"), os.path.join(c, "My Downloads"), os.path.join(c, "Tools")]
    bat = os.path.join(c, "kelvora-readme.bat")
    try:
        for d in made[:2]:
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
            for name, size in DLS:
                with open(os.path.join(d, name), "wb") as f:
                    f.truncate(size)
        os.makedirs(made[2], exist_ok=True)
        shutil.copy(t.exe, os.path.join(made[2], "kelvora.exe"))
        lines = ["@echo off",
                 "kelvora C:\\Downloads .zip .arj .rar --dry-run",
                 '"C:\\Tools\\kelvora.exe" "C:\\My Downloads" .zip .arj',
                 "echo code %ERRORLEVEL%",
                 "kelvora C:\\Downloads\\*.* .zip .arj .rar",
                 "echo code %ERRORLEVEL%"]
        with open(bat, "wb") as f:
            f.write("\r\n".join(lines).encode() + b"\r\n")
        proc = subprocess.run(["wine", "cmd", "/c", "C:\\kelvora-readme.bat"], cwd=t.root,
                              capture_output=True, timeout=120,
                              env=wine_env(prefixes(t.base)[0], {"PATH": os.environ["PATH"],
                                                                 "WINEPATH": "C:\\Tools"}))
        report = (b"\r\nErasing: C:\\Downloads\\NEWGAME.ZIP                  412,000 bytes\r\n"
                  b"Keeping: C:\\Downloads\\NEWGAME.ARJ                  398,761 bytes\r\n\r\n")
        spaced = (b"\r\n" + erasing("C:\\My Downloads\\NEWGAME.ZIP", 412000)
                  + keeping("C:\\My Downloads\\NEWGAME.ARJ", 398761))
        t.check(Run(proc.returncode, proc.stdout, proc.stderr),
                report + spaced + b"code 0\r\n" + report + b"code 0\r\n")
        for d in made[:2]:
            t.expect(f"files left in {d}", set(os.listdir(d)), {"NEWGAME.ARJ", "NEWGAME.TXT", "README.ZIP"})
    finally:
        for d in made:
            shutil.rmtree(d, ignore_errors=True)
        if os.path.exists(bat):
            os.unlink(bat)


@case
def patterns_meet_the_long_name_only(t):
    """Windows' own matching also tries the 8.3 alias, so that *.zip finds
    notes.zipx (NOTES~1.ZIP); kelvora matches the long name only."""
    t.files([("notes.zipx", 1), ("notes.arj", 100), ("notes.rar", 50),
             ("game.zip", 1), ("game.arj", 100), ("game.rar", 50),
             ("Verylongname.zip", 1), ("Verylongname.arj", 100), ("Verylongname.rar", 50)])
    r = t.run(["*.zip", ".arj", ".rar"])
    t.check(r, b"\r\n" + erasing(t.w("game.arj"), 100) + keeping(t.w("game.rar"), 50)
            + erasing(t.w("Verylongname.arj"), 100) + keeping(t.w("Verylongname.rar"), 50))
    t.expect("files left", t.left(), {"notes.zipx", "notes.arj", "notes.rar", "game.zip",
                                      "game.rar", "Verylongname.zip", "Verylongname.rar"})
    # "?" is one character, whatever UTF-8 makes of it.
    t.files([("Ärger.zip", 30), ("Ärger.arj", 20)])
    t.check(t.run(["?rger.zip", ".zip", ".arj"]),
            b"\r\n" + erasing(t.w("Ärger.zip"), 30) + keeping(t.w("Ärger.arj"), 20), label="?rger.zip")
    # Nor does a short name typed reach the long one. (Windows finds the file by its
    # alias and so says nothing; Wine keeps no alias, and names it as not found.)
    t.check(t.run(["VERYLO~1.ZIP", ".arj", ".rar"]), b"\r\n", err=None, label="short name")


@case
def names_as_on_disk(t):
    files = [("my game.zip", 30), ("My Game.arj", 20),        # spaces; one group
             ("Café.zip", 30), ("CAFÉ.arj", 20),                # case over Unicode
             ("ωμέγα.zip", 30), ("ΩΜΈΓΑ.rar", 20),
             ("con.zip", 30), ("con.arj", 20),                  # device names are files
             ("nul.zip", 30), ("NUL.rar", 20), ("com1.arj", 3), ("com1.zip", 4),
             ("Super.Game.v2.zip", 30), ("Super.Game.v2.rar", 20),  # the last dot splits
             ("demo..zip", 30), ("demo..arj", 20),              # a base ending in a dot
             ("space .zip", 30), ("space .arj", 20),            # ... or in a space
             ("keep.", 1), ("keep.zip ", 1), ("lone.zip", 7)]
    t.files(files)
    r = t.run(["*.*", ".zip", ".arj", ".rar"])
    for loser, winner in (("my game.zip", "My Game.arj"), ("Café.zip", "CAFÉ.arj"),
                          ("ωμέγα.zip", "ΩΜΈΓΑ.rar"), ("con.zip", "con.arj"),
                          ("nul.zip", "NUL.rar"), ("com1.zip", "com1.arj"),
                          ("Super.Game.v2.zip", "Super.Game.v2.rar"), ("demo..zip", "demo..arj"),
                          ("space .zip", "space .arj")):
        size = dict(files)
        group = erasing(t.w(loser), size[loser]) + keeping(t.w(winner), size[winner])
        if group not in r.out:
            t.problems.append(f"group {winner!r} not reported as expected in {r.out!r}")
    t.expect("line count", r.out.count(b"\n"), 1 + 9 * 3)
    t.expect("exit code", r.code, 0)
    t.expect("standard error", r.err, b"")
    winners = {"My Game.arj", "CAFÉ.arj", "ΩΜΈΓΑ.rar", "con.arj", "NUL.rar", "com1.arj",
               "Super.Game.v2.rar", "demo..arj", "space .arj"}
    t.expect("files left", t.left(), winners | {"keep.", "keep.zip ", "lone.zip"})
    # A device name given as the specification is the file too.
    t.files([("con.zip", 30)])
    r = t.run(["con.zip", ".zip", ".arj"])
    t.check(r, b"\r\n" + erasing(t.w("con.zip"), 30) + keeping(t.w("con.arj"), 20), label="con.zip")


@case
def letters_beyond_the_bmp_fold_as_the_file_system(t):
    """NTFS folds case one UTF-16 unit at a time, so that U+10428 and U+10400 (a
    surrogate pair each) are two names, as CompareStringOrdinal says under Wine;
    Unicode gives them one upper case. A letter of the BMP still folds."""
    files = [("\U00010428.zip", 100), ("\U00010400.arj", 200),
             ("a\U00010428é.zip", 100), ("A\U00010428É.arj", 200)]
    t.files(files)
    one = erasing(t.w("A\U00010428É.arj"), 200) + keeping(t.w("a\U00010428é.zip"), 100)
    for spec in ("*.*", "\U00010400.arj", "\U00010428.*", "a\U00010428é.zip"):
        t.check(t.run([spec, ".zip", ".arj"]), b"\r\n" + (b"" if "\U00010400" in spec or
                spec.startswith("\U00010428") else one), label=spec)
        t.files(files)
    t.check(t.run(["*.*", ".zip", ".arj"]), b"\r\n" + one, label="files left")
    t.expect("files left", t.left(), {"\U00010428.zip", "\U00010400.arj", "a\U00010428é.zip"})


@case
def what_never_takes_part(t):
    t.file("H.ZIP", 10, attributes=0x2)        # hidden
    t.file("H.ARJ", 900)
    t.file("S.ZIP", 10, attributes=0x4)        # system
    t.file("S.ARJ", 900)
    os.mkdir(t.path("D.ZIP"))                  # a directory
    t.file("D.ARJ", 900)
    t.files([(".dot.zip", 1), (".dot.arj", 9),  # a leading dot is hidden to Wine
             ("README", 1), ("README.ZIP", 9), ("T.TXT", 1), ("T.ZIP", 9)])
    before = t.left()
    r = t.run(["*.*", ".zip", ".arj"])
    t.check(r, b"\r\n")
    t.expect("files left", t.left(), before)
    # Nothing touched their attributes either.
    for name, bits in (("H.ZIP", "0x2"), ("S.ZIP", "0x4")):
        got = subprocess.run(["getfattr", "--only-values", "-n", "user.DOSATTRIB", t.path(name)],
                             capture_output=True).stdout
        t.expect(f"{name} attributes", got.strip(b'"\0'), bits.encode())


@case
def names_holding_a_colon_take_no_part(t):
    """Wine lists a Linux name holding ":" as it is; on Windows that name would be a
    data stream of another file ("b:c.zip" of "b"). Such a name never takes part,
    and a specification naming a stream reaches no group through one."""
    files = [("a.zip", 40), ("a.arj", 8), ("a.zip:x", 36), ("b", 5), ("b:c.zip", 67), ("b:c.arj", 57)]
    pruned = b"\r\n" + erasing(t.w("a.zip"), 40) + keeping(t.w("a.arj"), 8)
    for spec, out in (("*.zip:x", b"\r\n"), ("a.zip:x", b"\r\n"), ("a.zip?x", b"\r\n"),
                      (".\\b:c.zip", b"\r\n"), (".\\b:c.*", b"\r\n"), ("*.*", pruned)):
        for name in t.left():
            os.unlink(t.path(name))
        t.files(files)
        t.check(t.run([spec, ".zip", ".arj"]), out, label=spec)
        t.expect(f"[{spec}] files left", t.left(),
                 {n for n, _ in files} - ({"a.zip"} if out == pruned else set()))


@case
def names_windows_cannot_open_take_no_part(t):
    """Wine lists a Linux name holding a control character, '"', "<", ">" or "|",
    but no call can open it: the preview would promise an erasure the run cannot
    make, and the run would blame the copy to be kept. Such a name takes no part,
    in a plain run, a preview and a run by content alike; the rest are pruned."""
    odd = ["a\x01", "b\x1f", "c<", "d>", "e|", 'f"']
    files = [(n + ext, size) for n in odd for ext, size in ((".zip", 40), (".arj", 8))]
    files += [("g.zip", 40), ("g.arj", 8)]
    pruned = b"\r\n" + erasing(t.w("g.zip"), 40) + keeping(t.w("g.arj"), 8)
    for extra in (["--dry-run"], ["--same-content"], []):
        for name in t.left():
            os.unlink(t.path(name))
        t.files(files)
        r = t.run(["*.*", ".zip", ".arj"] + extra)
        label = " ".join(extra) or "run"
        if extra == ["--same-content"]:
            # No member is an archive: each stays, and only g.zip is named.
            t.check(r, b"\r\n", err=(f"kelvora: kept {t.w('g.zip')}: {t.w('g.arj')} is not an intact "
                                      "archive (a format not read)\r\n").encode(), label=label)
            t.expect(f"[{label}] files left", t.left(), {n for n, _ in files})
            continue
        t.check(r, pruned, label=label)
        t.expect(f"[{label}] files left", t.left(),
                 {n for n, _ in files} - ({"g.zip"} if not extra else set()))


@case
def sizes_beyond_4_gb(t):
    # Sparse: the sizes are real, the disk space is not taken.
    t.files([("big.zip", 5_000_000_000), ("big.arj", 4_294_967_297), ("big.rar", 4_294_967_298)])
    r = t.run(["*.*", ".zip", ".arj", ".rar"])
    t.check(r, b"\r\n" + erasing(t.w("big.rar"), 4_294_967_298) + erasing(t.w("big.zip"), 5_000_000_000)
            + keeping(t.w("big.arj"), 4_294_967_297))
    t.expect("files left", t.left(), {"big.arj"})


@case
def read_only_member_is_erased(t):
    t.files([("R.ZIP", 100), ("R.ARJ", 50), ("Q.ZIP", 10), ("Q.ARJ", 70)])
    os.chmod(t.path("R.ZIP"), 0o444)
    os.chmod(t.path("Q.ARJ"), 0o444)
    r = t.run(["*.*", ".zip", ".arj"])
    t.check(r, b"\r\n" + erasing(t.w("Q.ARJ"), 70) + keeping(t.w("Q.ZIP"), 10)
            + erasing(t.w("R.ZIP"), 100) + keeping(t.w("R.ARJ"), 50))
    t.expect("files left", t.left(), {"R.ARJ", "Q.ZIP"})


@case
def link_member_is_never_erased(t):
    t.files([("target.zip", 100), ("keep.arj", 3)], "elsewhere")
    t.files([("link.arj", 50), ("other.zip", 100), ("other.arj", 50)], "dls")
    os.symlink("../elsewhere/target.zip", t.path("dls/link.zip"))
    os.symlink("../elsewhere/keep.arj", t.path("dls/other.rar"))
    r = t.run([t.w("dls"), ".zip", ".arj"])
    # Wine lists a link as its target; the final-name check refuses it.
    # It is visited through link.arj and again through link.zip, still there.
    link = erasing(t.w("dls\\link.zip"), 100) + keeping(t.w("dls\\link.arj"), 50)
    t.check(r, b"\r\n" + link * 2
            + erasing(t.w("dls\\other.zip"), 100) + keeping(t.w("dls\\other.arj"), 50), code=2,
            err=cannot_erase(t.w("dls\\link.zip"), "changed since it was compared") * 2)
    t.expect("files left", t.left("dls"), {"link.zip", "link.arj", "other.arj", "other.rar"})
    t.expect("targets left", t.left("elsewhere"), {"target.zip", "keep.arj"})
    t.expect("target size", os.path.getsize(t.path("elsewhere/target.zip")), 100)


@case
def kept_copy_that_is_no_file(t):
    """Wine lists a fifo as an empty file and a link as its target: either may look
    like the copy to keep. It is checked before anything beside it goes."""
    t.files([("t.zip", 10)], "elsewhere")
    t.files([("F.ARJ", 900), ("K.ARJ", 50)], "dls")
    os.mkfifo(t.path("dls/F.ZIP"))
    os.symlink("../elsewhere/t.zip", t.path("dls/K.ZIP"))
    r = t.run([t.w("dls"), ".zip", ".arj"])
    # Each group is visited through both of its names, and says so both times.
    f = erasing(t.w("dls\\F.ARJ"), 900) + keeping(t.w("dls\\F.ZIP"), 0)
    k = erasing(t.w("dls\\K.ARJ"), 50) + keeping(t.w("dls\\K.ZIP"), 10)
    lost = "the copy to be kept is gone or changed"
    t.check(r, b"\r\n" + f * 2 + k * 2, code=2,
            err=(cannot_erase(t.w("dls\\F.ARJ"), lost) * 2 + cannot_erase(t.w("dls\\K.ARJ"), lost) * 2))
    t.expect("files left", t.left("dls"), {"F.ZIP", "F.ARJ", "K.ZIP", "K.ARJ"})
    t.expect("outside", t.left("elsewhere"), {"t.zip"})


@case
def the_report_file_is_refused_on_its_own_handle(t):
    """Where the directory cannot be listed by file index (FAT on Windows; here the
    probe refuses that listing), the file standard error writes to takes part in its
    group, and the check on each member's own handle is what stands: that file, the
    smallest of its group, would be the copy kept, and the copy that would be erased
    for it stays, named there, exit code 2."""
    d = t.w("dls")
    t.files([("a.zip", 1000), ("a.txt", 500), ("errors.zip", 200_000)], "dls")
    with open(t.path("dls/errors.txt"), "wb") as err:
        proc = subprocess.run(["wine", t.probe, ".", ".zip", ".txt"], cwd=t.path("dls"),
                              env=wine_env(prefixes(t.base)[0], {"KELVORA_PROBE_NO_INDEX": "1"}),
                              stdout=subprocess.PIPE, stderr=err, timeout=120)
    t.expect("exit code", proc.returncode, 2)
    t.expect("files left", t.left("dls"), {"a.txt", "errors.txt", "errors.zip"})
    with open(t.path("dls/errors.txt"), "rb") as f:
        t.expect("standard error", f.read().count(b"cannot erase " + d.encode() + b"\\errors.zip") > 0, True)


@case
def the_report_file_takes_no_part(t):
    """A file standard output or standard error writes to is left out of its group:
    never erased, and never the copy the others are erased for. Redirected from
    Linux (a handle Wine brings no name or volume for) and by cmd.exe."""
    d = t.w("dls")
    pair = erasing(d + "\\a.zip", 1000) + keeping(d + "\\a.txt", 500)

    def fresh(extra):
        shutil.rmtree(t.path("dls"), ignore_errors=True)
        t.files([("a.zip", 1000), ("a.txt", 500)] + extra, "dls")

    # Standard output into the directory: report.txt, listed empty, would be the
    # smallest of its group.
    fresh([("report.zip", 200_000)])
    with open(t.path("dls/report.txt"), "wb") as out:
        r = t.run([".", ".zip", ".txt"], cwd="dls", stdout=out)
    t.check(r, b"", label="stdout")
    with open(t.path("dls/report.txt"), "rb") as f:
        t.expect("[stdout] report", f.read(), b"\r\n" + pair)
    t.expect("[stdout] files left", t.left("dls"), {"a.txt", "report.txt", "report.zip"})
    # Standard error, written to and appended to (2> and 2>>).
    for how, mode, name, ext in (("2>", "wb", "report.txt", ".txt"), ("2>>", "ab", "errors.log", ".log")):
        fresh([(name[:-4] + ".zip", 200_000)])
        if mode == "ab":
            with open(t.path("dls/" + name), "wb") as f:
                f.write(b"earlier\n")
        with open(t.path("dls/" + name), mode) as err:
            proc = subprocess.run(["wine", t.exe, ".", ".zip", ext, ".txt"], cwd=t.path("dls"),
                                  env=wine_env(prefixes(t.base)[0]), stdout=subprocess.PIPE,
                                  stderr=err, timeout=120)
        t.check(Run(proc.returncode, proc.stdout, None), b"\r\n" + pair, err=None, label=how)
        t.expect(f"[{how}] files left", t.left("dls"), {"a.txt", name, name[:-4] + ".zip"})
    # Redirected by cmd.exe, whose handle answers with its volume and index.
    fresh([("report.zip", 200_000)])
    proc = subprocess.run(["wine", "cmd", "/c", f"{win(t.exe)} . .zip .txt 2> report.txt"],
                          cwd=t.path("dls"), env=wine_env(prefixes(t.base)[0]),
                          capture_output=True, timeout=120)
    t.check(Run(proc.returncode, proc.stdout, proc.stderr), b"\r\n" + pair, label="cmd 2>")
    t.expect("[cmd 2>] files left", t.left("dls"), {"a.txt", "report.txt", "report.zip"})


@case
def option_end(t):
    t.files([("-odd.zip", 20), ("-odd.arj", 10)])
    t.check(t.run(["--", "-odd.zip", ".zip", ".arj"]),
            b"\r\n" + erasing(t.w("-odd.zip"), 20) + keeping(t.w("-odd.arj"), 10))
    t.expect("files left", t.left(), {"-odd.arj"})


def paused(t, action, at=None):
    """Runs the test build in dls, pausing before each erasure (at="checked": once
    the member is checked on its handle); at the first pause action(member,
    process) changes the directory, later ones go straight on."""
    pause_dir = t.path("pause")
    os.mkdir(pause_dir)
    marker = os.path.join(pause_dir, "pause")
    acted = []

    def release(proc):
        while proc.poll() is None:
            try:
                with open(marker, "rb") as f:
                    member = f.read().decode()
            except FileNotFoundError:
                time.sleep(0.01)
                continue
            if not member:
                time.sleep(0.01)
                continue  # made, not yet written
            if not acted:
                action(member, proc)
                acted.append(member)
            os.unlink(marker)

    def wait(proc):
        threading.Thread(target=release, args=(proc,), daemon=True).start()

    env = {"KELVORA_PROBE_PAUSE": win(pause_dir)}
    if at:
        env["KELVORA_PROBE_PAUSE_AT"] = at
    r = t.run([t.w("dls"), ".zip", ".arj"], probe=True, env=env, wait=wait)
    if not acted:
        t.problems.append("the test build never paused")
    shutil.rmtree(pause_dir, ignore_errors=True)
    return r


@case
def member_replaced_before_its_erasure(t):
    def replace_by_file(member, _):
        p = t.path("dls/" + member)
        with open(p + ".new", "wb") as f:
            f.truncate(os.path.getsize(p))        # the same size, a new file
        os.utime(p + ".new", ns=(os.stat(p).st_atime_ns, os.stat(p).st_mtime_ns + 1000))
        os.rename(p + ".new", p)

    def replace_by_link(member, _):
        p = t.path("dls/" + member)
        os.rename(p, t.path("elsewhere/" + member))
        os.symlink("../elsewhere/" + member, p)

    def make(bits):
        # Made hidden or system in place: its size and times stay as listed.
        def action(member, _):
            subprocess.run(["setfattr", "-n", "user.DOSATTRIB", "-v", f'"0x{bits:x}"',
                            t.path("dls/" + member)], check=True)
        return action

    if not shutil.which("setfattr"):
        raise Skipped("setfattr (package attr) is not installed")
    for how, action, outside in (("file", replace_by_file, set()), ("link", replace_by_link, {"A.ZIP"}),
                                 ("hidden", make(0x2), set()), ("system", make(0x4), set())):
        shutil.rmtree(t.path("dls"), ignore_errors=True)
        shutil.rmtree(t.path("elsewhere"), ignore_errors=True)
        shutil.rmtree(t.path("pause"), ignore_errors=True)
        os.mkdir(t.path("elsewhere"))
        t.files([("A.ZIP", 300), ("A.ARJ", 200)], "dls")
        r = paused(t, action)
        # Listed first (A.ARJ) and kept; A.ZIP changed: the line is out, the file
        # stays, and the walk's visit through A.ZIP says so again.
        t.check(r, b"\r\n" + (erasing(t.w("dls\\A.ZIP"), 300) + keeping(t.w("dls\\A.ARJ"), 200)) * 2,
                code=2, err=cannot_erase(t.w("dls\\A.ZIP"), "changed since it was compared") * 2,
                label=how)
        t.expect(f"[{how}] files left", t.left("dls"), {"A.ZIP", "A.ARJ"})
        t.expect(f"[{how}] outside", t.left("elsewhere"), outside)


@case
def file_renamed_over_a_checked_member(t):
    """Wine applies a deletion set on a handle to the name when the handle closes: a
    file renamed over the member after its check would be erased in its place. The
    name is looked at again once the deletion is set, and the deletion taken back."""
    def rename_over(member, _):
        p = t.path("dls/" + member)
        with open(p + ".new", "wb") as f:
            f.write(b"n" * 300)
        os.rename(p + ".new", p)

    t.files([("A.ZIP", 300), ("A.ARJ", 200)], "dls")
    r = paused(t, rename_over, at="checked")
    t.check(r, b"\r\n" + (erasing(t.w("dls\\A.ZIP"), 300) + keeping(t.w("dls\\A.ARJ"), 200)) * 2,
            code=2, err=cannot_erase(t.w("dls\\A.ZIP"), "changed since it was compared") * 2)
    t.expect("files left", t.left("dls"), {"A.ZIP", "A.ARJ"})
    with open(t.path("dls/A.ZIP"), "rb") as f:
        t.expect("the file renamed in", f.read(), b"n" * 300)


@case
def member_held_open_by_another_program(t):
    """Without POSIX semantics (Wine, Windows before 10 1607, file systems without
    them) a member another program holds open, sharing its deletion, stays until
    that program closes it: the erasure is set, the file is still there, and both
    are said (exit code 2)."""
    hold = os.path.join(os.path.dirname(t.probe), "kelvora-hold.exe")
    t.files([("A.ZIP", 300), ("A.ARJ", 200), ("B.ZIP", 30), ("B.ARJ", 20)], "dls")
    holder = subprocess.Popen(["wine", hold, t.w("dls\\A.ZIP")], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, env=wine_env(prefixes(t.base)[0]))
    try:
        t.expect("holder", holder.stdout.readline(), b"held\n")
        r = t.run([t.w("dls"), ".zip", ".arj"])
        # Visited through A.ARJ and again through A.ZIP, still there.
        a = erasing(t.w("dls\\A.ZIP"), 300) + keeping(t.w("dls\\A.ARJ"), 200)
        t.check(r, b"\r\n" + a * 2 + erasing(t.w("dls\\B.ZIP"), 30) + keeping(t.w("dls\\B.ARJ"), 20),
                code=2, err=cannot_erase(t.w("dls\\A.ZIP"), "erasure waits until another program closes it") * 2)
        t.expect("files left while held", t.left("dls"), {"A.ZIP", "A.ARJ", "B.ARJ"})
    finally:
        holder.stdin.close()
        holder.wait(timeout=60)
    t.expect("files left once closed", t.left("dls"), {"A.ARJ", "B.ARJ"})


@case
def refused_deletion(t):
    if os.geteuid() != 0:
        raise Skipped("needs root, to run Wine as an unprivileged user")
    t.files([("A.ZIP", 300), ("A.ARJ", 200), ("B.ZIP", 5)], "locked")
    os.chmod(t.path("locked"), 0o755)  # root's: the unprivileged user may read, not delete
    r = t.run(["*.*", ".zip", ".arj"], cwd="locked", nobody=True)
    lines = erasing(t.w("locked\\A.ZIP"), 300) + keeping(t.w("locked\\A.ARJ"), 200)
    t.check(r, b"\r\n" + lines * 2, code=2,
            err=cannot_erase(t.w("locked\\A.ZIP"), "Access denied") * 2)
    t.expect("files left", t.left("locked"), {"A.ZIP", "A.ARJ", "B.ZIP"})


@case
def break_ends_the_run(t):
    t.files([(f"G{i}.ZIP", 300) for i in range(3)] + [(f"G{i}.ARJ", 200) for i in range(3)], "dls")

    def interrupt(member, proc):
        proc.send_signal(signal.SIGINT)
        time.sleep(0.3)  # the handler runs on a thread of its own

    r = paused(t, interrupt)
    # The break came while the first erasure was on its way: it is finished, and
    # the run ends before its next step.
    t.check(r, b"\r\n" + erasing(t.w("dls\\G0.ZIP"), 300), code=255)
    t.expect("files left", t.left("dls"), {"G0.ARJ", "G1.ZIP", "G1.ARJ", "G2.ZIP", "G2.ARJ"})


@case
def break_while_output_is_blocked(t):
    """A pipe nobody reads: the run is stuck in a write when Ctrl-C comes, and still
    ends with 255 at once."""
    t.files([(f"G{i:04}.ZIP", 300) for i in range(1500)] + [(f"G{i:04}.ARJ", 200) for i in range(1500)], "dls")
    read_end, write_end = os.pipe()
    try:
        proc = subprocess.Popen(["wine", t.exe, t.w("dls"), ".zip", ".arj"], cwd=t.root,
                                env=wine_env(prefixes(t.base)[0]), stdout=write_end,
                                stderr=subprocess.PIPE)
        os.close(write_end)
        write_end = None
        # The pipe holds 64 KB; the report is four times that.
        first = os.read(read_end, 1)
        time.sleep(1.0)
        proc.send_signal(signal.SIGINT)
        try:
            code = proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            code = "still running 5 s after the break"
        t.expect("first byte", first, b"\r")
        t.expect("exit code", code, 255)
        erased = 1500 - len([n for n in t.left("dls") if n.endswith(".ZIP")])
        if erased >= 1500:
            t.problems.append("the run went on to the end")
    finally:
        os.close(read_end)
        if write_end is not None:
            os.close(write_end)


@case
def report_on_a_console(t):
    """Standard output a terminal: Wine gives the program a console, the report goes
    out through WriteConsoleW, and Wine's console writes it to the terminal in UTF-8,
    with its own cursor sequences around each write and the terminal's CR before each
    LF. Stripped of those, the lines are the report's. Written as bytes instead, the
    names would be read in the console's code page (437) and show as "Caf├⌐"."""
    t.files([("Café.zip", 30), ("CAFÉ.arj", 20), ("Ωmega.zip", 9), ("ωMEGA.rar", 5)])
    main, sub = pty.openpty()
    proc = subprocess.Popen(["wine", t.exe, "*.*", ".zip", ".arj", ".rar"], cwd=t.root,
                            stdin=sub, stdout=sub, stderr=sub,
                            env=wine_env(prefixes(t.base)[0], {"LANG": "C.UTF-8"}))
    os.close(sub)
    shown = b""
    while True:
        ready, _, _ = select.select([main], [], [], 30)
        try:
            chunk = os.read(main, 65536) if ready else b""
        except OSError:  # the terminal's other end has gone
            chunk = b""
        if not chunk:
            break
        shown += chunk
    os.close(main)
    code = proc.wait(timeout=30)
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown).replace(b"\r\r\n", b"\r\n")
    t.expect("exit code", code, 0)
    for group in (erasing(t.w("Café.zip"), 30) + keeping(t.w("CAFÉ.arj"), 20),
                  erasing(t.w("Ωmega.zip"), 9) + keeping(t.w("ωMEGA.rar"), 5)):
        if group not in text:
            t.problems.append(f"not shown: {group!r} in {text!r}")
    t.expect("lines", text.count(b"\r\n"), 1 + 3 * 2)


@case
def report_look(t):
    """The size column stands 40 columns after the verb whatever the bytes of a
    name and however wide a terminal shows it (a combining mark in none, a CJK
    letter in two); C1 and bidirectional controls show as "?"."""
    for name, shown in (("Café", "Café"), ("€€", "€€"), ("\U00010428x", "\U00010428x"),
                        ("Cafe\u0301", "Cafe\u0301"), ("\u4e2d\u6587", "\u4e2d\u6587"),
                        ("\uac00\uff21", "\uac00\uff21"),
                        ("a\u0080z", "a?z"), ("a\u009fz", "a?z"), ("a\u00a0z", "a\u00a0z"),
                        ("a\u200ez\u200f", "a?z?"), ("a\u202a\u202ez", "a??z"),
                        ("a\u2066\u2069z", "a??z"), ("a\u2065\u206az", "a\u2065\u206az")):
        t.files([(name + ".zip", 20), (name + ".arj", 10)])
        r = t.run(["*.*", ".zip", ".arj"])
        t.check(r, b"\r\n" + erasing(t.w(shown + ".zip"), 20) + keeping(t.w(shown + ".arj"), 10),
                label=shown)
        os.unlink(t.path(name + ".arj"))


@case
def output_that_cannot_be_written(t):
    groups = [(f"G{i}.ZIP", 100 + i) for i in range(20)] + [(f"G{i}.ARJ", 200) for i in range(20)]
    t.files(groups, "dls")
    read_end, write_end = os.pipe()
    os.close(read_end)  # a reader that has gone
    try:
        r = t.run([t.w("dls"), ".zip", ".arj"], stdout=write_end)
    finally:
        os.close(write_end)
    t.expect("exit code", r.code, 0)
    t.expect("files left", t.left("dls"), {f"G{i}.ZIP" for i in range(20)})


@case
def long_paths(t):
    deep = "/".join(["d" * 50 + str(i) for i in range(8)])  # over 400 characters
    t.files([("A.ZIP", 20), ("A.ARJ", 10)], deep)
    d = t.w(deep)
    r = t.run([d + "\\*.*", ".zip", ".arj"])
    t.check(r, b"\r\n" + erasing(d + "\\A.ZIP", 20) + keeping(d + "\\A.ARJ", 10))
    t.expect("files left", t.left(deep), {"A.ARJ"})


@case
def calls_stay_few(t):
    """The listing costs no call per file: 10,000 lone files and 5,000 pairs, with
    the test build's count of its calls into the system."""
    names = [(f"file{i:05}.zip", 10) for i in range(10000)]
    t.files(names, "lone")
    r = t.run([t.w("lone"), ".zip", ".arj"], probe=True, env={"KELVORA_PROBE_COUNT": "1"})
    t.expect("lone output", r.out, b"\r\n")
    lone = calls_of(t, r.err)
    t.files([(f"pair{i:05}.zip", 20) for i in range(5000)] + [(f"pair{i:05}.arj", 10) for i in range(5000)], "pairs")
    r = t.run([t.w("pairs"), ".zip", ".arj"], probe=True, env={"KELVORA_PROBE_COUNT": "1"})
    t.expect("pairs erased", len(t.left("pairs")), 5000)
    pairs = calls_of(t, r.err)
    print(f"calls, 10,000 lone files: {lone}")
    print(f"calls, 5,000 pairs (5,000 erased): {pairs}")
    # Listing 10,000 names: one FindFirstFileExW and the FindNextFileW steps, which
    # the large fetch answers from its buffer; nothing else grows with the count.
    if sum(v for k, v in lone.items() if k not in ("list", "total")) > 20:
        t.problems.append(f"lone files cost calls beyond the listing: {lone}")
    # Under Wine a deletion is set without POSIX semantics, so each erasure also
    # opens the name again before and after its handle is closed: 3 calls of the 15.
    per_erasure = (pairs["total"] - pairs["list"]) / 5000
    if per_erasure > 15.5:
        t.problems.append(f"{per_erasure} calls per erasure: {pairs}")


def calls_of(t, err):
    text = err.decode(errors="replace").strip()
    if not text.startswith("kelvora-probe:"):
        t.problems.append(f"no call count on standard error: {text!r}")
        return {"list": 0, "total": 0}
    words = text.split()[1:]
    return {words[i]: int(words[i + 1]) for i in range(0, len(words) - 1, 2)}


def missing_tools(exe):
    if not os.path.exists(exe):
        return "kelvora.exe was not built (x86_64-w64-mingw32-g++ not installed)"
    for tool in ("wine", "wineserver", "wineboot"):
        if not shutil.which(tool):
            return f"{tool} not installed (packages wine, wine64)"
    return None


def skipped(reason):
    if os.environ.get("KELVORA_REQUIRE_WINE") == "1":
        print(f"{reason}, and the Wine tests are required here")
        return 1
    print(f"skipped: {reason}")
    return SKIP


@case
def same_content(t):
    """--same-content reads each member through kelvora.exe's own handle: a copy
    holding the same files goes, a copy beside a truncated one stays, and is named."""
    if not (shutil.which("zip") and shutil.which("arj")):
        raise Skipped("zip and arj are needed to make the archives")
    for version, lines in (("v1", 3000), ("v2", 6000)):
        os.makedirs(t.path(version))
        with open(t.path(version + "/GAME.EXE"), "w") as f:
            f.write("".join(f"{i}\n" for i in range(lines)))
        with open(t.path(version + "/README.TXT"), "w") as f:
            f.write("readme\n")
    os.makedirs(t.path("dls"))
    # A: the same files twice; B: a broken-off download beside its whole copy;
    # C: a text file named .ZIP; D: an older version, smaller.
    for name, version in (("A.ZIP", "v1"), ("B.ZIP", "v1"), ("D.ZIP", "v2")):
        subprocess.run(["zip", "-q", "-X", "-9", t.path("dls/" + name), "GAME.EXE", "README.TXT"],
                       cwd=t.path(version), check=True)
    for name in ("A.ARJ", "B.ARJ", "C.ARJ", "D.ARJ"):
        subprocess.run(["arj", "a", "-y", "-m1", "x.arj", "GAME.EXE", "README.TXT"],
                       cwd=t.path("v1"), check=True, stdout=subprocess.DEVNULL)
        os.replace(t.path("v1/x.arj"), t.path("dls/" + name))
    os.truncate(t.path("dls/B.ARJ"), 1000)
    with open(t.path("dls/C.ZIP"), "w") as f:
        f.write("not an archive\n")
    d = t.w("dls")
    sizes = {n: os.path.getsize(t.path("dls/" + n)) for n in os.listdir(t.path("dls"))}
    going, staying = sorted(("A.ZIP", "A.ARJ"), key=lambda n: -sizes[n])
    out = b"\r\n" + erasing(f"{d}\\{going}", sizes[going]) + keeping(f"{d}\\{staying}", sizes[staying])
    err = (f"kelvora: kept {d}\\B.ZIP: {d}\\B.ARJ is not an intact archive (truncated)\r\n"
           f"kelvora: kept {d}\\C.ARJ: {d}\\C.ZIP is not an intact archive (a format not read)\r\n"
           f"kelvora: kept {d}\\D.ZIP: its contents differ from {d}\\D.ARJ\r\n").encode()
    preview = t.run([d, ".zip", ".arj", "--same-content", "/dry-run"])
    t.check(preview, out, err=err, label="preview")
    t.expect("files left by the preview", t.left("dls"), set(sizes))
    t.check(t.run(["/SAME-CONTENT", d, ".zip", ".arj"]), out, err=err)
    t.expect("files left", t.left("dls"), set(sizes) - {going})



# ---- --same-content's proof: archives whose headers tell the truth, data not ----

def forge_crc32(data, at, want):
    """data with the four bytes at `at` chosen so that its CRC-32 is want: the CRC
    is affine in the data, so the 32 bits there are solved for over GF(2)."""
    data = bytearray(data)
    data[at:at + 4] = bytes(4)
    base = zlib.crc32(bytes(data))
    columns = []
    for bit in range(32):
        d = bytearray(data)
        d[at + bit // 8] ^= 1 << (bit % 8)
        columns.append(zlib.crc32(bytes(d)) ^ base)
    rows = [sum(((columns[b] >> r) & 1) << b for b in range(32)) | ((((want ^ base) >> r) & 1) << 32)
            for r in range(32)]
    for c in range(32):
        p = next(r for r in range(c, 32) if (rows[r] >> c) & 1)
        rows[c], rows[p] = rows[p], rows[c]
        rows = [rows[r] ^ rows[c] if r != c and (rows[r] >> c) & 1 else rows[r] for r in range(32)]
    for b in range(32):
        if (rows[b] >> 32) & 1:
            data[at + b // 8] ^= 1 << (b % 8)
    assert zlib.crc32(bytes(data)) == want
    return bytes(data)


def rar4_block(kind, flags, rest):
    head = bytes([kind]) + struct.pack("<HH", flags, 7 + len(rest)) + rest
    return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head


def rar4(entries):
    """A RAR 4 archive of (name, method, data, packed) entries, written by hand: no
    free tool writes RAR."""
    out = b"Rar!\x1a\x07\x00" + rar4_block(0x73, 0, bytes(6))
    for name, method, data, packed in entries:
        rest = struct.pack("<IIBIIBBHI", len(packed), len(data), 2, zlib.crc32(data), 0x5A5A5A5A, 29,
                           method, len(name), 0x20) + name
        out += rar4_block(0x74, 0x8000, rest) + packed
    return out + rar4_block(0x7B, 0x4000, b"")


def arj_data(archive, name):
    """Where the packed data of the entry called name lies in an ARJ: the header
    chain from the main header on."""
    at, main = 0, True
    while struct.unpack_from("<H", archive, at + 2)[0]:
        size = struct.unpack_from("<H", archive, at + 2)[0]
        basic = at + 4
        after = basic + size + 4
        while struct.unpack_from("<H", archive, after)[0]:
            after += 2 + struct.unpack_from("<H", archive, after)[0] + 4
        after += 2
        packed = 0 if main else struct.unpack_from("<I", archive, basic + 12)[0]
        if not main and archive[basic + archive[basic]:].startswith(name + b"\0"):
            return after, packed
        at, main = after + packed, False
    raise Failure(f"{name} not found in the ARJ")


def versions(t):
    """v1 of an item's files, and a ten-byte GAME.EXE in v10, outside the directory."""
    for tool in ("zip", "arj", "lha"):
        if not shutil.which(tool):
            raise Skipped("zip, arj and lha are needed to make the archives")
    for folder, game in (("v1", "".join(f"{i}\n" for i in range(1, 3001)).encode()), ("v10", b"GAME DATA\n")):
        os.makedirs(t.path(folder))
        with open(t.path(folder + "/GAME.EXE"), "wb") as f:
            f.write(game)
        with open(t.path(folder + "/README.TXT"), "wb") as f:
            f.write(b"readme\n")


def archive(t, how, folder, target, files=("GAME.EXE", "README.TXT")):
    """An archive of folder's files by a real archiver, moved to target."""
    tool, *options = how.split()
    made = {"zip": ["zip", "-q"] + options + ["x.zip"], "arj": ["arj", "a", "-y"] + options + ["x.arj"],
            "lha": ["lha", options[0] if options else "a", "x.lzh"]}[tool]
    subprocess.run(made + list(files), cwd=t.path(folder), check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    os.replace(t.path(folder + "/x." + {"zip": "zip", "arj": "arj", "lha": "lzh"}[tool]), t.path(target))


def proof_groups(t, where):
    """Five groups in the directory where (made here), each a story of the proof, and what a run says of them:
    A, a forged ARJ (the genuine size and CRC-32 of GAME.EXE, other bytes, four of
    them chosen to keep the CRC), smaller than the genuine ZIP; B, the genuine
    headers of a ten-byte stored ZIP over junk; C, a stored ARJ with one bit flipped;
    D, an LZH and a ZIP of the same files, one class; E, a compressed RAR."""
    os.makedirs(where)
    at = lambda name: os.path.join(where, name)
    archive(t, "zip -9 -X", "v1", at("A.ZIP"))
    with open(t.path("v1/GAME.EXE"), "rb") as f:
        genuine = f.read()
    os.makedirs(t.path("forged"))
    shutil.copy(t.path("v1/README.TXT"), t.path("forged/README.TXT"))
    with open(t.path("forged/GAME.EXE"), "wb") as f:
        f.write(forge_crc32(bytes(len(genuine)), len(genuine) - 4, zlib.crc32(genuine)))
    archive(t, "arj -m1", "forged", at("A.ARJ"))
    archive(t, "zip -0 -X", "v10", at("B.ZIP"), ("GAME.EXE",))
    archive(t, "arj -m0", "v10", at("B.ARJ"), ("GAME.EXE",))
    with open(at("B.ZIP"), "r+b") as f:
        zipped = f.read()
        if len(zipped) != 124:
            raise Failure(f"the stored ZIP of ten bytes is {len(zipped)} bytes, not 124")
        f.seek(30 + 8)
        f.write(b"JUNKJUNKJU")
    archive(t, "arj -m0", "v1", at("C.ARJ"))
    archive(t, "zip -0", "v1", at("C.ZIP"))
    with open(at("C.ARJ"), "r+b") as f:
        packed_at, length = arj_data(f.read(), b"GAME.EXE")
        f.seek(packed_at + length // 2)
        byte = f.read(1)[0]
        f.seek(packed_at + length // 2)
        f.write(bytes([byte ^ 0x10]))
    archive(t, "lha", "v1", at("D.LZH"))
    archive(t, "zip -0 -X", "v1", at("D.ZIP"))
    with open(t.path("v1/README.TXT"), "rb") as f:
        readme = f.read()
    with open(at("E.RAR"), "wb") as f:
        f.write(rar4([(b"GAME.EXE", 0x33, genuine, b"p" * 100), (b"README.TXT", 0x30, readme, readme)]))
    archive(t, "zip -9 -X", "v1", at("E.ZIP"))
    sizes = {n: os.path.getsize(at(n)) for n in os.listdir(where)}
    for small, large in (("A.ARJ", "A.ZIP"), ("C.ARJ", "C.ZIP"), ("D.LZH", "D.ZIP"), ("E.RAR", "E.ZIP")):
        if sizes[small] >= sizes[large]:
            raise Failure(f"{small} ({sizes[small]} bytes) is not smaller than {large} ({sizes[large]})")
    return sizes


def proof_report(d, sizes):
    """What the proof says of proof_groups' directory d (a Windows name)."""
    # The junk ZIP is the one size alone keeps where it is the smaller.
    b_line = (f"kelvora: kept {d}\\B.ARJ: {d}\\B.ZIP is not an intact archive (its data fails its check)"
              if sizes["B.ZIP"] < sizes["B.ARJ"] else
              f"kelvora: kept {d}\\B.ZIP: it is not an intact archive (its data fails its check)")
    out = b"\r\n" + erasing(f"{d}\\D.ZIP", sizes["D.ZIP"]) + keeping(f"{d}\\D.LZH", sizes["D.LZH"])
    err = (f"kelvora: kept {d}\\A.ZIP: its contents differ from {d}\\A.ARJ\r\n"
           f"{b_line}\r\n"
           f"kelvora: kept {d}\\C.ZIP: {d}\\C.ARJ is not an intact archive (its data fails its check)\r\n"
           f"kelvora: kept {d}\\E.ZIP: {d}\\E.RAR is not an intact archive (a method not decoded (RAR))\r\n"
           ).encode()
    return out, err


@case
def same_content_proves_the_bytes(t):
    """--same-content decodes what it would erase for: a forged CRC, junk under
    genuine headers and a flipped bit never cost the genuine copy, a compressed RAR
    is named, and an LZH and a ZIP of the same files are one class. The preview says
    exactly what the run does."""
    versions(t)
    sizes = proof_groups(t, t.path("dls"))
    d = t.w("dls")
    out, err = proof_report(d, sizes)
    t.check(t.run([d, ".zip", ".arj", ".lzh", ".rar", "/same-content", "/DRY-RUN"]), out, err=err,
            label="preview")
    t.expect("files left by the preview", t.left("dls"), set(sizes))
    t.check(t.run(["--same-content", d + "\\*.*", ".zip", ".arj", ".lzh", ".rar"]), out, err=err)
    t.expect("files left", t.left("dls"), set(sizes) - {"D.ZIP"})


@case
def same_content_from_a_batch_file(t):
    """The same stories in C:\\Downloads, pruned from a batch file as a user on
    Windows runs it: the preview, then the run, each with its exit code."""
    versions(t)
    c = os.path.join(prefixes(t.base)[0], "drive_c")
    downloads = os.path.join(c, "Proof Downloads")
    bat = os.path.join(c, "kelvora-proof.bat")
    shutil.rmtree(downloads, ignore_errors=True)
    try:
        sizes = proof_groups(t, downloads)
        lines = ["@echo off",
                 f'"{win(t.exe)}" "C:\\Proof Downloads" .zip .arj .lzh .rar --same-content --dry-run',
                 "echo code %ERRORLEVEL%",
                 f'"{win(t.exe)}" "C:\\Proof Downloads\\*.*" .zip .arj .lzh .rar /SAME-CONTENT',
                 "echo code %ERRORLEVEL%"]
        with open(bat, "wb") as f:
            f.write("\r\n".join(lines).encode() + b"\r\n")
        proc = subprocess.run(["wine", "cmd", "/c", "C:\\kelvora-proof.bat"], cwd=t.root,
                              capture_output=True, timeout=120, env=wine_env(prefixes(t.base)[0]))
        out, err = proof_report("C:\\Proof Downloads", sizes)
        t.check(Run(proc.returncode, proc.stdout, proc.stderr), out + b"code 0\r\n" + out + b"code 0\r\n",
                err=err + err)
        t.expect("files left", set(os.listdir(downloads)), set(sizes) - {"D.ZIP"})
    finally:
        shutil.rmtree(downloads, ignore_errors=True)
        if os.path.exists(bat):
            os.unlink(bat)


def main():
    args = sys.argv[1:]
    if args == ["--list"]:
        print(";".join(CASES))
        return 0
    if len(args) == 3 and args[0] in ("setup", "cleanup"):
        exe, base = args[1], args[2]
        if missing_tools(exe):
            return skipped(missing_tools(exe))
        return setup(base) if args[0] == "setup" else cleanup(base)
    exe, probe, base, name = args
    if missing_tools(exe):
        return skipped(missing_tools(exe))
    t = Case(exe, probe, base)
    try:
        CASES[name](t)
    except Skipped as s:
        return skipped(str(s))
    except Failure as f:
        t.problems.append(str(f))
    finally:
        t.close()
    for p in t.problems:
        print(f"{name}: {p}")
    return 1 if t.problems else 0


if __name__ == "__main__":
    sys.exit(main())
