// The command line: which argument is the specification, which are extensions, and
// which options are asked for, known or not, and what is said of an unknown
// option or of ignored arguments.
//
// Assumes: the arguments as the platform hands them, each possibly cut (a cut one
// holds no option anyone knows). Leaves out every meaning of an option beyond
// setting its mode: the run acts on them.
#include "cli/options.h"

#include "cli/cli.h"
#include "common/output.h"
#include "common/program.h"
#include "common/services.h"
#include "prune/preview.h"
#include "prune/same_content.h"

namespace kelvora {

constinit LineText ExtensionList{0, 0, false, {}};

namespace {

// A dot and one to three characters, the first and the last of them no dot. Such a
// dot would list the empty extension (".r." gives ".R.." with its closing dot),
// and with it every name without an extension, which is never to be touched; a
// dot between two others splits the argument into two entries (".a.b").
bool IsExtensionArgument(const LineText& argument) {
  TextView v = View(argument);
  if (v.Length < 2 || v.Chars[0] != '.' || v.Chars[1] == '.' || v.Chars[v.Length - 1] == '.')
    return false;
  if (!profile::kTextIsUtf8) return v.Length <= 4;
  // A byte that starts no valid sequence counts as one character.
  uint16_t characters = 0;
  for (uint16_t i = 1; i < v.Length; ++characters) {
    uint16_t n = Utf8LengthAt(Slice(v, i));
    i = static_cast<uint16_t>(i + (n ? n : 1));
  }
  return characters <= 3;
}

// Every option known by name, spelt alike behind either lead ("--dry-run",
// "/dry-run"), in the order of CommandLine::Asked. "?" is the help the systems
// with a switch character know as "/?"; "--?" is the help too, rather than one more
// way to be refused. "same-content" comes last, since only the profiles that read
// archives know it: elsewhere a run by content cannot be made, and one by size
// must not be made in its place, so there it is refused as unknown.
constexpr const char* kAllOptionNames[kOptionCount] = {"dry-run", "help", "version", "?",
                                                       "same-content"};
constexpr uint8_t kKnownOptions = profile::kReadsArchives ? kOptionCount : kContentAsked;

// The names this profile knows, the first kKnownOptions of the table: only they
// are kept in the program.
struct KnownOptionNames {
  const char* Names[kKnownOptions];
};
constexpr KnownOptionNames FirstOptionNames() {
  KnownOptionNames known{};
  for (uint8_t i = 0; i < kKnownOptions; ++i) known.Names[i] = kAllOptionNames[i];
  return known;
}
constexpr KnownOptionNames kOptionNames = FirstOptionNames();

// A dash as documents write it (U+2010 to U+2015, U+2212): pasted into a command
// line, it was meant for "-".
bool BeginsWithUnicodeDash(TextView v) {
  if (!profile::kTextIsUtf8 || v.Length < 3 || v.Chars[0] != '\xE2') return false;
  unsigned char second = static_cast<unsigned char>(v.Chars[1]);
  unsigned char third = static_cast<unsigned char>(v.Chars[2]);
  return (second == 0x80 && third >= 0x90 && third <= 0x95) || (second == 0x88 && third == 0x92);
}

// The letters of the options that change what a run erases, in lower case, one
// after the other. A preview or a run by content mistyped (its dashes pasted,
// quoted, converted by another code page, or left out) must not become a run that
// erases by size.
constexpr char kMistypedOptionLetters[] = "dryrun\0samecontent";
constexpr uint8_t kSameContentLetters = 7;  // where "samecontent" begins
static_assert(kMistypedOptionLetters[kSameContentLetters] == 's');

// True when the letters a to z of v, every other character dropped and case
// ignored, hold the letters of such an option: an en dash that another code page
// turned into three letters before "dry-run", "/dry-run" where "/" is no switch,
// "dry-run" without its dashes, a no-break space or a quote before "--dry-run",
// and "*.*--dry-run", where DOS would cut the name to 8.3 without a word and so
// search "*.*". Read in one pass: the first letter of each option ("d", "s")
// occurs once in both, so a match that fails can only start anew at the letter
// where it failed.
[[gnu::noinline]] bool HoldsOptionLetters(TextView v) {
  const char* want = kMistypedOptionLetters;
  for (const char *c = v.Chars, *end = c + v.Length; c < end;) {
    char letter = static_cast<char>(*c++ | 0x20);  // A to Z as a to z; no other byte becomes a letter
    if (static_cast<uint8_t>(letter - 'a') >= 26) continue;
    if (letter != *want) {
      want = kMistypedOptionLetters + (letter == 's' ? kSameContentLetters : 0);
      if (letter != *want) continue;
    }
    if (!*++want) return true;
  }
  return false;
}

// Anything that looks like an option is one, known or not, so that a mistyped
// preview stops the run instead of being passed over. The one exception is the
// specification where the switch character is also a separator: an argument that
// goes on past a second separator ("/dls/*.*") is a path, while a single word
// ("/n", "/dls") is a switch, so that a switch typed first is never taken for a
// directory at the root and pruned for real. After the specification a switch
// character anywhere makes an option: the system's own programs take a switch
// glued to the word before it (".arj/dry-run"), and no extension holds one.
// Gives 0 for an operand; for an option, one more than the length of its lead, "--"
// or the switch character, behind which a known name is spelt. A single "-" or a
// pasted dash is no such lead: the whole argument stands for its name, and so
// matches none. An argument that holds an option's letters and is no option by
// the rules above is a mistyped one, and nothing in it is a name.
uint16_t OptionLeadOf(TextView v, bool couldBeSpec) {
  if (v.Length == 0) return 0;
  char first = v.Chars[0];
  if (first == '-') return v.Length >= 2 && v.Chars[1] == '-' ? 3 : 1;
  if (BeginsWithUnicodeDash(v)) return 1;
  if (profile::kSwitchCharacter) {
    for (uint16_t i = 1; i < v.Length; ++i)
      if (v.Chars[i] == '/' || (couldBeSpec && v.Chars[i] == '\\')) {
        if (!couldBeSpec) return 1;
        first = 0;  // a path
        break;
      }
    if (first == profile::kSwitchCharacter) return 2;
  }
  // The whole argument is a mistyped option's lead, so that no name follows it
  // that could be known: "dry-run" without its dashes is no preview either.
  return HoldsOptionLetters(v) ? 0xFFFF : 0;
}

}  // namespace

// Options may stand anywhere, so that a preview asked for last is still a preview.
// "--" makes the next argument the specification whatever it begins with or holds,
// so that a file whose name begins with "-" can still be named; after the
// specification an option is an option either way. The count is read whole and
// never wraps: an argument left unread could be the one asking for a preview.
CommandLine ReadCommandLine() {
  CommandLine line{};
  bool optionsEnded = false;
  ExtensionList.Length = 0;
  ExtensionList.Cut = false;
  ExtensionList.Room = profile::kLineText;
  ArgumentIndex count = ArgumentCount();
  for (ArgumentIndex i = 0; i < count;) {
    ++i;
    LineText argument = ArgumentText(i);
    TextView v = View(argument);
    bool couldBeSpec = line.Spec == 0;
    uint16_t lead = optionsEnded && couldBeSpec ? 0 : OptionLeadOf(v, couldBeSpec);
    if (lead != 0) {
      TextView name = Slice(v, static_cast<uint16_t>(lead - 1));
      uint8_t known = 0;
      while (known < kKnownOptions && !EqualFolded(name, View(kOptionNames.Names[known]))) ++known;
      if (known == kHelpSign) known = kHelpAsked;
      if (known < kKnownOptions) {
        line.Asked[known] = true;
      } else if (v.Length == 2 && name.Length == 0) {  // "--"
        optionsEnded = true;
      } else if (line.Unknown == 0) {
        line.Unknown = i;
      }
      continue;
    }
    ++line.Operands;
    if (couldBeSpec) {
      line.Spec = i;
    } else if (IsExtensionArgument(argument)) {
      Append(ExtensionList, argument);
    } else if constexpr (profile::kNotesIgnoredArguments) {
      if (line.Ignored++ == 0) line.FirstIgnored = i;
    }
  }
  PreviewMode = line.Asked[kPreviewAsked];
  if constexpr (profile::kReadsArchives) SameContentMode = line.Asked[kContentAsked];
  return line;
}

namespace {

// Where nothing is cut, an argument may fill a line's room by itself.
[[gnu::always_inline]] inline void AppendArgumentToMessage(LineText& line, ArgumentIndex at) {
  if constexpr (profile::kCutsLongNames) {
    AppendPrintable(line, View(ArgumentText(at)));
  } else {
    LineText argument = ArgumentText(at);
    MakeRoomInMessage(line, argument.Length);
    AppendPrintable(line, View(argument));
    MakeRoomInMessage(line, 48);  // the words after it
  }
}

}  // namespace

// Nothing is searched: an option nobody knows may be a mistyped "--dry-run".
void RefuseUnknownOption(ArgumentIndex at) {
  LineText line;
  Append(line, "kelvora: unknown option ");
  AppendArgumentToMessage(line, at);
  Append(line, "; nothing was changed\r\n");
  WriteErrorText(View(line));
  WriteOut(View("\r\n"));
  WriteUsageScreen();
  ExitWithCode(kExitUnknownOption);
}

// Kept ignored, as they always were, but said, with the likely cause: where the
// shell expands patterns, an unquoted one arrives as the names it matched, the
// first of them taken for the specification; where none does, a name with spaces
// left unquoted arrives in pieces.
void NoteIgnoredArguments(ArgumentIndex count, ArgumentIndex first) {
  LineText line;
  Append(line, "kelvora: ignored ");
  AppendDecimal(line, count);
  Append(line, count == 1 ? View(" argument that is neither an extension nor an option (")
                          : View(" arguments that are neither an extension nor an option (the first: "));
  AppendArgumentToMessage(line, first);
  Append(line, profile::kShellExpandsPatterns ? View("); quote a pattern the shell would expand\r\n")
                                              : View("); quote a name that holds spaces\r\n"));
  WriteErrorText(View(line));
}

}  // namespace kelvora
