/*
 * Makes one effect actor by name on a flat field and prints the actors' state after each frame.
 * The command line is read first, then the screen is started, a scratch disc is written and
 * mounted, and its map loaded. The table from makers gives all effect functions one calling form,
 * so dtFieldEffect can look a name up and call it without knowing its parameters. The effects
 * level, sound switch, random seed and actor lists are global game state, so they are set before
 * the effect is made.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/field/cmd.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/map.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqgroups.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "tools/disctool/disctool.h"
#include "tools/discs/fielddisc.h"
#include "tools/writers/mapwriter.h"

// disctool field effect: one effect or sprite actor on a flat field, frame by frame.
namespace {

// One pixel in 16.16 fixed point.
constexpr Fixed16 PX = 0x10000;

struct Made {
  const char* name;
  // args (missing ones 0), the position, the player; the actor made (last of a burst).
  std::function<ActRecord*(const std::vector<int32_t>&, const Fixed16*, ActRecord*)> make;
};

// Builds the name table. The three small adapters wrap functions that take nothing, one number or
// a position; the others get a lambda of their own. Entries read v[0] to v[2] without a check, so
// the caller must pad the arguments.
std::vector<Made> makers() {
  using A = const std::vector<int32_t>&;
  auto plain = [](ActRecord* (*f)()) { return [f](A, const Fixed16*, ActRecord*) { return f(); }; };
  auto byArg = [](ActRecord* (*f)(int)) { return [f](A v, const Fixed16*, ActRecord*) { return f(v[0]); }; };
  auto atPos = [](ActRecord* (*f)(const Fixed16*)) { return [f](A, const Fixed16* p, ActRecord*) { return f(p); }; };
  return {
      {"EFFdelayedSound", [](A v, const Fixed16*, ActRecord*) { return EFFdelayedSound(uint32_t(v[0]), v[1]); }},
      {"EFFglint", [](A, const Fixed16*, ActRecord* p) { return EFFglint(p); }},
      {"EFFsparkle", plain(EFFsparkle)},
      {"EFFdebris", plain(EFFdebris)},
      {"EFFbounceParticle", plain(EFFbounceParticle)},
      {"EFFmagicBolt", plain(EFFmagicBolt)},
      {"EFFswirl", plain(EFFswirl)},
      {"EFFhealAura", [](A, const Fixed16*, ActRecord* p) { return EFFhealAura(p); }},
      {"EFFhitSparks",
       [](A v, const Fixed16* p, ActRecord*) {
         EFFhitSparks(p, v[0], v[1]);
         // This function hands back no actor, so null is returned and the caller leaves the new
         // actors as they were made. The position still reaches them through p.
         return static_cast<ActRecord*>(nullptr);
       }},
      {"EFFsparkBurst",
       [](A v, const Fixed16* p, ActRecord*) {
         EFFsparkBurst(p, v[0], v[1]);
         return static_cast<ActRecord*>(nullptr);
       }},
      {"EFFhitSpark", byArg(EFFhitSpark)},
      {"EFFflashRing", plain(EFFflashRing)},
      {"EFFfragment", plain(EFFfragment)},
      {"EFFbounceChip", plain(EFFbounceChip)},
      {"EFFdriftGlow", plain(EFFdriftGlow)},
      {"EFFfallingLeaf", plain(EFFfallingLeaf)},
      {"EFFwind", plain(EFFwind)},
      {"EFFfloatLeaf", plain(EFFfloatLeaf)},
      {"EFFpuffRise", plain(EFFpuffRise)},
      {"EFFfallingSpark", plain(EFFfallingSpark)},
      {"EFFdust", plain(EFFdust)},
      {"EFFdustBurst", plain(EFFdustBurst)},
      {"EFFsplash", plain(EFFsplash)},
      {"EFFmagicSparkle", plain(EFFmagicSparkle)},
      {"EFFsmoke", plain(EFFsmoke)},
      {"EFFsmokeRing", [](A v, const Fixed16* p, ActRecord*) { return EFFsmokeRing(p, v[0]); }},
      {"EFFsmokeBurst", [](A v, const Fixed16* p, ActRecord*) { return EFFsmokeBurst(p, v[0]); }},
      {"EFFburstPuff", plain(EFFburstPuff)},
      {"EFFscatterSpark", plain(EFFscatterSpark)},
      {"EFFemberDrop", atPos(EFFemberDrop)},
      {"EFFemberGlow", plain(EFFemberGlow)},
      {"EFFhomingEmber", [](A, const Fixed16*, ActRecord* p) { return EFFhomingEmber(p->pos); }},
      {"EFFriseGlow", atPos(EFFriseGlow)},
      {"EFFpuff", byArg(EFFpuff)},
      {"EFFspark", byArg(EFFspark)},
      {"EFFparticle", byArg(EFFparticle)},
      {"EFFshadow", byArg(EFFshadow)},
      {"EFFdamageDigits", [](A v, const Fixed16*, ActRecord*) { return EFFdamageDigits(v[0]); }},
      {"EFFbannerPicture", byArg(EFFbannerPicture)},
      {"EFFemote", [](A v, const Fixed16*, ActRecord* p) { return EFFemote(v[0], v[1], v[2], p); }},
      {"EFFbanner", byArg(EFFbanner)},
      {"EFFtimerDisplay", plain(EFFtimerDisplay)},
      {"EFFwrapDrift", plain(EFFwrapDrift)},
  };
}

// Base 0 takes decimal, hexadecimal and octal. Empty text is refused separately, because strtoll
// would read it as 0 with nothing left over.
bool number(const std::string& s, int64_t* out) {
  char* end = nullptr;
  *out = std::strtoll(s.c_str(), &end, 0);
  return !s.empty() && *end == 0;
}
// "X,Y,Z" in pixels (decimals allowed) as Fixed16.
bool triple(const std::string& s, Fixed16* out) {
  const char* p = s.c_str();
  for (int i = 0; i < 3; i++) {
    char* end = nullptr;
    double v = std::strtod(p, &end);
    // The first two numbers must end at a comma and the third at the end of the text, so "1,2" and
    // "1,2,3,4" are both refused.
    if (end == p || (i < 2 ? *end != ',' : *end != 0)) return false;
    // Scaled by 65536 and cut towards zero: "1.5" is stored as 98304.
    out[i] = Fixed16(v * 65536.0);
    p = end + 1;
  }
  return true;
}

// The way back from fixed point for printing: 98304 gives "1.5000".
std::string px(Fixed16 v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4f", v / 65536.0);
  return b;
}

// The ids whose guard started in the frame just run.
std::string soundsOfFrame() {
  // This relies on the order in dtFieldEffect: the guards are ticked before the actors run and
  // read after them, so a guard still at its full count was set in this frame. With no such guard
  // the result is "-".
  std::string s;
  for (uint32_t id = 0; id < SFX_GUARDED_IDS; id++)
    if (sfxSeGuards[id].frames == SFX_GUARD_FRAMES) s += (s.empty() ? "" : ",") + std::to_string(id);
  return s.empty() ? "-" : s;
}

// Prints one line for each actor in list 5. The sounds belong to the frame and not to an actor, so
// each line of the frame repeats them.
void printFrame(long f) {
  std::string sounds = soundsOfFrame();
  int walk = ACTwalkBegin(5);
  bool any = false;
  while (auto* a = static_cast<ActRecord*>(ACTwalkNext(walk))) {
    any = true;
    // The actor's slot in the task memory, from its address. It stays the same while the actor
    // lives, so its lines can be matched from frame to frame.
    uint32_t index = (ACTaddr(a) - SPC_TASK_BASE) / sizeof(ActRecord);
    std::printf("%ld %u chr=%08X pos=%s,%s,%s vel=%s,%s,%s scale=%s,%s blend=%d color=%06X flags=%08X sounds=%s\n", f,
                index, a->chr, px(a->pos[0]).c_str(), px(a->pos[1]).c_str(), px(a->pos[2]).c_str(),
                px(a->vel[0]).c_str(), px(a->vel[1]).c_str(), px(a->vel[2]).c_str(), px(a->scaleX).c_str(),
                px(a->scaleY).c_str(), a->blend, a->blendColor, a->flags, sounds.c_str());
  }
  ACTwalkEnd(walk);
  // A frame can start a sound and have no actor left to carry it, so it gets a line of its own. A
  // frame with neither prints nothing.
  if (!any && sounds != "-") std::printf("%ld - sounds=%s\n", f, sounds.c_str());
}

// The fixture disc with a flat 40 x 30 map, its map loaded from a spare drive.
bool flatField(std::string* dir, std::string* err) {
  *dir = plat::makeHostTempFolder("disctool-effect");
  if (dir->empty()) return (*err = "no scratch folder"), false;
  FieldDiscOptions o;
  // The map is text: the size, then 30 rows of 40 equal cells, with a space between cells and a
  // line break after the last of a row.
  o.map = "40 30\n";
  char cell[8];
  std::snprintf(cell, sizeof cell, "%04X", MAPWcell(0));
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++) o.map += std::string(cell) + (x < 39 ? " " : "\n");
  if (!FIELDwriteDisc(*dir, o, err)) return false;
  char letter = 0;
  for (char l = 'Z'; l >= 'D' && !letter; l--)
    if (!plat::findDrive(l)) letter = l;
  if (!letter) return (*err = "no spare drive letter"), false;
  // The drive's root is the game's folder on the disc, so once it is the current folder, relative
  // names such as map\field0.map are found there.
  plat::setDrive({letter, plat::DriveType::Fixed, *dir + "/Fernel2", true, 0}, false);
  if (!plat::setCurrentDir(std::string(1, letter) + ":\\")) return (*err = "cannot enter the disc"), false;
  MapRecord r{"map\\field0.map", "map\\field1.map", nullptr, nullptr, nullptr, "fieldts"};
  MAPload(&r, 0);
  return true;
}

}  // namespace

// Runs the command in two halves: all arguments are checked before the screen is started, so a
// usage error needs no cleaning up. After that, failures go through the release steps at the end.
int dtFieldEffect(const DtArgs& args) {
  static const char* kUsage =
      "usage: disctool field effect NAME [--arg V]... [--pos X,Y,Z] [--vel X,Y,Z] [--frames N] [--level L] [--seed S]";
  if (args.size() < 2) return dtFail(kUsage);
  std::vector<Made> all = makers();
  const Made* m = nullptr;
  for (const Made& c : all)
    if (args[1] == c.name) m = &c;
  if (!m) return dtFail("no effect named " + args[1]);
  std::vector<int32_t> argv;
  // The default position is the spot where the player is put, 160 by 480 pixels.
  Fixed16 pos[3] = {160 * PX, 480 * PX, 0}, vel[3] = {0, 0, 0};
  bool posGiven = false, velGiven = false;
  int64_t frames = 60, level = 2, seed = 1;
  for (size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return dtFail(args[i] + " needs a value");
    const std::string& o = args[i];
    const std::string& v = args[i + 1];
    int64_t n = 0;
    if (o == "--pos" || o == "--vel") {
      if (!triple(v, o == "--pos" ? pos : vel)) return dtFail(o + " takes X,Y,Z");
      (o == "--pos" ? posGiven : velGiven) = true;
    } else if (!number(v, &n)) {
      return dtFail(o + " takes a number");
    } else if (o == "--arg") {
      argv.push_back(int32_t(n));
    } else if (o == "--frames" && n >= 0) {
      frames = n;
    } else if (o == "--level" && n >= 0) {
      level = n;
    } else if (o == "--seed") {
      seed = n;
    } else {
      return dtFail("unknown argument " + o);
    }
  }
  while (argv.size() < 4) argv.push_back(0);

  // The reason has already been printed, so only the exit code is left to return.
  if (!dtStartFieldScreen()) return 1;
  std::string dir, err;
  bool ok = flatField(&dir, &err);
  int rc = 0;
  if (ok) {
    gmEffectsLevel = uint32_t(level);
    gmSeOn = 1;
    // Seeding before the player and the effect are made lets the same seed and arguments give the
    // same random choices on each run.
    UTLsrand(uint32_t(seed));
    ActRecord* player = PLYcreate(PLY_KIND);
    if (player) player->pos[0] = 160 * PX, player->pos[1] = 480 * PX, player->pos[2] = 0;
    ActRecord* a = m->make(argv, pos, player);
    // The maker may return null, or an actor that is no longer live; its fields are then left
    // alone.
    if (a && ACTisLive(a)) {
      // A position that was not asked for is written only to actors marked as standing in the
      // world; the others keep the place their maker gave them.
      if (posGiven || (a->attr & ATTR_WORLD))
        for (int k = 0; k < 3; k++) a->pos[k] = pos[k];
      if (velGiven)
        for (int k = 0; k < 3; k++) a->vel[k] = vel[k];
      // The shadow gets the player as its parent, stored as a task address and not as a pointer.
      if (args[1] == "EFFshadow") a->parent = ACTaddr(player);
    }
    // Only the effects run: the player stands as an owner and a target.
    for (long f = 1; f <= frames; f++) {
      // The tick must come before the actors run, or soundsOfFrame would miss the sounds they
      // start.
      SFXtickSE();
      ACTexecLists(5, 6);
      printFrame(f);
    }
  } else {
    rc = dtFail(err);
  }
  // This runs after a failed set-up as well. The scratch folder goes last, since the mounted drive
  // points into it, and dir is filled even when a later step of flatField fails.
  MAPfree();
  DGLrelease();
  if (!dir.empty()) std::filesystem::remove_all(dir);
  return rc;
}
