// disctool: readers and writers of the disc's file formats, and the registry, for
// people and for tests.
#include "tools/disctool/disctool.h"

#include <cstdio>
#include <cstring>

#include "platform/backend.h"

namespace {

// One subcommand: main finds it by name, and usage prints name and summary.
struct Command {
  const char* name;
  // Gets the arguments after the command's name, and its result becomes the exit code of the
  // process.
  int (*run)(const DtArgs&);
  const char* summary;
  // False forces headless mode even when the option was not given; true leaves the choice to the
  // command line.
  bool realBackend;  // needs the window, sound or input of the real backend
};

// The order here is the order of the help list. A new command needs only a row with a name of its
// own; only mlk, which plays music, asks for the real backend.
const Command kCommands[] = {
    {"reg", dtReg, "read and change the registry of the prefix", false},
    {"gcs", dtGcs, "pack and unpack .gcs streams", false},
    {"wlk", dtWlk, "list and build WLKF wave archives", false},
    {"mlk", dtMlk, "list, build and play .mlk music libraries", true},
    {"cnx", dtCnx, "pack and unpack CNX images", false},
    {"save", dtSave, "print the contents of a save slot file", false},
    {"fld", dtFld, "pack, list and extract FLD archives", false},
    {"img", dtImg, "show 2D images and convert them to and from PNG", false},
    {"cel", dtCel, "list the records of a .cel table", false},
    {"gsq", dtGsq, "run a script image of the 3D game headless", false},
    {"text", dtText, "draw text with the 2D game's message fonts", false},
    {"sq", dtSq, "assemble 2D script files and run them headless", false},
    {"tex", dtTex, "convert a BMP to a PNG as the 3D game's texture", false},
    {"rdr", dtRdr, "draw one frame of the 3D game's 3D pass from a scene of render records", false},
    {"ktext", dtKtext, "write and draw the 3D game's fonts, format its numbers, list its text cells", false},
    {"blend", dtBlend, "build the 2D game's colour-cube cache of a palette image", false},
    {"sav", dtSav, "dump, write and import the 2D game's saves", false},
    {"item", dtItem, "build item.sq files and decode item codes", false},
    {"map", dtMap, "build, query and shade the field's map layer files", false},
    {"frn2", dtFrn2, "write the 2D game's sample game (a title, a village field, a chest, a talking villager, enemies)", false},
    {"field", dtField, "write a small disc on which Fernel2 reaches the field", false},
    {"menu", dtMenu, "the menu's title table and install state", false},
    {"disc", dtDisc, "write the sample disc of the whole system: the menu and both games", false},
    {"tac", dtTac, "build and dump the 3D game's corps data and slot files, equip members", false},
    {"wnd", dtWnd, "run operations of the 3D game's window manager", false},
    {"fs", dtFs, "list a folder tree of the prefix's drives with sizes and read-only marks", false},
    {"lnk", dtLnk, "show a Start-menu shortcut's target, description and working folder", false},
    {"cxf", dtCxf, "build, list and draw the 3D game's CXF models", false},
    {"anm", dtAnm, "build and list the 3D game's animation files", false},
    {"avi", dtAvi, "build test movies and show what the movie player reads of one", false},
    {"btl", dtBtl, "work out the 3D game's battle formulas and automatic choice; write and fight whole battles", false},
    {"kyr", dtKyr, "write the 3D game's sample game (a room, the party's walk and a battle)", false},
    {"kmap", dtKmap, "build the 3D game's map block files, parse map sets, fade rooms and search routes", false},
    {"panel", dtPanel, "draw one of the 3D game's corps panels headless and print its drawing calls", false},
    {"enemy", dtEnemy, "run one Fernel2 enemy on a small field frame by frame; angles between points", false},
};

// Names are padded to 8 columns, so a longer one would push its summary out of line.
void usage(FILE* f) {
  std::fprintf(f, "usage: disctool [--prefix DIR] [--headless] COMMAND ARGS...\n\ncommands:\n");
  for (const auto& c : kCommands) std::fprintf(f, "  %-8s %s\n", c.name, c.summary);
  std::fprintf(f, "\n'disctool COMMAND --help' tells more.\n");
}

}  // namespace

// Bad options, a missing or unknown command and a failed start all return 1 before any command
// runs; after that the command's own result counts.
int main(int argc, char** argv) {
  plat::Options opts;
  std::string err;
  if (!plat::parseOptions(argc, argv, opts, &err)) {
    std::fprintf(stderr, "disctool: %s\n", err.c_str());
    return 1;
  }
  // Help is answered before the platform starts. Asked for, it goes to stdout with 0; with no
  // command at all it goes to stderr with 1. Only the first argument is tested, so in "disctool
  // gcs --help" the option reaches the gcs command.
  if (opts.args.empty() || opts.args[0] == "--help" || opts.args[0] == "-h") {
    usage(opts.args.empty() ? stderr : stdout);
    return opts.args.empty() ? 1 : 0;
  }
  const Command* cmd = nullptr;
  // The comparison is exact, so "GCS" does not find "gcs". The loop runs on after a match, so of
  // two rows with one name the later would win.
  for (const auto& c : kCommands)
    if (opts.args[0] == c.name) cmd = &c;
  if (!cmd) {
    std::fprintf(stderr, "disctool: unknown command '%s'\n", opts.args[0].c_str());
    return 1;
  }
  // This must come before plat::init, which is given these options.
  if (!cmd->realBackend) opts.headless = true;
  if (!plat::init(opts, &err)) {
    std::fprintf(stderr, "disctool: %s\n", err.c_str());
    return 1;
  }
  // The command's own name is dropped: "disctool gcs a b" hands over "a" and "b".
  DtArgs rest(opts.args.begin() + 1, opts.args.end());
  // The result is kept so that the platform is shut down before main returns. A command should
  // therefore return its code; one that called exit itself would skip the shutdown.
  int rc = cmd->run(rest);
  plat::shutdown();
  return rc;
}
