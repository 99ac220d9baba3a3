/*
 * Takes a program from its argv to a running platform. The platform's parser goes first,
 * parseProgramOptions() then picks its own options from the words left over, and what still
 * remains becomes the argument text. After init() the program's Windows path is settled: one
 * already known to the platform wins over --exe, and --exe over the disc. A caller goes on only
 * when beginProgram() returns -1, and finishes through endProgram().
 */
#include "platform/program.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/backendops.h"
#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/drives.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/window.h"

namespace plat {

namespace {
void usage(const char* exe, const char* program) {
  std::fprintf(stderr,
               "usage: %s (--disc DIR | --exe WINPATH) [--headless] [--windowed] [--prefix DIR] "
               "[--frames N] [--input FILE] [--frames-out DIR] [--answer ok|cancel|retry|yes|no]... "
               "[--dialog \"ID ACTION\"]... "
               "[--launches record] [--clock-start MS] [--state-out FILE] [--disk-free LETTER:KB]... "
               "[--no-movies] [--dx-needed] [--dx-result N] [--cmdline TEXT | ARG...]\n",
               program && *program ? program : exe);
}
// 0 marks an unknown word, so no id in the table may be 0.
int answerId(const std::string& word) {
  static const struct {
    const char* word;
    int id;
  } kAnswers[] = {{"ok", IDOK}, {"cancel", IDCANCEL}, {"retry", IDRETRY}, {"yes", IDYES}, {"no", IDNO}};
  for (const auto& a : kAnswers)
    if (equalNoCase(word, a.word)) return a.id;
  return 0;
}

// Takes the programs' own options out of what the platform's parser left.
bool parseProgramOptions(Options& o, std::string* error) {
  // The operands are gathered apart because in refers to o.args itself, which must stay unchanged
  // until the loop is done.
  std::vector<std::string> rest;
  const std::vector<std::string>& in = o.args;
  for (size_t i = 0; i < in.size(); i++) {
    const std::string& a = in[i];
    // Takes the next word whatever it looks like, even one that starts with "--", and moves i past
    // it so that the loop does not read it as an option.
    auto value = [&](std::string& dst) {
      if (i + 1 >= in.size()) {
        *error = a + " needs a value";
        return false;
      }
      dst = in[++i];
      return true;
    };
    std::string v;
    // A 32-bit unsigned count, named in the message by what it counts.
    auto count = [&](const char* what, uint32_t& dst) {
      if (!value(v)) return false;
      char* end = nullptr;
      long long n = std::strtoll(v.c_str(), &end, 10);
      // *end refuses text after the digits. A number too big for strtoll comes back as its largest
      // value and so fails the upper bound as well.
      if (v.empty() || *end || n < 0 || n > 0xFFFFFFFFll) {
        *error = a + " needs " + what + ", not '" + v + "'";
        return false;
      }
      dst = uint32_t(n);
      return true;
    };
    if (a == "--frames") {
      uint32_t n;
      if (!count("a count", n)) return false;
      o.frames = n;
    } else if (a == "--clock-start") {
      if (!count("milliseconds", o.clockStart)) return false;
      o.hasClockStart = true;
    } else if (a == "--state-out") {
      if (!value(o.stateOut)) return false;
    } else if (a == "--launches") {
      if (!value(v)) return false;
      if (v != "record") {
        *error = "--launches takes record, not '" + v + "'";
        return false;
      }
      o.launchesRecord = true;
    } else if (a == "--answer") {
      if (!value(v)) return false;
      int id = answerId(v);
      if (!id) {
        *error = "--answer takes ok, cancel, retry, yes or no, not '" + v + "'";
        return false;
      }
      o.answers.push_back(id);
    } else if (a == "--dialog") {
      if (!value(v)) return false;
      // Checked here so that a mistyped answer stops the run before it starts.
      if (!validDialogAnswer(v)) {
        *error = "--dialog takes \"ID click N\", \"ID select N K\", \"ID set N TEXT\", \"ID check N 0|1\", "
                 "\"ID dblclick N LINE\", \"ID key enter|esc\" or \"ID close\", not '" +
                 v + "'";
        return false;
      }
      o.dialogs.push_back(v);
    } else if (a == "--disk-free") {
      if (!value(v)) return false;
      char* end = nullptr;
      // With fewer than three characters end stays null; the size test that comes first in the
      // condition below keeps it from being read. The digit test refuses a sign, which strtoull
      // would accept. The limit on kb leaves room for the factor 1024: 18014398509481983 is the
      // largest count whose bytes fit 64 bits.
      unsigned long long kb = v.size() > 2 ? std::strtoull(v.c_str() + 2, &end, 10) : 0;
      if (v.size() < 3 || !std::isalpha((unsigned char)v[0]) || v[1] != ':' || !std::isdigit((unsigned char)v[2]) ||
          *end || kb > (UINT64_MAX >> 10)) {
        *error = "--disk-free takes LETTER:KB (such as C:6442450944), not '" + v + "'";
        return false;
      }
      o.diskFree.push_back({char(std::toupper((unsigned char)v[0])), uint64_t(kb)});
    } else if (a == "--no-movies") {
      o.noMovies = true;
    } else if (a == "--dx-needed") {
      o.dxNeeded = true;
    } else if (a == "--dx-result") {
      if (!value(v)) return false;
      char* end = nullptr;
      long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end) {
        *error = "--dx-result needs a number, not '" + v + "'";
        return false;
      }
      o.dxResult = int(n);
    } else if (a == "--windowed") {
      o.windowed = true;
    } else if (a == "--exe") {
      if (!value(o.exe)) return false;
    } else if (a == "--cmdline") {
      if (!value(o.cmdline)) return false;
      o.hasCmdline = true;
    } else if (a == "--help") {
      o.help = true;
    } else {
      // An unknown word is no error here, even with leading dashes; it ends up in the argument
      // text.
      rest.push_back(a);
    }
  }
  o.args = rest;
  return true;
}
}  // namespace

std::string discProgramPath(const std::string& folder, const std::string& name) {
  char letter = 0;
  if (!options().discs.empty()) {
    // The drive's host folder is compared as text, so a relative path or a link is resolved first;
    // a folder that cannot be resolved is compared as given.
    char* real = realpath(options().discs[0].c_str(), nullptr);
    std::string given = real ? real : options().discs[0];
    std::free(real);
    for (const Drive& d : drives())
      if (d.type == DriveType::CdRom && d.hostDir == given) letter = d.letter;
  }
  // Also reached when the given disc matched no drive. Testing letter in the loop keeps the first
  // CD-ROM drive found.
  for (const Drive& d : drives())
    if (!letter && d.type == DriveType::CdRom) letter = d.letter;
  if (!letter) return {};
  return std::string(1, letter) + ":\\" + folder + "\\" + name;
}

int beginProgram(int argc, char** argv, const ProgramName& name, ProgramStart& out) {
  std::string program = argc > 0 && argv[0] ? argv[0] : name.discFolder;
  // Without a slash rfind gives npos, and npos + 1 is 0, so the whole name stays.
  program = program.substr(program.rfind('/') + 1);
  Options opts;
  std::string error;
  if (!parseOptions(argc, argv, opts, &error) || !parseProgramOptions(opts, &error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
  // Answered before init(), so there is nothing to shut down on this way out.
  if (opts.help) {
    usage(program.c_str(), nullptr);
    return 0;
  }
  if (!init(opts, &error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 2;
  }
  // Started by another of our programs it knows its path; a person names it.
  bool byPerson = moduleFileName().empty();
  out.exePath = moduleFileName();
  if (byPerson && !opts.exe.empty()) {
    const std::string& e = opts.exe;
    // Something must follow the root: "C:\" alone has three characters and is refused, as is
    // "relative\Fernel2.exe", whose second character is no colon.
    bool full = e.size() > 3 && std::isalpha((unsigned char)e[0]) && e[1] == ':' && (e[2] == '\\' || e[2] == '/');
    out.exePath = full ? fullWindowsPath(e) : std::string();
    if (out.exePath.empty()) {
      std::fprintf(stderr, "%s: --exe %s is no full Windows path (such as C:\\%s\\%s)\n", program.c_str(),
                   opts.exe.c_str(), name.discFolder, name.exeName);
      // From here on the platform runs, so each early return has to shut it down first.
      shutdown();
      return 0;
    }
  } else if (byPerson && !opts.discs.empty()) {
    out.exePath = discProgramPath(name.discFolder, name.exeName);
  }
  if (out.exePath.empty() && !name.pathOptional) {
    std::fprintf(stderr, "%s: give the disc's folder with --disc DIR, or the program's path with --exe WINPATH\n",
                 program.c_str());
    shutdown();
    return 0;
  }
  // A path handed over by another program is already set and in code page 932; converting it again
  // would garble it.
  if (byPerson && !out.exePath.empty()) {
    out.exePath = utf8ToCp932(out.exePath);
    setModuleFileName(out.exePath);
  }
  std::string text;
  // The flag, not the text, decides: --cmdline "" gives an empty argument text even when operands
  // follow.
  if (opts.hasCmdline) {
    text = opts.cmdline;
  } else {
    // No quotes are added, so the operands "C:\Save Data" and "x" become "C:\Save Data x" and
    // their boundary is lost.
    for (size_t i = 0; i < opts.args.size(); i++) text += (i ? " " : "") + opts.args[i];
  }
  // A person's terminal speaks UTF-8; a program of ours passes its own text as it is.
  out.cmdLine = byPerson ? utf8ToCp932(text) : text;
  // 0 is a real limit; only a negative value means that none is set.
  if (opts.frames >= 0) setFrameLimit(uint32_t(opts.frames));
  backendOps().programRun(opts);
  return -1;
}

// Belongs after a -1 from beginProgram(), whose own early returns after init() have shut the
// platform down already.
int endProgram(int code) {
  shutdown();
  return code;
}

}  // namespace plat
