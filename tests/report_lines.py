"""What every build of the program writes, as the emulator and Wine tests expect it:
the usage screen, the error line, and report lines laid out as the program lays
them out (verb, name padded to 40 columns as a terminal shows them, size right-aligned
in 9, " bytes", CR LF)."""
import unicodedata


def _screen(notice):
    return (b"\r\n"
            b"KELVORA v1.00 - DOS utility: Save only the KELVORA file. (Use with \"QORT\")\r\n"
            + notice + b"\r\n\r\n"
            b"Usage   :  KELVORA  file_spec  .ext .ex2 .ex3 .ex4 .etc \r\n\r\n"
            b"Example :  KELVORA  *.*  .zip .arj .rar .uc2\r\n"
            b"        :  KELVORA  c:\\dls\\*.*  .acb .ha .yc\r\n"
            b"        :  KELVORA  newgame.arj  .arj .rar .zip\r\n\r\n")


# KELVORA.COM's screen, and that of the programs that read archives (Linux, Windows).
SCREEN = _screen(b"Keeps the smallest. --dry-run --help --version; others exit 4")
HOSTED_SCREEN = _screen(b"Keeps the smallest. --dry-run --same-content --help --version; others exit 4")
ERROR1 = b"Error #1 - No files matching specification found.\r\n"


def columns(text):
    """The columns text takes on a terminal: a combining mark or format character
    none, an East Asian wide or fullwidth letter two, every other character one."""
    count = 0
    for c in text:
        category = unicodedata.category(c)
        if category in ("Mn", "Me", "Cf") and c != "\u00ad":
            continue
        wide = category != "Cn" and unicodedata.east_asian_width(c) in ("W", "F")
        count += 2 if wide else 1
    return count


def line(verb, name, size):
    """size: a number, or the text as the report shows it ("412,000"). A name given
    as text is padded by the columns a terminal shows it in, as the hosted programs
    pad UTF-8 names; one given as bytes (code page text, as on DOS) by bytes."""
    if isinstance(name, str):
        name = (name + " " * max(0, 40 - columns(name))).encode()
    else:
        name = name.ljust(40)
    shown = f"{size:,}" if isinstance(size, int) else size
    return verb.encode() + b": " + name + shown.rjust(9).encode() + b" bytes\r\n"


def erasing(name, size):
    return line("Erasing", name, size)


def keeping(name, size):
    """The closing line of a group, with the empty line after it."""
    return line("Keeping", name, size) + b"\r\n"
