#!/usr/bin/env python3
"""Runs KELVORA.COM under DOSBox on FAT floppy images and checks, byte for byte,
what it wrote, its exit code, and which files are left with which attributes.

  emulator_test.py KELVORA.COM CASE RESIDENT.COM    one case (names: --list)

RESIDENT.COM is the tests' own resident program (tests/dos/resident.S): run before
KELVORA.COM, it keeps most of the memory, or raises a break during deletions (no
key can be pressed in a DOSBox without a screen, so int 23h is raised from inside
function 41h, where DOS would call it on Ctrl-C).

Each run: a 1.44 MB FAT12 image made with mkfs.fat, directories made with mmd,
files copied with mcopy in the case's order (that is the directory order),
attributes set with mattrib; RUN.BAT changes to the case's drive and directory, runs
D:\\KELVORA.COM with the output redirected to D:\\OUT.TXT (outside every directory
pruned) and records the exit code with an "if errorlevel" ladder.

What DOSBox 0.74 does differently from a real DOS, and so is not checked here: on a
FAT image it accepts an attribute change without making it, and it deletes
read-only files without complaint (the read-only rule is proven on the test
volume). COMMAND.COM cannot redirect standard error, so the "cannot erase" line is
proven on the host and on the test volume; here the refusal shows in the report,
the files and the exit code. DOSBox resolves "." and ".." in a name as text, so on
a FAT image the attribute query of a ".." that reaches the root fails, where a
real DOS finds the subdirectory's ".." entry; the program asks only about the path
it resolved itself, so the "." and ".." cases hold on both.

A case with host=True runs on a host folder mounted as drive E instead, for names
that mtools will not write; a case with raw_names has its FAT directory entries
renamed on the image after mcopy, as a disk editor would (two entries of one name,
names holding "?" or lower case; a 12th byte given is the attribute byte), one with
long_names has long-name entries written before such entries, byte by byte as
Windows and Linux write them (the 8.3 name being the alias), and one with entries
has the root directory read back byte by byte, for twins a list of names cannot
tell apart. After every run on an image, fsck.fat must find nothing new wrong
with it. A case with unchanged=True must leave every byte of the
image as it was: entries, FAT and data alike.

Standard error is the console under DOS. A case with err clears the screen before
the run and reads its text back afterwards with the tests' SCREEN.COM
(tests/dos/screen.S, found beside RESIDENT.COM); the lines must be exactly those.

An empty specification cannot be typed on a DOS command line (the tail splits at
spaces), so that case is proven on the test volume only.

Exit code 77 means skipped (no DOSBox or mtools), unless KELVORA_REQUIRE_EMULATOR=1.
"""
import os, shutil, subprocess, sys, tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from report_lines import ERROR1, SCREEN, erasing, keeping, line  # noqa: E402

SKIP = 77


DLS = [("DLS/NEWGAME.ZIP", 412000), ("DLS/NEWGAME.ARJ", 398761), ("DLS/NEWGAME.TXT", 1834),
       ("DLS/README.ZIP", 5000)]
GAMES = [("P.ZIP", 20), ("P.ARJ", 10), ("GAMES/X.ARJ", 30), ("GAMES/X.ZIP", 40),
         ("GAMES/VERYLONG.ZIP", 50), ("GAMES/VERYLONG.ARJ", 60), ("GAMES/DLS/D.ZIP", 7),
         ("GAMES/DLS/D.ARJ", 8)]
GAMES_LEFT_ALONE = {"P.ZIP", "P.ARJ", "GAMES/X.ARJ", "GAMES/X.ZIP", "GAMES/VERYLONG.ZIP",
                    "GAMES/VERYLONG.ARJ", "GAMES/DLS/D.ZIP", "GAMES/DLS/D.ARJ"}


DLS_REPORT = (b"\r\n" + erasing("A:\\DLS\\NEWGAME.ZIP", "412,000")
              + keeping("A:\\DLS\\NEWGAME.ARJ", "398,761"))


def left_after(erased, files=GAMES):
    return {name for name, _ in files} - set(erased)


# Directories of 67 and 68 characters, drive and closing backslash counted: the
# longest a DOS directory can be, and one more.
DEEP67 = "/".join(["DEEPDIR" + str(i) for i in range(1, 7)] + ["LAST", "EDGE"])
DEEP68 = "/".join(["DEEPDIR" + str(i) for i in range(1, 7)] + ["LAST", "EDGE8"])
assert len("A:\\" + DEEP67.replace("/", "\\") + "\\") == 67
assert len("A:\\" + DEEP68.replace("/", "\\") + "\\") == 68
DEEP = [(DEEP67 + "/G.ZIP", 20), (DEEP67 + "/G.ARJ", 10), (DEEP68 + "/G.ZIP", 20),
        (DEEP68 + "/G.ARJ", 10)]
# Specifications of 79 and 80 characters for A:\GAMES\X.ZIP.
SPEC79 = ".\\" * 37 + "x.zip"
SPEC80 = "..\\games\\" + ".\\" * 33 + "x.zip"
assert len(SPEC79) == 79 and len(SPEC80) == 80


def dos(path):
    return "A:\\" + path.replace("/", "\\")


# name: files (path, size[, attributes]), directory to run in, arguments,
#       expected output, exit code, files left (None: not checked); optionally
#       before (commands run first), host, raw_names
CASES = {
    "typical": dict(files=DLS, cwd="A:\\", args="c:\\dls\\*.* .zip .arj".replace("c:", "a:"),
                    out=b"\r\n" + erasing("A:\\DLS\\NEWGAME.ZIP", "412,000")
                    + keeping("A:\\DLS\\NEWGAME.ARJ", "398,761"),
                    code=0, left={"DLS/NEWGAME.ARJ", "DLS/NEWGAME.TXT", "DLS/README.ZIP"}),
    "cwd_star": dict(files=GAMES, cwd="A:\\GAMES", args="*.* .zip .arj",
                     out=b"\r\n" + erasing("A:\\GAMES\\X.ZIP", "40") + keeping("A:\\GAMES\\X.ARJ", "30")
                     + erasing("A:\\GAMES\\VERYLONG.ARJ", "60") + keeping("A:\\GAMES\\VERYLONG.ZIP", "50"),
                     code=0, left=left_after({"GAMES/X.ZIP", "GAMES/VERYLONG.ARJ"})),
    "cwd_drive_alone": dict(files=GAMES, cwd="A:\\GAMES", args="a: .zip .arj",
                            out=b"\r\n" + erasing("A:\\GAMES\\X.ZIP", "40") + keeping("A:\\GAMES\\X.ARJ", "30")
                            + erasing("A:\\GAMES\\VERYLONG.ARJ", "60")
                            + keeping("A:\\GAMES\\VERYLONG.ZIP", "50"),
                            code=0, left=left_after({"GAMES/X.ZIP", "GAMES/VERYLONG.ARJ"})),
    "cwd_parent": dict(files=GAMES, cwd="A:\\GAMES", args="..\\*.zip .zip .arj",
                       out=b"\r\n" + erasing("A:\\P.ZIP", "20") + keeping("A:\\P.ARJ", "10"),
                       code=0, left=left_after({"P.ZIP"})),
    "cwd_dot": dict(files=GAMES, cwd="A:\\GAMES", args=".\\x.arj .zip .arj",
                    out=b"\r\n" + erasing("A:\\GAMES\\X.ZIP", "40") + keeping("A:\\GAMES\\X.ARJ", "30"),
                    code=0, left=left_after({"GAMES/X.ZIP"})),
    "cwd_long_name": dict(files=GAMES, cwd="A:\\GAMES", args="verylongname.zip .zip .arj",
                          out=b"\r\n" + erasing("A:\\GAMES\\VERYLONG.ARJ", "60")
                          + keeping("A:\\GAMES\\VERYLONG.ZIP", "50"),
                          code=0, left=left_after({"GAMES/VERYLONG.ARJ"})),
    "cwd_subdirectory": dict(files=GAMES, cwd="A:\\GAMES", args="dls .zip .arj",
                             out=b"\r\n" + erasing("A:\\GAMES\\DLS\\D.ARJ", "8")
                             + keeping("A:\\GAMES\\DLS\\D.ZIP", "7"),
                             code=0, left=left_after({"GAMES/DLS/D.ARJ"})),
    "missing_drive": dict(files=GAMES, cwd="A:\\GAMES", args="q: .zip .arj", out=b"\r\n",
                          code=0, left=GAMES_LEFT_ALONE),
    "missing_directory": dict(files=GAMES, cwd="A:\\GAMES", args="a:\\nodir\\*.* .zip .arj",
                              out=b"\r\n", code=0, left=GAMES_LEFT_ALONE),
    # A file named as a directory is no directory: nothing is searched, and it is named.
    "directory_is_a_file": dict(files=GAMES, cwd="A:\\GAMES", args="x.zip\\*.* .zip .arj",
                                out=b"\r\n", code=0,
                                err=b"kelvora: cannot search A:\\GAMES\\X.ZIP\\: DOS error 3\r\n",
                                left=GAMES_LEFT_ALONE, unchanged=True),
    "never_take_part": dict(
        files=[("H.ZIP", 10, "+h"), ("H.ARJ", 900), ("S.ZIP", 10, "+s"), ("S.ARJ", 900),
               ("D.ZIP/", 0), ("D.ARJ", 900), ("README", 1), ("README.ZIP", 9), ("T.TXT", 1),
               ("T.ZIP", 9)],
        cwd="A:\\", args="*.* .zip .arj", out=b"\r\n", code=0,
        left={"H.ZIP", "H.ARJ", "S.ZIP", "S.ARJ", "D.ARJ", "README", "README.ZIP", "T.TXT",
              "T.ZIP"}),
    "order_abc": dict(files=[("X.A", 100), ("X.B", 50), ("X.C", 70)], cwd="A:\\",
                      args="*.* .a .b .c",
                      out=b"\r\n" + erasing("A:\\X.A", "100") + erasing("A:\\X.C", "70")
                      + keeping("A:\\X.B", "50"), code=0, left={"X.B"}),
    "order_bac": dict(files=[("X.A", 50), ("X.B", 100), ("X.C", 70)], cwd="A:\\",
                      args="*.* .A .b .C",
                      out=b"\r\n" + erasing("A:\\X.B", "100") + erasing("A:\\X.C", "70")
                      + keeping("A:\\X.A", "50"), code=0, left={"X.A"}),
    "tie": dict(files=[("T.ZIP", 64), ("T.ARJ", 64)], cwd="A:\\", args="*.* .zip .arj",
                out=b"\r\n" + erasing("A:\\T.ARJ", "64") + keeping("A:\\T.ZIP", "64"),
                code=0, left={"T.ZIP"}),
    "usage": dict(files=[("U.ZIP", 2), ("U.ARJ", 1)], cwd="A:\\", args="*.*", out=SCREEN,
                  code=0, left={"U.ZIP", "U.ARJ"}),
    "usage_no_arguments": dict(files=[], cwd="A:\\", args="", out=SCREEN, code=0, left=set()),
    "usage_error": dict(files=[("U.ZIP", 2), ("U.ARJ", 1)], cwd="A:\\", args="*.* zip arj .zipx",
                        out=SCREEN + ERROR1, code=1, left={"U.ZIP", "U.ARJ"}),
    # A name holding "*" or "?" would be a pattern to the group search and reach the
    # lone copies of other groups: it never takes part.
    "wildcard_host_names": dict(host=True, files=[("what?.zip", 1), ("what.zip", 30),
                                                  ("whats.arj", 40)],
                                cwd="E:\\", args="*.* .zip .arj", out=b"\r\n", code=0,
                                left={"what?.zip", "what.zip", "whats.arj"}),
    "wildcard_fat_entry": dict(files=[("AX.ZIP", 1), ("AB.ZIP", 20), ("AB.ARJ", 10), ("AC.RAR", 5)],
                               raw_names={b"AX      ZIP": b"A*      ZIP"}, cwd="A:\\",
                               args="*.* .zip .arj .rar",
                               out=b"\r\n" + erasing("A:\\AB.ZIP", "20") + keeping("A:\\AB.ARJ", "10"),
                               code=0, left={"A*.ZIP", "AB.ARJ", "AC.RAR"}),
    # "." and ".." name directories, alone and at the end of a path.
    "cwd_dot_alone": dict(files=GAMES, cwd="A:\\GAMES", args=". .zip .arj",
                          out=b"\r\n" + erasing("A:\\GAMES\\X.ZIP", "40") + keeping("A:\\GAMES\\X.ARJ", "30")
                          + erasing("A:\\GAMES\\VERYLONG.ARJ", "60")
                          + keeping("A:\\GAMES\\VERYLONG.ZIP", "50"),
                          code=0, left=left_after({"GAMES/X.ZIP", "GAMES/VERYLONG.ARJ"})),
    "cwd_dot_dot": dict(files=GAMES, cwd="A:\\GAMES", args=".. .zip .arj",
                        out=b"\r\n" + erasing("A:\\P.ZIP", "20") + keeping("A:\\P.ARJ", "10"),
                        code=0, left=left_after({"P.ZIP"})),
    "cwd_ending_in_dot_dot": dict(files=GAMES, cwd="A:\\GAMES", args="dls\\.. .zip .arj",
                                  out=b"\r\n" + erasing("A:\\GAMES\\X.ZIP", "40")
                                  + keeping("A:\\GAMES\\X.ARJ", "30")
                                  + erasing("A:\\GAMES\\VERYLONG.ARJ", "60")
                                  + keeping("A:\\GAMES\\VERYLONG.ZIP", "50"),
                                  code=0, left=left_after({"GAMES/X.ZIP", "GAMES/VERYLONG.ARJ"})),
    # A typed name ends at its first dot, as DOS cuts it: MY.GAM is searched.
    "cwd_first_dot": dict(files=[("GAMES/MY.GAM", 20), ("GAMES/MY.ZIP", 10)], cwd="A:\\GAMES",
                          args="my.game.zip .zip .gam",
                          out=b"\r\n" + erasing("A:\\GAMES\\MY.GAM", "20")
                          + keeping("A:\\GAMES\\MY.ZIP", "10"),
                          code=0, left={"GAMES/MY.ZIP"}),
    # A drive that is not a letter is no drive, never the current one.
    "drive_not_a_letter": dict(files=GAMES, cwd="A:\\GAMES", args="@: .zip .arj", out=b"\r\n",
                               code=0, left=GAMES_LEFT_ALONE),
    # The longest directory and specification DOS holds are searched; one more
    # character and nothing is.
    "directory_67": dict(files=DEEP, cwd="A:\\", args=dos(DEEP67) + "\\ .zip .arj",
                         out=b"\r\n" + erasing(dos(DEEP67) + "\\G.ZIP", "20")
                         + keeping(dos(DEEP67) + "\\G.ARJ", "10"),
                         code=0, left={p for p, _ in DEEP} - {DEEP67 + "/G.ZIP"}),
    "directory_68": dict(files=DEEP, cwd="A:\\", args=dos(DEEP68) + "\\ .zip .arj", out=b"\r\n",
                         code=0, left={p for p, _ in DEEP}),
    "spec_79": dict(files=GAMES, cwd="A:\\GAMES", args=SPEC79 + " .zip .arj",
                    out=b"\r\n" + erasing("A:\\GAMES\\X.ZIP", "40") + keeping("A:\\GAMES\\X.ARJ", "30"),
                    code=0, left=left_after({"GAMES/X.ZIP"})),
    "spec_80": dict(files=GAMES, cwd="A:\\GAMES", args=SPEC80 + " .zip .arj", out=b"\r\n",
                    code=0, left=GAMES_LEFT_ALONE),
    # The tail splits at tabs as at spaces.
    "tab_separated": dict(files=GAMES, cwd="A:\\GAMES", args="*.*\t.zip\t.arj",
                          out=b"\r\n" + erasing("A:\\GAMES\\X.ZIP", "40") + keeping("A:\\GAMES\\X.ARJ", "30")
                          + erasing("A:\\GAMES\\VERYLONG.ARJ", "60")
                          + keeping("A:\\GAMES\\VERYLONG.ZIP", "50"),
                          code=0, left=left_after({"GAMES/X.ZIP", "GAMES/VERYLONG.ARJ"})),
    # A resident program keeps all but 16 KB: too little for code, data, the
    # preview's table and the stack. Nothing is written to standard output (the
    # message goes to standard error, the console) and nothing changes.
    "memory_short": dict(files=[("T.ZIP", 64), ("T.ARJ", 32)], before=["D:\\RESIDENT.COM 16"],
                         cwd="A:\\", args="*.* .zip .arj", out=b"", code=8, left={"T.ZIP", "T.ARJ"}),
    # 27 KB holds code, data and the preview's table but not the stack above them
    # (about 30 KB in all): a check that left the stack out would run here, with the
    # stack over the table.
    "memory_edge": dict(files=[("T.ZIP", 64), ("T.ARJ", 32)], before=["D:\\RESIDENT.COM 27"],
                        cwd="A:\\", args="*.* .zip .arj", out=b"", code=8, left={"T.ZIP", "T.ARJ"}),
    # 48 KB is enough: the stack then sits at the top of the smaller block.
    "memory_enough": dict(files=DLS, before=["D:\\RESIDENT.COM 48"], cwd="A:\\",
                          args="a:\\dls\\*.* .zip .arj",
                          out=b"\r\n" + erasing("A:\\DLS\\NEWGAME.ZIP", "412,000")
                          + keeping("A:\\DLS\\NEWGAME.ARJ", "398,761"),
                          code=0, left={"DLS/NEWGAME.ARJ", "DLS/NEWGAME.TXT", "DLS/README.ZIP"}),
    # A break that DOS reports during the first deletion (raised by the resident
    # program, since no key can be pressed here): the line is out, the file stays,
    # and the run ends with 255 at once.
    "break_during_deletion": dict(files=DLS, before=["D:\\RESIDENT.COM 100 B"], cwd="A:\\",
                                  args="a:\\dls\\*.* .zip .arj",
                                  out=b"\r\n" + erasing("A:\\DLS\\NEWGAME.ZIP", "412,000"),
                                  code=255, left={p for p, _ in DLS}),
    # "/" is DOS's switch character: a switch is an option, known or refused,
    # wherever it stands, and so is anything after the specification that begins
    # with "-", whether "--" came before it or not. Standard error is the console:
    # the refusal shows as the screen and exit code 4, every file left.
    "switch_preview": dict(files=DLS, cwd="A:\\", args="a:\\dls\\*.* .zip .arj /DRY-RUN",
                           out=DLS_REPORT, code=0, left={p for p, _ in DLS}),
    "switch_preview_first": dict(files=DLS, cwd="A:\\", args="/dry-run a:\\dls\\*.* .zip .arj",
                                 out=DLS_REPORT, code=0, left={p for p, _ in DLS}),
    "switch_unknown": dict(files=DLS, cwd="A:\\", args="a:\\dls\\*.* .zip .arj /N", out=SCREEN,
                           code=4, left={p for p, _ in DLS}),
    # No archive readers here: a run by content is refused, never made by size.
    "same_content_refused": dict(files=DLS, cwd="A:\\", args="a:\\dls\\*.* .zip .arj --same-content",
                                 out=SCREEN, code=4, left={p for p, _ in DLS}),
    "switch_unknown_first": dict(files=DLS, cwd="A:\\", args="/N a:\\dls\\*.* .zip .arj",
                                 out=SCREEN, code=4, left={p for p, _ in DLS}),
    "switch_one_word_spec": dict(files=DLS, cwd="A:\\", args="/DLS .zip .arj", out=SCREEN,
                                 code=4, left={p for p, _ in DLS}),
    # A switch glued to the word before it, as DOS's own programs take one: refused,
    # never passed over (here it would have left a real run behind).
    "switch_glued": dict(files=DLS, cwd="A:\\", args="a:\\dls\\*.* .zip .arj .txt/DRY-RUN",
                         out=SCREEN, code=4, left={p for p, _ in DLS}, unchanged=True),
    "switch_help": dict(files=DLS, cwd="A:\\", args="a:\\dls\\*.* .zip .arj /?", out=SCREEN,
                        code=0, left={p for p, _ in DLS}),
    "option_after_end": dict(files=DLS, cwd="A:\\", args="-- a:\\dls\\*.* .zip .arj --dry-run",
                             out=DLS_REPORT, code=0, left={p for p, _ in DLS}),
    "option_after_end_unknown": dict(files=DLS, cwd="A:\\", args="-- a:\\dls\\*.* .zip .arj -x",
                                     out=SCREEN, code=4, left={p for p, _ in DLS}),
}

# A preview mistyped in a batch file written on the host: a dash pasted as UTF-8
# (en dash E2 80 93, em dash E2 80 94) or as a Windows-1252 editor writes the en
# dash (96), and a word glued to the pattern, which DOS would cut away to 8.3. An
# argument whose letters hold DRYRUN or SAMECONTENT is refused like an unknown
# option: the screen, exit code 4, and not a byte of the disk changed.
for _name, _args in [("mistyped_en_dash", b"a:\\dls\\*.* .zip .arj \xe2\x80\x93dry-run"),
                     ("mistyped_em_dash", b"a:\\dls\\*.* .zip .arj \xe2\x80\x94dry-run"),
                     ("mistyped_cp1252_dash", b"a:\\dls\\*.* .zip .arj \x96dry-run"),
                     ("mistyped_same_content", b"a:\\dls\\*.* .zip .arj \x96same-content"),
                     ("mistyped_no_dashes", b"a:\\dls\\*.* .zip .arj DRY-RUN"),
                     ("glued_to_pattern", b"a:\\dls\\*.*--dry-run .zip .arj"),
                     ("glued_en_dash", b"a:\\dls\\*.*\xe2\x80\x93dry-run .zip .arj")]:
    CASES[_name] = dict(files=DLS, cwd="A:\\", args=_args, out=SCREEN, code=4,
                        left={p for p, _ in DLS}, unchanged=True)
CASES["mistyped_cp1252_dash"]["err"] = b"kelvora: unknown option \x96dry-run; nothing was changed\r\n"

# Two entries that DOS takes for one name, the smaller first: an erasure by name
# would reach the copy to be kept. The group is left whole, NEWGAME.ARJ too, and the
# twin is named each time the walk reaches the group (once for each of its files).
TWIN_ERR = b"kelvora: cannot erase A:\\NEWGAME.ZIP: DOS error 80\r\n" * 3
TWINS = dict(files=[("NEWGAME.ZIP", 100), ("NEWGAMF.ZIP", 500), ("NEWGAME.ARJ", 300)],
             cwd="A:\\", args="*.* .zip .arj", out=b"\r\n", code=2, err=TWIN_ERR, left=None,
             entries=[(b"NEWGAME ZIP", 100), (b"NEWGAME ZIP", 500), (b"NEWGAME ARJ", 300)],
             unchanged=True)
CASES["twins_plain"] = dict(TWINS, raw_names={b"NEWGAMF ZIP": b"NEWGAME ZIP"})
# The twin in lower case is named as the directory holds it.
CASES["twins_lower_case"] = dict(TWINS, raw_names={b"NEWGAMF ZIP": b"newgame zip"},
                                 err=TWIN_ERR.replace(b"NEWGAME.ZIP", b"newgame.zip"),
                                 entries=[(b"NEWGAME ZIP", 100), (b"newgame zip", 500),
                                          (b"NEWGAME ARJ", 300)])

# Two entries of one name, both larger than the copy kept: DOS deletes the first
# entry of the name, then the second, and each is named; the preview names both too.
BOTH_TWINS_OUT = (b"\r\n" + erasing("A:\\NEWGAME.ZIP", "100") + erasing("A:\\NEWGAME.ZIP", "500")
                  + keeping("A:\\NEWGAME.ARJ", "50"))
CASES["twins_both_erased"] = dict(files=[("NEWGAME.ARJ", 50), ("NEWGAME.ZIP", 100), ("NEWGAMF.ZIP", 500)],
                                  raw_names={b"NEWGAMF ZIP": b"NEWGAME ZIP"}, cwd="A:\\",
                                  args="*.* .zip .arj", out=BOTH_TWINS_OUT, code=0, left=None,
                                  entries=[(b"NEWGAME ARJ", 50)])
CASES["preview_twins_both_erased"] = dict(
    {k: v for k, v in CASES["twins_both_erased"].items() if k != "entries"},
    args="*.* .zip .arj /dry-run", unchanged=True)

# DOS reaches a name through its first entry, hidden and system ones too, which the
# search for ordinary files never returns: a member listed after such a twin is left,
# named as a twin each time the walk reaches its group, and no byte of the disk
# changes.
for _name, _bits in (("twin_hidden", 0x22), ("twin_system", 0x24)):
    CASES[_name] = dict(files=[("NEWGAMF.ZIP", 10), ("NEWGAME.ZIP", 500), ("NEWGAME.ARJ", 300)],
                        raw_names={b"NEWGAMF ZIP": b"NEWGAME ZIP" + bytes([_bits])}, cwd="A:\\",
                        args="*.* .zip .arj",
                        out=b"\r\n" + (erasing("A:\\NEWGAME.ZIP", "500")
                                       + keeping("A:\\NEWGAME.ARJ", "300")) * 2,
                        code=2, err=b"kelvora: cannot erase A:\\NEWGAME.ZIP: DOS error 80\r\n" * 2,
                        left=None, unchanged=True)

# Two downloads whose long names differ, SuperGame-Disk1.zip and SuperGame-Manual.arj,
# are SUPERG~1.ZIP and SUPERG~1.ARJ to DOS: a shared alias base is no evidence of one
# item, and KELVORA.COM reads no long names, so the group is left whole (its long-name
# entries with it: fsck.fat finds none orphaned); another group beside it is pruned.
# A lone file of an alias base is erased for nobody. The group search is refused
# with DOS's "file exists", which the walk names on standard error.
ALIASES = [("SUPERG~1.ZIP", 300000), ("SUPERG~1.ARJ", 200000), ("G.ZIP", 20), ("G.ARJ", 10),
           ("LONELY~1.ZIP", 5)]
ALIAS_LONG_NAMES = {b"SUPERG~1ZIP": "SuperGame-Disk1.zip", b"SUPERG~1ARJ": "SuperGame-Manual.arj",
                    b"LONELY~1ZIP": "Lonely Download.zip"}
ALIAS_ENTRIES = [(b"SUPERG~1ZIP", 300000), (b"SUPERG~1ARJ", 200000), (b"G       ARJ", 10),
                 (b"LONELY~1ZIP", 5)]
G_PRUNED = erasing("A:\\G.ZIP", "20") + keeping("A:\\G.ARJ", "10")
CASES["aliases"] = dict(files=ALIASES, long_names=ALIAS_LONG_NAMES, cwd="A:\\",
                        args="*.* .zip .arj", out=b"\r\n" + G_PRUNED, code=0, left=None,
                        entries=ALIAS_ENTRIES)
CASES["preview_aliases"] = dict(CASES["aliases"], args="*.* .zip .arj --dry-run", unchanged=True)
del CASES["preview_aliases"]["entries"]
# The alias form is a tilde and digits at the end of the base, one digit or more; a
# tilde elsewhere is an ordinary character.
CASES["aliases_more_digits"] = dict(files=[("SUPER~12.ZIP", 300), ("SUPER~12.ARJ", 200),
                                           ("TI~DE.ZIP", 30), ("TI~DE.ARJ", 20)],
                                    long_names={b"SUPER~12ZIP": "SuperGame-Disk12.zip",
                                                b"SUPER~12ARJ": "SuperGame-Manual12.arj"},
                                    cwd="A:\\", args="*.* .zip .arj",
                                    out=b"\r\n" + erasing("A:\\TI~DE.ZIP", "30")
                                    + keeping("A:\\TI~DE.ARJ", "20"), code=0, left=None,
                                    entries=[(b"SUPER~12ZIP", 300), (b"SUPER~12ARJ", 200),
                                             (b"TI~DE   ARJ", 20)])

# Names DOS lists but cannot search for: a space inside, a first byte 05h (a name
# that begins with E5h, which marks a deleted entry), CP437 81h, and characters DOS
# refuses in a name. The group's search fails at its first step: the group is left
# whole and named on standard error; the group beside it is pruned.
ODD_BASES = {"space": b"AB CD   ", "first_05": b"\x05BCD    ", "cp437_81": b"\x81BCD    "}
ODD_BASES.update({f"char_{c:02x}": b"AB" + bytes([c]) + b"CD   " for c in b',;=[]|<>":'})
for _name, _base in ODD_BASES.items():
    CASES["unsearchable_" + _name] = dict(
        files=[("ABXCD.ZIP", 300), ("ABXCD.ARJ", 200), ("G.ZIP", 20), ("G.ARJ", 10)],
        raw_names={b"ABXCD   ZIP": _base + b"ZIP", b"ABXCD   ARJ": _base + b"ARJ"}, cwd="A:\\",
        args="*.* .zip .arj", out=b"\r\n" + G_PRUNED, code=0, left=None,
        entries=[(_base + b"ZIP", 300), (_base + b"ARJ", 200), (b"G       ARJ", 10)])

# "/" is "\" to DOS, in the specification too: the report names, and the erasures
# reach, the directory searched.
SLASHED = [("N.ZIP", 20), ("N.ARJ", 10), ("DLS/N.ZIP", 20), ("DLS/N.ARJ", 10), ("DLS/SUB/", 0)]
for _name, _spec in (("slash_separator", "/DLS/*.*"), ("slash_beside_backslash", "a:\\dls\\sub/..\\*.*"),
                     ("slash_at_the_end", "a:/dls/")):
    CASES[_name] = dict(files=SLASHED, cwd="A:\\", args=_spec + " .zip .arj",
                        out=b"\r\n" + erasing("A:\\DLS\\N.ZIP", "20") + keeping("A:\\DLS\\N.ARJ", "10"),
                        code=0, left={"N.ZIP", "N.ARJ", "DLS/N.ARJ"})

# The report names the directory DOS searches: each component cut to 8.3, a
# doubled "\" read as one.
AS_SEARCHED = [("DOWNLOAD/W.ZIP", 20), ("DOWNLOAD/W.ARJ", 10)]
for _name, _spec in (("long_directory_name", "a:\\downloads\\*.*"),
                     ("long_directory_extension", "a:\\download.file\\..\\download\\*.*"),
                     ("doubled_backslash", "a:\\\\download\\\\w.zip")):
    CASES[_name] = dict(files=AS_SEARCHED, cwd="A:\\", args=_spec + " .zip .arj",
                        out=b"\r\n" + erasing("A:\\DOWNLOAD\\W.ZIP", "20")
                        + keeping("A:\\DOWNLOAD\\W.ARJ", "10"),
                        code=0, left={"DOWNLOAD/W.ARJ"})

# A wildcard before the last component: DOS would search the first directory it
# matches. Nothing is searched, and standard error says why.
for _name, _spec in (("wildcard_directory_star", "A:\\*\\*.*"), ("wildcard_directory_prefix", "A:\\G*\\*.*"),
                     ("wildcard_directory_question", "A:\\GAME?\\*.*"),
                     ("wildcard_directory_last", "A:\\GAMES\\*.*\\")):
    CASES[_name] = dict(files=GAMES, cwd="A:\\", args=_spec + " .zip .arj", out=b"\r\n", code=0,
                        err=b"kelvora: cannot search " + _spec.encode() + b": DOS error 3\r\n",
                        left=GAMES_LEFT_ALONE)
# A drive or a directory that is not there is named as the directory searched.
for _name, _dir in (("missing_drive", b"Q:\\"), ("missing_directory", b"A:\\NODIR\\"),
                    ("drive_not_a_letter", b"@:\\")):
    CASES[_name]["err"] = b"kelvora: cannot search " + _dir + b": DOS error 3\r\n"
# The longest directory and specification refused above are named too.
TOO_LONG = b": DOS error 3\r\n"
CASES["directory_68"]["err"] = b"kelvora: cannot search " + dos(DEEP68).encode() + b"\\" + TOO_LONG
CASES["spec_80"]["err"] = b"kelvora: cannot search " + SPEC80[:79].encode() + TOO_LONG

# Two members of one wildcard base beside a file whose name that base matches: the
# walk passes the wildcard names by, and no group takes them as members.
CASES["wildcard_two_members"] = dict(
    files=[("WHATA.ZIP", 30), ("WHATB.ARJ", 1), ("WHATS.ZIP", 5)],
    raw_names={b"WHATA   ZIP": b"WHAT?   ZIP", b"WHATB   ARJ": b"WHAT?   ARJ"}, cwd="A:\\",
    args="*.* .zip .arj", out=b"\r\n", code=0, left=None,
    entries=[(b"WHAT?   ZIP", 30), (b"WHAT?   ARJ", 1), (b"WHATS   ZIP", 5)])

# DOS keeps 126 bytes of a command tail (the space before the first argument
# counted): a tail that fills them may have been cut, and is refused; one byte less
# runs.
TAIL_125 = "*.* .zip .arj" + " .zip" * 21 + " .z" * 2
TAIL_126 = "*.* .zip .arj" + " .zip" * 20 + " .z" * 4
assert len(TAIL_125) == 124 and len(TAIL_126) == 125
CASES["tail_125"] = dict(CASES["cwd_star"], args=TAIL_125)
CASES["tail_126"] = dict(files=GAMES, cwd="A:\\GAMES", args=TAIL_126, out=b"", code=4,
                         err=b"kelvora: command line too long\r\n", left=GAMES_LEFT_ALONE)
CASES["tail_cut"] = dict(CASES["tail_126"], args=TAIL_126 + " --dry-run")

# The preview of a case writes the same report, ends with 0 (as every case here
# does) and leaves every file and attribute as it was.
for _name in ("typical", "cwd_star", "cwd_parent", "order_abc", "tie", "never_take_part"):
    _case = dict(CASES[_name])
    _case["args"] += " --DRY-run"
    _case["left"] = {p for p, *_ in _case["files"] if not p.endswith("/")}
    _case["unchanged"] = True
    CASES["preview_" + _name] = _case

# Deletion refused: a host folder mounted as drive E, which DOSBox, run as an
# unprivileged user, may read but not change.
# DOSBox answers the refusal with DOS error 2 ("file not found"); the program looks
# again, sees the file still there, and counts the erasure as failed.
REFUSED = dict(files=[("A.ZIP", 300), ("A.ARJ", 200), ("B.ZIP", 5)], args="E:\\*.* .zip .arj",
               out=b"\r\n" + (erasing("E:\\A.ZIP", "300") + keeping("E:\\A.ARJ", "200")) * 2,
               code=2)


def have_tools():
    return all(shutil.which(t) for t in ("dosbox", "mkfs.fat", "mcopy", "mmd", "mattrib"))


def mtools(*args):
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    return subprocess.run(list(args), check=True, capture_output=True, env=env).stdout.decode()


def make_image(image, files, work):
    subprocess.run(["mkfs.fat", "-C", image, "1440"], check=True, capture_output=True)
    made = set()
    for entry in files:
        path, size = entry[0], entry[1]
        parts = path.rstrip("/").split("/")
        for i in range(1, len(parts)):
            d = "/".join(parts[:i])
            if d not in made:
                mtools("mmd", "-i", image, "::/" + d)
                made.add(d)
        if path.endswith("/"):
            mtools("mmd", "-i", image, "::/" + path.rstrip("/"))
            made.add(path.rstrip("/"))
        else:
            source = os.path.join(work, "payload")
            with open(source, "wb") as f:
                f.truncate(size)
            mtools("mcopy", "-i", image, source, "::/" + path)
        if len(entry) > 2:
            mtools("mattrib", "-i", image, entry[2], "::/" + path.rstrip("/"))


def attributes_on(image):
    """Every entry on the image but the root: path -> attribute letters (A R S H)."""
    found = {}
    try:
        listing = mtools("mattrib", "-i", image, "-/", "::/")
    except subprocess.CalledProcessError:
        return found  # an empty disk
    for row in listing.splitlines():
        if "::/" in row:
            letters, path = row.split("::/", 1)
            if path.strip():
                found[path.strip()] = letters.replace(" ", "")
    return found


CODES = (255, 8, 4, 3, 2, 1)


def run_batch(host, drives, cwd, args, as_nobody=False, before=(), screen=False):
    """Runs RUN.BAT in DOSBox with host as drive D:, where the report, the exit code
    and the screen are written. DOSBox 0.74 frees the clusters of every other file
    on A: when a deletion follows a write to a second disk image, and writes into
    the root directory when a full image is written to: so at most one image is
    mounted, nothing is written to it but by the program's erasures, and no case
    here fills a disk (a full disk is tested on the test volume)."""
    if sum(d.startswith("imgmount") for d in drives) > 1:
        raise ValueError("one disk image at most: DOSBox damages the first after a write to a second")
    drive = cwd[:2]
    directory = cwd[2:] or "\\"
    ladder = "".join(f"if errorlevel {c} goto e{c}\r\n" for c in CODES)
    ladder += "echo 0 > D:\\CODE.TXT\r\ngoto end\r\n"
    ladder += "".join(f":e{c}\r\necho {c} > D:\\CODE.TXT\r\ngoto end\r\n" for c in CODES)
    first = "".join(c + "\r\n" for c in before)
    if screen:
        first = "@echo off\r\n" + first
    clear = "CLS\r\n" if screen else ""
    read_back = "D:\\SCREEN.COM\r\n" if screen else ""
    # The arguments may be bytes, as an editor on the host wrote them.
    if isinstance(args, str):
        args = args.encode("ascii")
    with open(os.path.join(host, "RUN.BAT"), "wb") as f:
        f.write(f"{first}{drive}\r\nCD {directory}\r\n{clear}D:\\KELVORA.COM ".encode("ascii") + args
                + f" > D:\\OUT.TXT\r\n{ladder}:end\r\n{read_back}".encode("ascii"))
    command = ["dosbox", "-c", f"mount d {host}"]
    for c in drives:
        command += ["-c", c]
    command += ["-c", "call D:\\RUN.BAT", "-c", "exit"]
    if as_nobody:
        command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + command
    # The batch writes CODE.TXT whatever the program does. Without it DOSBox ended
    # before the batch did (it failed to start or fell over, on a loaded machine):
    # that run is tried once more, and said so; a program that hangs still fails.
    code_file = os.path.join(host, "CODE.TXT")
    for attempt in (1, 2):
        if os.path.exists(code_file):
            os.unlink(code_file)
        home = tempfile.mkdtemp(prefix="kelvora-dosbox-home-")
        os.chmod(home, 0o777)
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=home)
        try:
            proc = subprocess.run(command, env=env, capture_output=True, timeout=60, check=False)
        finally:
            shutil.rmtree(home, ignore_errors=True)
        if os.path.exists(code_file) or attempt == 2:
            break
        sys.stderr.write(f"DOSBox ended (code {proc.returncode}) before the batch did; once more\n"
                         + proc.stderr.decode(errors="replace")[-2000:])
    with open(os.path.join(host, "OUT.TXT"), "rb") as f:
        out = f.read()
    with open(os.path.join(host, "CODE.TXT")) as f:
        code = int(f.read().strip())
    if screen:
        return out, code, screen_rows(os.path.join(host, "SCREEN.TXT"))
    return out, code


def screen_rows(path):
    """The console's rows as SCREEN.COM wrote them, blanks at their ends dropped, and
    the empty rows after the last written one."""
    with open(path, "rb") as f:
        text = f.read()
    rows = [text[i:i + 80].rstrip(b" \0") for i in range(0, len(text), 80)]
    while rows and not rows[-1]:
        rows.pop()
    return rows


def rows_of(err):
    """The rows that lines written to the console take: each wraps at 80 columns."""
    rows = []
    for text in err.split(b"\r\n")[:-1]:
        rows += [text[i:i + 80] for i in range(0, max(len(text), 1), 80)]
    return rows


def root_entries(image):
    """The root directory of a FAT12 floppy image, read byte by byte: (11-byte name,
    size) of each live entry, in directory order, volume label and LFN parts left out."""
    with open(image, "rb") as f:
        data = f.read()
    sector = int.from_bytes(data[11:13], "little")
    reserved = int.from_bytes(data[14:16], "little")
    fats, roots = data[16], int.from_bytes(data[17:19], "little")
    per_fat = int.from_bytes(data[22:24], "little")
    at = (reserved + fats * per_fat) * sector
    found = []
    for i in range(roots):
        entry = data[at + 32 * i:at + 32 * (i + 1)]
        if entry[0] == 0:
            break
        if entry[0] == 0xE5 or entry[11] & 0x08:
            continue
        found.append((entry[:11], int.from_bytes(entry[28:32], "little")))
    return found


def compare(name, got_out, want_out, got_code, want_code, got_left=None, want_left=None):
    ok = True
    if got_out != want_out:
        print(f"{name}: output differs\n  got:  {got_out!r}\n  want: {want_out!r}")
        ok = False
    if got_code != want_code:
        print(f"{name}: exit code {got_code}, want {want_code}")
        ok = False
    if want_left is not None and got_left != want_left:
        print(f"{name}: files left {sorted(got_left)}, want {sorted(want_left)}")
        ok = False
    return ok


def rename_raw(image, renames):
    """Renames directory entries in place: 11-byte FAT names, old to new (new may
    add the attribute byte)."""
    with open(image, "r+b") as f:
        data = bytearray(f.read())
        for old, new in renames.items():
            at = data.find(old)
            assert at >= 0 and data.find(old, at + 1) < 0, f"one entry {old!r} on the image"
            data[at:at + len(new)] = new
        f.seek(0)
        f.write(data)


def lfn_checksum(short):
    total = 0
    for b in short:
        total = (((total & 1) << 7) + (total >> 1) + b) & 0xFF
    return total


def lfn_entries(long_name, short):
    """The long-name entries that stand before the 8.3 entry short (11 bytes), as
    VFAT writes them: 13 UCS-2 units each, the last part first and marked 0x40, the
    name ended by a zero unit and padded with 0xFFFF, each with the checksum of short."""
    units = [ord(c) for c in long_name]
    if len(units) % 13:
        units.append(0)
    while len(units) % 13:
        units.append(0xFFFF)
    parts = [units[i:i + 13] for i in range(0, len(units), 13)]
    entries = []
    for seq in range(len(parts), 0, -1):
        u = parts[seq - 1]
        raw = lambda us: b"".join(x.to_bytes(2, "little") for x in us)
        entry = (bytes([seq | (0x40 if seq == len(parts) else 0)]) + raw(u[0:5]) + b"\x0f\x00"
                 + bytes([lfn_checksum(short)]) + raw(u[5:11]) + b"\x00\x00" + raw(u[11:13]))
        assert len(entry) == 32
        entries.append(entry)
    return b"".join(entries)


def add_long_names(image, long_names):
    """Rewrites the root directory of a FAT12 floppy image with the long-name entries
    of long_names (11-byte 8.3 name -> long name) before their 8.3 entries."""
    with open(image, "r+b") as f:
        data = bytearray(f.read())
        sector = int.from_bytes(data[11:13], "little")
        reserved = int.from_bytes(data[14:16], "little")
        fats, roots = data[16], int.from_bytes(data[17:19], "little")
        per_fat = int.from_bytes(data[22:24], "little")
        at = (reserved + fats * per_fat) * sector
        old = data[at:at + 32 * roots]
        new = b""
        for i in range(roots):
            entry = bytes(old[32 * i:32 * (i + 1)])
            if entry[0] == 0:
                break
            if entry[:11] in long_names:
                new += lfn_entries(long_names[entry[:11]], entry[:11])
            new += entry
        assert len(new) <= 32 * roots
        data[at:at + 32 * roots] = new + bytes(32 * roots - len(new))
        f.seek(0)
        f.write(data)


def fsck_findings(image):
    """What fsck.fat -n says is wrong with the image, its version and summary lines
    left out (an empty list when it is sound)."""
    if not shutil.which("fsck.fat"):
        return []
    proc = subprocess.run(["fsck.fat", "-n", image], capture_output=True, text=True)
    return [row for row in (proc.stdout + proc.stderr).splitlines()
            if row and not row.startswith("fsck.fat ") and image not in row
            and row != "Leaving filesystem unchanged."]


def run_on_host_folder(work, host, name, case):
    folder = os.path.join(work, "folder")
    os.mkdir(folder)
    for path, size in case["files"]:
        with open(os.path.join(folder, path), "wb") as f:
            f.truncate(size)
    out, code = run_batch(host, [f"mount e {folder}"], case["cwd"], case["args"],
                          before=case.get("before", ()))
    return compare(name, out, case["out"], code, case["code"], set(os.listdir(folder)),
                   case["left"])


def run_case(com, name, resident):
    work = tempfile.mkdtemp(prefix="kelvora-dos-")
    try:
        host = os.path.join(work, "host")
        os.mkdir(host)
        shutil.copy(com, os.path.join(host, "KELVORA.COM"))
        shutil.copy(resident, os.path.join(host, "RESIDENT.COM"))
        shutil.copy(os.path.join(os.path.dirname(resident), "SCREEN.COM"),
                    os.path.join(host, "SCREEN.COM"))
        if name == "refused":
            return run_refused(work, host)
        case = CASES[name]
        if case.get("host"):
            return run_on_host_folder(work, host, name, case)
        image = os.path.join(work, "disk.img")
        make_image(image, case["files"], work)
        directories = {p.rstrip("/") for p, *_ in case["files"] if p.endswith("/")}
        directories |= {p.rsplit("/", 1)[0] for p, *_ in case["files"] if "/" in p.rstrip("/")}
        for d in list(directories):
            directories |= {"/".join(d.split("/")[:i]) for i in range(1, d.count("/") + 1)}
        if "raw_names" in case:
            rename_raw(image, case["raw_names"])
        if "long_names" in case:
            add_long_names(image, case["long_names"])
        screen = "err" in case
        with open(image, "rb") as f:
            image_before = f.read()
        # A case may hold names fsck.fat calls bad; the run must add no finding.
        findings_before = fsck_findings(image)
        result = run_batch(host, [f"imgmount a {image} -t floppy"], case["cwd"], case["args"],
                           before=case.get("before", ()), screen=screen)
        out, code = result[:2]
        found = attributes_on(image)
        files = set(found) - directories
        ok = compare(name, out, case["out"], code, case["code"], files, case["left"])
        if screen and result[2] != rows_of(case["err"]):
            print(f"{name}: standard error differs\n  got:  {result[2]!r}\n"
                  f"  want: {rows_of(case['err'])!r}")
            ok = False
        if "entries" in case and root_entries(image) != case["entries"]:
            print(f"{name}: root entries {root_entries(image)!r}, want {case['entries']!r}")
            ok = False
        if case.get("unchanged"):
            with open(image, "rb") as f:
                image_after = f.read()
            if image_after != image_before:
                changed = [i for i in range(len(image_after)) if image_after[i] != image_before[i]]
                print(f"{name}: {len(changed)} bytes of the image changed, the first at {changed[0]:#x}")
                ok = False
        findings = [row for row in fsck_findings(image) if row not in findings_before]
        if findings:
            print(f"{name}: fsck.fat finds the image damaged: {findings}")
            ok = False
        if not directories <= set(found):
            print(f"{name}: directories gone: {sorted(directories - set(found))}")
            ok = False
        # Hidden and system files keep their bits: nothing touched them.
        for path, _, bits in (f for f in case["files"] if len(f) > 2):
            if bits.lstrip("+").upper() not in found.get(path.rstrip("/"), ""):
                print(f"{name}: {path} lost attribute {bits}: {found.get(path)}")
                ok = False
        return ok
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_refused(work, host):
    if os.geteuid() != 0:
        print("refused: skipped, needs root to run DOSBox as an unprivileged user")
        return None
    locked = os.path.join(work, "locked")
    os.mkdir(locked)
    for path, size in REFUSED["files"]:
        with open(os.path.join(locked, path), "wb") as f:
            f.truncate(size)
    os.chmod(work, 0o755)
    os.chmod(locked, 0o755)  # root's: the unprivileged user may read, not delete
    os.chown(host, 65534, 65534)
    out, code = run_batch(host, [f"mount e {locked}"], "E:\\", REFUSED["args"], as_nobody=True)
    left = set(os.listdir(locked))
    return compare("refused", out, REFUSED["out"], code, REFUSED["code"], left,
                   {p for p, _ in REFUSED["files"]})


def main():
    if sys.argv[1:] == ["--list"]:
        print(";".join(list(CASES) + ["refused"]))
        return 0
    com, name, resident = sys.argv[1], sys.argv[2], sys.argv[3]
    if not have_tools():
        if os.environ.get("KELVORA_REQUIRE_EMULATOR") == "1":
            print("DOSBox or mtools missing, and the emulator tests are required here")
            return 1
        print("skipped: DOSBox, mtools or dosfstools not installed")
        return SKIP
    result = run_case(com, name, resident)
    if result is None:
        return 1 if os.environ.get("KELVORA_REQUIRE_EMULATOR") == "1" else SKIP
    return 0 if result else 1


if __name__ == "__main__":
    sys.exit(main())
