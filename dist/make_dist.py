#!/usr/bin/env python3
"""Makes the downloads for DOS and Windows users: one zip each, holding the program
and its texts in the conventions of that system.

  make_dist.py --version V --readme README.md --manual kelvora.1.in --license LICENSE
               --templates DIR --program HOST_KELVORA --zip ZIP --out DIR
               [--com KELVORA.COM] [--exe kelvora.exe]

The texts are kept by hand only where the README has nothing to say (a heading, a
DOS example, which the tests run): each template in DIR is plain text with
directive lines that pull sections of README.md in, rendered as plain text, so
that what the README says about options, exit codes and rules reaches the zips
unchanged.

  # Title / ## Heading          a heading, underlined with = or -
  @@readme "SECTION" [from "START"] [to "END"] [for SYSTEM]
                                the blocks of README's section SECTION (its own
                                text, not its subsections), from the block that
                                begins with START up to the one that begins with
                                END; in a table, rows marked "(OTHER)" for another
                                system are left out
  @@usage                       the program's usage screen, as it writes it
  @VERSION@                     the version

A section or block that is not found stops the build with its name, so a README
edit that moves it away is seen at once.

The zips are the same bytes from the same inputs: every file dated with the
manual's date at midnight UTC, the same modes whatever the umask, no extra fields
(zip -X), the files in sorted order. The DOS zip is marked as made under MS-DOS
(zip -k), as PKUNZIP expects.
"""
import argparse, calendar, os, re, shutil, subprocess, sys, tempfile, textwrap

WIDTH = 76  # prose; leaves room under the 79 columns EDIT and TYPE | MORE show
DIZ_LINES, DIZ_COLUMNS = 10, 45
DOS_COLUMNS = 79
SYSTEMS = ("DOS", "Windows", "Linux")
# Typographic characters of the README and their plain ASCII forms.
ASCII_FORMS = {"\u2014": "-", "\u2013": "-", "\u2026": "...", "\u2018": "'", "\u2019": "'",
               "\u201c": '"', "\u201d": '"', "\u00a0": " "}


class Fault(Exception):
    pass


# ---- README.md as sections of blocks ----

def sections_of(markdown):
    """Heading text -> the lines of its own body (up to the next heading of any level)."""
    sections, current = {}, None
    in_fence = False
    for raw in markdown.splitlines():
        if raw.startswith("```"):
            in_fence = not in_fence
        heading = None if in_fence else re.match(r"^(#{1,6}) +(.*?) *#*$", raw)
        if heading:
            current = heading.group(2)
            sections[current] = []
        elif current is not None:
            sections[current].append(raw)
    return sections


def blocks_of(lines):
    """Runs of non-empty lines, each as (kind, lines): code, list, table or text."""
    blocks, run = [], []
    for raw in lines + [""]:
        if raw.strip():
            run.append(raw.rstrip())
            continue
        if run:
            if all(r.startswith("    ") for r in run):
                kind = "code"
            elif run[0].startswith("- "):
                kind = "list"
            elif run[0].startswith("|"):
                kind = "table"
            else:
                kind = "text"
            blocks.append((kind, run))
            run = []
    return blocks


def code_span(match):
    """A name or option reads plainly without its backticks; a message, a command
    or a lone sign (".", "\\", "-") would run into the words around it."""
    text = match.group(1)
    return f'"{text}"' if " " in text or not re.search(r"[A-Za-z0-9]", text) else text


def inline(text):
    """Markdown's inline markup to plain text; links keep their words."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    return re.sub(r"`([^`]*)`", code_span, text)


def plain_start(block):
    kind, lines = block
    return inline(" ".join(line.strip() for line in lines))


def wrap(text, first="", rest=""):
    return textwrap.wrap(" ".join(text.split()), WIDTH, initial_indent=first,
                         subsequent_indent=rest, break_long_words=False,
                         break_on_hyphens=False) or [first.rstrip()]


def is_for(item, system):
    """False for a list item whose head names the systems it holds on ("`--x` (in
    any case; Linux and Windows)") without naming system."""
    head = re.match(r"`[^`]*`(?: or `[^`]*`)* \(([^)]*)\)", item)
    named = [s for s in SYSTEMS if head and s in head.group(1)]
    return not system or not named or system in named


def render_list(lines, system):
    items = []
    for raw in lines:
        if raw.startswith("- "):
            items.append(raw[2:])
        else:
            items[-1] += " " + raw.strip()
    out = []
    for item in items:
        if is_for(item, system):
            out += wrap(inline(item), "  - ", "    ")
    return out


def render_table(lines, system):
    rows = [[inline(cell.strip()) for cell in raw.strip().strip("|").split("|")]
            for raw in lines]
    if len(rows) < 2 or not re.match(r"^[-: |]+$", lines[1]):
        raise Fault(f"not a table: {lines[0]}")
    header, body = rows[0], rows[2:]
    if any(len(r) != 2 for r in rows):
        raise Fault(f"only tables of two columns are rendered: {lines[0]}")
    others = [s for s in SYSTEMS if system and s != system]
    body = [r for r in body if not any(r[1].startswith(f"({s})") for s in others)]
    width = max(len(r[0]) for r in rows) + 3
    out = [f"  {header[0].ljust(width)}{header[1]}"]
    for key, meaning in body:
        out += wrap(meaning, f"  {key.ljust(width)}", " " * (width + 2))
    return out


def render_blocks(blocks, system):
    out = []
    for kind, lines in blocks:
        if out:
            out.append("")
        if kind == "code":
            out += lines
        elif kind == "list":
            out += render_list(lines, system)
        elif kind == "table":
            out += render_table(lines, system)
        else:
            out += wrap(inline(" ".join(lines)))
    return out


def readme_part(sections, spec):
    match = re.fullmatch(r'"([^"]+)"((?: +(?:from|to|for) +(?:"[^"]+"|\S+))*)', spec.strip())
    if not match:
        raise Fault(f"cannot read the directive @@readme {spec}")
    name = match.group(1)
    words = {key: value.strip('"')
             for key, value in re.findall(r'(from|to|for) +("[^"]+"|\S+)', match.group(2))}
    if words.get("for", SYSTEMS[0]) not in SYSTEMS:
        raise Fault(f"@@readme {spec}: the systems are {', '.join(SYSTEMS)}")
    if name not in sections:
        raise Fault(f'README.md has no section "{name}"')
    blocks = blocks_of(sections[name])

    def index(start):
        for i, block in enumerate(blocks):
            if plain_start(block).startswith(start):
                return i
        raise Fault(f'README.md\'s section "{name}" has no block beginning "{start}"')

    first = index(words["from"]) if "from" in words else 0
    last = index(words["to"]) if "to" in words else len(blocks)
    if last <= first:
        raise Fault(f'README.md\'s section "{name}": "{words.get("to")}" comes before '
                    f'"{words.get("from")}"')
    return render_blocks(blocks[first:last], words.get("for"))


# ---- The templates ----

def render_template(template, sections, usage, version):
    out = []
    for raw in template.replace("@VERSION@", version).splitlines():
        if raw.startswith("@@readme "):
            out += readme_part(sections, raw[len("@@readme "):])
        elif raw.strip() == "@@usage":
            if usage is None:
                raise Fault("@@usage: this text is made without the program's usage screen")
            out += usage
        elif raw.startswith("# ") or raw.startswith("## "):
            title = raw.split(" ", 1)[1].strip()
            out += [title, ("=" if raw.startswith("# ") else "-") * len(title)]
        elif raw.startswith("@@"):
            raise Fault(f"unknown directive {raw}")
        else:
            out.append(raw.rstrip())
    # One empty line at most between parts, none at the ends.
    text = re.sub(r"\n{3,}", "\n\n", "\n".join(out)).strip("\n")
    return text.split("\n")


def com_screen(com):
    """KELVORA.COM's own usage screen, as its bytes hold it: it cannot be run here."""
    data = read(com, "rb")
    start = data.find(b"KELVORA v1.00 ")
    end = data.find(b"\r\n\r\n", data.find(b"newgame.arj", start))
    if start < 0 or end < 0:
        raise Fault(f"{com} holds no usage screen")
    return data[start:end + 4]


def usage_screen(program, com=None):
    if com:
        screen = com_screen(com)
    else:
        run = subprocess.run([program, "--help"], capture_output=True, check=False)
        if run.returncode != 0:
            raise Fault(f"{program} --help ended with {run.returncode}")
        screen = run.stdout
    lines = screen.decode("ascii").replace("\r\n", "\n").split("\n")
    while lines and not lines[0].strip():
        lines.pop(0)
    while lines and not lines[-1].strip():
        lines.pop()
    return [line.rstrip() for line in lines]


def to_ascii(lines, what):
    out = []
    for number, line in enumerate(lines, 1):
        line = plain_ascii(line)
        bad = sorted({c for c in line if ord(c) > 126 or (ord(c) < 32 and c != "\t")})
        if bad:
            raise Fault(f"{what} line {number} holds {bad!r}, which DOS cannot show: {line}")
        out.append(line.replace("\t", "    "))
    return out


def check_columns(lines, columns, what):
    for number, line in enumerate(lines, 1):
        if len(line) > columns:
            raise Fault(f"{what} line {number} is {len(line)} columns, over {columns}: {line}")


def crlf(lines):
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


# ---- The zips ----

def manual_date(manual):
    """The manual's .Dd date as seconds since 1970, midnight UTC."""
    months = {name: i for i, name in enumerate(calendar.month_name) if name}
    for line in manual.splitlines():
        m = re.match(r"^\.Dd +([A-Z][a-z]+) +(\d+), +(\d{4})", line)
        if m and m.group(1) in months:
            return calendar.timegm((int(m.group(3)), months[m.group(1)], int(m.group(2)),
                                    0, 0, 0))
    raise Fault("the manual has no .Dd date")


def make_zip(zip_tool, target, files, stamp, dos):
    """files: name -> bytes. Written beside TARGET first, so that a failed run never
    leaves a half zip under the real name, and so that zip never adds to an old one."""
    stage = tempfile.mkdtemp(prefix=".stage-", dir=os.path.dirname(target))
    try:
        for name, data in files.items():
            path = os.path.join(stage, name)
            with open(path, "wb") as f:
                f.write(data)
            os.chmod(path, 0o755 if name.lower().endswith((".exe", ".com")) else 0o644)
            os.utime(path, (stamp, stamp))
        partial = os.path.join(stage, "out.zip")
        # zip keeps local time; UTC makes the stamp the same on every machine.
        env = dict(os.environ, TZ="UTC0")
        command = [zip_tool, "-q", "-X", "-D"] + (["-k"] if dos else []) + [partial]
        subprocess.run(command + sorted(files), cwd=stage, env=env, check=True)
        os.replace(partial, target)
    finally:
        shutil.rmtree(stage, ignore_errors=True)


def read(path, mode="r"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
        return f.read()


def plain_ascii(text):
    for char, form in ASCII_FORMS.items():
        text = text.replace(char, form)
    return text


def windows_texts(args):
    """UTF-8 as the README has it."""
    sections = sections_of(read(args.readme))
    readme = render_template(read(os.path.join(args.templates, "README.txt.in")), sections,
                             None, args.version)
    return {"README.txt": crlf(readme), "LICENSE.txt": crlf(license_lines(args))}


def dos_texts(args):
    """ASCII within 79 columns; the description within 10 lines of 45."""
    # Made ASCII before the wrapping, so that the longer forms are measured too.
    sections = sections_of(plain_ascii(read(args.readme)))
    usage = usage_screen(args.program, args.com)
    texts = {}
    for name in ("KELVORA.TXT", "FILE_ID.DIZ"):
        template = read(os.path.join(args.templates, name + ".in"))
        texts[name] = render_template(template, sections, usage, args.version)
    texts["LICENSE.TXT"] = license_lines(args)
    for name, lines in texts.items():
        texts[name] = to_ascii(lines, name)
        check_columns(texts[name], DOS_COLUMNS, name)
    if len(texts["FILE_ID.DIZ"]) > DIZ_LINES:
        raise Fault(f"FILE_ID.DIZ has {len(texts['FILE_ID.DIZ'])} lines, over {DIZ_LINES}")
    check_columns(texts["FILE_ID.DIZ"], DIZ_COLUMNS, "FILE_ID.DIZ")
    return {name: crlf(lines) for name, lines in texts.items()}


def license_lines(args):
    return read(args.license).rstrip("\n").split("\n")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    for name in ("version", "readme", "manual", "license", "templates", "program", "zip", "out"):
        p.add_argument("--" + name, required=True)
    p.add_argument("--com")
    p.add_argument("--exe")
    args = p.parse_args()
    stamp = manual_date(read(args.manual))
    made = []
    for system, program, inside, zip_name in (
            ("DOS", args.com, "KELVORA.COM", f"kelvora-{args.version}-dos.zip"),
            ("Windows", args.exe, "kelvora.exe", f"kelvora-{args.version}-windows-x64.zip")):
        target = os.path.join(args.out, zip_name)
        if not program:
            # Never a zip left from a build that still made this program.
            if os.path.exists(target):
                os.remove(target)
            continue
        files = dos_texts(args) if system == "DOS" else windows_texts(args)
        files[inside] = read(program, "rb")
        make_zip(args.zip, target, files, stamp, dos=system == "DOS")
        made.append(target)
    for target in made:
        print(f"made {target}")
    if not made:
        print("made nothing: neither KELVORA.COM nor kelvora.exe is built here")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Fault as fault:
        print(f"make_dist.py: {fault}", file=sys.stderr)
        sys.exit(1)
