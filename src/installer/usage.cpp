// The text of --help: the forms of the command line, where VOV.EXE is looked for, how to leave
// without a change, and every exit code.
#include <string>

#include "installer/command_line.h"

namespace dovoze {
namespace {

// Ends right after the last form, with no blank line, because UsageText adds the help and version
// form as one more line of the same list.
constexpr std::string_view kForms =
    "Usage: dovoze [--backup] [FILE]\n"
    "       dovoze --show [FILE]\n"
    "       dovoze [--backup] --set NAME=VALUE... [FILE]\n";

// The accepted letters, the range of error-cycles and the .orig suffix are plain text here, not
// built from the constants in settings.h, so a change to those rules has to be repeated by hand.
constexpr std::string_view kBody =
    "\n"
    "Sets the five settings stored inside VOV.EXE 8.01. With no option it asks\n"
    "one question for each, with the stored setting as its default, and writes\n"
    "the answers back into VOV.EXE in place (same length, same time of day,\n"
    "today's date).\n"
    "\n"
    "The search for VOV.EXE looks in the directory that holds dovoze, then in\n"
    "each directory of PATH, in order; the name is matched in any case. A FILE\n"
    "named is taken instead, with no search.\n"
    "\n"
    "  --show        print the file a run would patch, its five settings, the\n"
    "                block's offset, the file's date and time, and every other\n"
    "                VOV.EXE that the search passes over; changes nothing\n"
    "  --set NAME=VALUE...\n"
    "                patch without questions; a setting not named keeps what\n"
    "                Enter keeps in its question. Letters in either case:\n"
    "                  touch=H|L|C  ignore-time=Y|N  accept-high-dates=Y|N\n"
    "                  process-sfx=Y|N  error-cycles=0..255 (or $0..$FF)\n"
    "  --backup      first copy the file to VOV.EXE.orig beside it (FILE.orig for\n"
    "                a FILE named), with its mode, date and time; refused when\n"
    "                that name exists\n"
    "  --            the end of the options: what follows is FILE\n"
    "--show and --set need no terminal and draw nothing.\n";

// Stops after 255 because the line for status 1 differs between the platforms and comes from the
// style.
constexpr std::string_view kExitStatusHead =
    "\n"
    "Exit status:\n"
    "  0             the run with questions ended with its final line, VOV.EXE\n"
    "                patched or not; --show or --set did what was asked\n"
    "  255           Ctrl+C was pressed outside a question\n";

// Takes up the list at 2, after the style's entry for 1. The numbers are typed out, so they must
// be kept in step with the exit codes the program really returns.
constexpr std::string_view kExitStatus =
    "  2             an argument it does not know, or a setting that its\n"
    "                question would refuse\n"
    "  3             out of memory\n"
    "  129, 131, 143 ended by SIGHUP, SIGQUIT (Ctrl+\\) or SIGTERM\n"
    "--show and --set only:\n"
    "  4             VOV.EXE not found\n"
    "  5             it cannot be opened (read and write; for --show, read)\n"
    "  6             it is not release 8.01\n"
    "  7             its block cannot be read\n"
    "  8             the block cannot be written\n"
    "  9             the file cannot be closed\n"
    "  10            --backup: the name of the copy exists already\n"
    "  11            --backup: the copy cannot be made\n"
    "\n"
    "See dovoze(1).\n";

}  // namespace

// Joins the fixed pieces with the style's platform wording in reading order; each piece brings its
// own line ends.
std::string UsageText(const CommandLineStyle& style) {
  std::string text(kForms);
  // Padded to line up under the forms above it; /? is listed only where the style says so.
  text += style.slash_help ? "       dovoze -h | --help | /? | -V | --version\n"
                           : "       dovoze -h | --help | -V | --version\n";
  text += kBody;
  // Follows the closing sentence of kBody directly, so both read as one paragraph; the newline
  // added next sets the advice on leaving apart.
  text += style.needs;
  text += "\n";
  text += style.leaving;
  text += kExitStatusHead;
  // Has to be whole lines in the list's indentation, ending in a newline, or the entry for 2 would
  // run on from it.
  text += style.no_screen;
  text += kExitStatus;
  return text;
}

}  // namespace dovoze
