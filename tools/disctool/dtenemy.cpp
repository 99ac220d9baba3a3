/*
 * Spawns one enemy, explosion or block wheel on a small test field and prints, for each frame, the
 * events it caused and the state of the live actors; a second command prints the angle between two
 * points. dtEnemy() picks the command, parse() fills Options, startField() sets up screen, map,
 * sound and statistics, and run() drives the loop. Within a frame the order is fixed: pokes, game
 * logic, hits, drawing or screen positions, then printing. Events gather in enmfield's recorder
 * and are drained into Run, while Ids keeps the actor numbers stable, so that the #N of one
 * printed frame can be used for a poke or hit in a later one.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/bld.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/snd.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmexpl.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/enemies/enmwheel.h"
#include "fernel2/field/gmframe.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "platform/backend.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "tools/disctool/disctool.h"
#include "tools/discs/enmfield.h"

// disctool enemy run / angle: one enemy (or an explosion) on a small field, frame by
// frame, with everything it does to the game; the ground-plane angle between points.
namespace {

using enmfield::Event;
using enmfield::PX;

// Shown both by failed parses and by help(), so an option added to parse() has to be added here
// and to the long text as well.
const char* kUsage =
    "usage: disctool enemy run (--code C [--slot N] [--arg A] | --make explosion|wheel) [--at X,Y,Z] [--map NAME]\n"
    "         [--block X,Y,Z,HW,HD,H]... [--player X,Y,Z | --no-player] [--stats HP,AT,DF[,GOLD,EXP,DROP,KIND] |\n"
    "         --enemy-sq FILE] [--seed S] [--frames N] [--view X,Y] [--hit F:ID:POWER:BITS:EXTRA]...\n"
    "         [--poke F:WHO:WORD=V]... [--words LIST] [--log-rand] [--frames-out DIR]\n"
    "       disctool enemy angle X1,Y1 X2,Y2";

// Base 0 lets strtoll choose the radix from the prefix: "16" and "0x10" both give 16, and "010"
// gives 8. The whole string must be used up, so "12x" and an empty string fail.
bool number(const std::string& s, int64_t* out) {
  char* end = nullptr;
  *out = std::strtoll(s.c_str(), &end, 0);
  return !s.empty() && *end == 0;
}

// A position: pixels (decimals allowed), or a 16.16 value written 0x...
bool coord(const std::string& s, Fixed16* out) {
  // The 0x form is the raw fixed-point value, not a pixel count: 0x01400000 is 320 px, the same as
  // writing 320.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    int64_t v;
    if (!number(s, &v)) return false;
    *out = Fixed16(uint32_t(v));
    return true;
  }
  char* end = nullptr;
  // Decimals are scaled by 65536 and rounded to the nearest step, so 1.5 becomes 0x00018000.
  double v = std::strtod(s.c_str(), &end);
  if (s.empty() || *end) return false;
  *out = Fixed16(std::lround(v * 65536.0));
  return true;
}

// Gives one part more than there are separators and keeps empty parts: "1,,2" yields "1", "" and
// "2", and an empty string yields one empty part. The number parsers then refuse the empty ones.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t p; (p = s.find(sep, at)) != std::string::npos; at = p + 1) out.push_back(s.substr(at, p - at));
  out.push_back(s.substr(at));
  return out;
}

// Needs exactly n parts. On failure the first entries of out may already be overwritten, which
// does no harm here because the callers give up on false.
bool coords(const std::string& s, size_t n, Fixed16* out) {
  std::vector<std::string> parts = split(s, ',');
  if (parts.size() != n) return false;
  for (size_t i = 0; i < n; i++)
    if (!coord(parts[i], &out[i])) return false;
  return true;
}

// Accepts from min to max parts, both included. As with coords(), out may be half filled when this
// returns false.
bool numbers(const std::string& s, char sep, size_t min, size_t max, std::vector<int64_t>* out) {
  std::vector<std::string> parts = split(s, sep);
  if (parts.size() < min || parts.size() > max) return false;
  out->clear();
  for (const std::string& p : parts) {
    int64_t v;
    if (!number(p, &v)) return false;
    out->push_back(v);
  }
  return true;
}

struct Poke {
  int64_t frame;
  // The actor number stays as text and is looked up when the poke's frame comes, since the actor
  // may not exist yet when the arguments are read.
  std::string who;  // "#N", "player", "var", "pause"
  int64_t word, value;
};
struct Hit {
  int64_t frame, id, power, bits, extra;
};

// The initial values are the defaults the help text promises. playerAt is the exception: its
// default depends on at, so parse() fills it in at the end, unless playerGiven is set.
struct Options {
  bool haveCode = false, explosion = false, wheel = false, player = true, log = false;
  int64_t code = 0, slot = 0, arg = 0, seed = 1, frames = 100;
  Fixed16 at[3] = {320 * PX, 240 * PX, 0}, playerAt[3] = {}, view[2] = {};
  bool playerGiven = false;
  int map = 0;
  std::vector<std::vector<int64_t>> blocks;
  std::vector<int64_t> stats;
  std::string enemySq;
  std::vector<Poke> pokes;
  std::vector<Hit> hits;
  std::vector<int64_t> words;
};

// -1 when the options are good, else the exit code after the message.
int parse(const DtArgs& args, Options& o) {
  // Starts at 1 because args[0] is the command word "run".
  for (size_t i = 1; i < args.size(); i++) {
    const std::string& a = args[i];
    if (a == "--no-player") {
      o.player = false;
      continue;
    }
    if (a == "--log-rand") {
      o.log = true;
      continue;
    }
    // The two switches without a value are handled above; whatever reaches this point takes the
    // next argument as its value, even if that begins with "--".
    if (i + 1 >= args.size()) return dtFail(a + " needs a value\n" + kUsage);
    const std::string& v = args[++i];
    std::vector<int64_t> n;
    bool ok = true;
    // Assignment binds tighter than the comma, so ok holds the parse result and the part after the
    // comma runs regardless. That can store a half-parsed value, but the check on ok after the
    // chain ends the parse. A repeated option replaces the earlier value, except --block, --hit
    // and --poke, which add up.
    if (a == "--code") ok = number(v, &o.code), o.haveCode = true;
    else if (a == "--slot") ok = number(v, &o.slot);
    else if (a == "--arg") ok = number(v, &o.arg);
    else if (a == "--seed") ok = number(v, &o.seed);
    else if (a == "--frames") ok = number(v, &o.frames) && o.frames >= 0;
    else if (a == "--make") ok = v == "explosion" || v == "wheel", o.explosion = v == "explosion", o.wheel = v == "wheel";
    else if (a == "--at") ok = coords(v, 3, o.at);
    else if (a == "--player") ok = coords(v, 3, o.playerAt), o.playerGiven = true;
    else if (a == "--view") ok = coords(v, 2, o.view);
    else if (a == "--map") ok = (o.map = enmfield::mapIndex(v)) >= 0;
    else if (a == "--block") ok = numbers(v, ',', 6, 6, &n), o.blocks.push_back(n);
    else if (a == "--stats") ok = numbers(v, ',', 3, 7, &o.stats);
    else if (a == "--words") ok = numbers(v, ',', 1, 181, &o.words);
    else if (a == "--enemy-sq") o.enemySq = v;
    else if (a == "--hit") {
      std::string h = v;  // the actor may be written #N
      // Drops a '#' that directly follows the first colon, so "5:#1:20:0x40:0" and "5:1:20:0x40:0"
      // parse alike.
      if (size_t c = h.find(':'); c != std::string::npos && c + 1 < h.size() && h[c + 1] == '#') h.erase(c + 1, 1);
      ok = numbers(h, ':', 5, 5, &n);
      if (ok) o.hits.push_back({n[0], n[1], n[2], n[3], n[4]});
    } else if (a == "--poke") {
      std::vector<std::string> p = split(v, ':');
      // Only a text of three parts can have its '=' found. "2:#1:166=1" becomes frame 2, who "#1",
      // word 166 and value 1. A pause poke must still carry a word number, though it is not used.
      size_t eq = p.size() == 3 ? p[2].find('=') : std::string::npos;
      Poke k{};
      ok = eq != std::string::npos && number(p[0], &k.frame) && number(p[2].substr(0, eq), &k.word) &&
           number(p[2].substr(eq + 1), &k.value);
      if (ok) {
        k.who = p[1];
        int64_t id;
        ok = k.who == "player" || k.who == "var" || k.who == "pause" ||
             (k.who.size() > 1 && k.who[0] == '#' && number(k.who.substr(1), &id));
        // These bounds guard direct memory writes in Run::pokes(): game variables are indexed
        // 0-4095 and an actor record is written as words 0-180.
        ok = ok && (k.who != "var" || (k.word >= 0 && k.word < 4096)) &&
             (k.who == "var" || k.who == "pause" || (k.word >= 0 && k.word < 181));
      }
      o.pokes.push_back(k);
    } else {
      return dtFail("unknown argument " + a + "\n" + kUsage);
    }
    if (!ok) return dtFail("bad value for " + a + ": " + v);
  }
  // Equal means both or neither was given; exactly one source for the actor is required.
  if (o.haveCode == (o.explosion || o.wheel)) return dtFail(std::string("give --code or --make explosion|wheel\n") + kUsage);
  // printActors() indexes the actor record with these numbers unchecked, so they have to be in
  // range here.
  for (int64_t w : o.words)
    if (w < 0 || w > 180) return dtFail("--words takes word numbers 0-180");
  // Done after the loop so that --at may come anywhere on the command line. With the default 320
  // the player stands at x 384, printed as 01800000.
  if (!o.playerGiven)
    o.playerAt[0] = o.at[0] + 64 * PX, o.playerAt[1] = o.at[1], o.playerAt[2] = o.at[2];
  return -1;
}

// Numbers the actors: #1 the spawned or made one, then in order of first sight.
struct Ids {
  // The key pairs the record's address with its serial, so an actor with another serial at the
  // same address gets a number of its own. Entries are not removed, and so a number is not given
  // out twice in a run.
  std::map<std::pair<uint32_t, uint32_t>, int> ids;
  int next = 1;
  int of(const ActRecord* a) {
    auto key = std::make_pair(ACTaddr(a), ACTserial(a));
    auto it = ids.find(key);
    if (it != ids.end()) return it->second;
    return ids[key] = next++;
  }
  // Returns null for a number not given out yet, and for an actor that is gone: the record must be
  // live and still carry the serial it was numbered with.
  ActRecord* find(int64_t id) {
    for (const auto& [key, n] : ids) {
      auto* a = static_cast<ActRecord*>(ACTrecord(key.first));
      if (n == id && a && ACTisLive(a) && ACTserial(a) == key.second) return a;
    }
    return nullptr;
  }
};

std::string hex(int32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", uint32_t(v));
  return b;
}
// Small values print in decimal and the rest as raw hex, which keeps counts readable and positions
// exact: 34 stays "34", while 320 px prints as 0x01400000.
std::string arg(int32_t v) {
  if (v > -0x10000 && v < 0x10000) return std::to_string(v);
  return "0x" + hex(v);
}
std::string triple(const Fixed16* v) { return hex(v[0]) + "," + hex(v[1]) + "," + hex(v[2]); }

bool isPlayer(const ActRecord* a) { return a->exec == SPCfuncId(enmfield::standInExec); }
std::string name(Ids& ids, const ActRecord* a) { return isPlayer(a) ? "player" : "#" + std::to_string(ids.of(a)); }

void printEvent(Ids& ids, const Event& e, bool logRand) {
  const std::vector<int32_t>& v = e.args;
  // Empty when nothing was made, in which case the branches below print "none" themselves. The
  // actor is looked up only while live; for a deleted one the pointer is not followed.
  std::string made = !e.made ? "" : e.live ? " " + name(ids, e.made) + " pos " + triple(e.pos) + " vel " + triple(e.vel)
                                           : " gone";
  if (e.kind == "rand") {
    if (logRand) std::printf("rand %d -> %d\n", v[0], v[1]);
  } else if (e.kind == "se") {
    // The frequency is read here, when the frame is printed, not when the sound was started.
    std::printf("se %d voice %d freq %u\n", v[0], v[1], SNDgetFrequency(uint32_t(v[1])));
  } else if (e.kind == "fade") {
    std::printf("fade %s %s %d %d\n", hex(v[0]).c_str(), hex(v[1]).c_str(), v[2], v[3]);
  } else if (e.kind == "shake") {
    std::printf("shake %d %d\n", v[0], v[1]);
  } else if (e.kind == "digits") {
    std::printf("digits %d%s\n", v[0], e.made ? made.c_str() : " none");
  } else if (e.kind == "blow") {
    std::printf("blow %d %s %s\n", v[0], hex(v[1]).c_str(), hex(v[2]).c_str());
  } else if (e.kind == "hit") {
    // Four values mean that no handler took the blow; Run::hits() appends the outcome as a fifth
    // once a handler has run.
    if (v.size() == 4)
      std::printf("hit #%d none\n", v[0]);
    else
      std::printf("hit #%d %d %s %s -> %d\n", v[0], v[1], hex(v[2]).c_str(), hex(v[3]).c_str(), v[4]);
  } else if (e.kind == "reward") {
    std::printf("reward%s\n", made.c_str());
  } else if (e.kind == "spawn") {
    std::printf("spawn %d %d%s\n", v[0], v[1], e.made ? made.c_str() : " none");
  } else if (e.kind == "var") {
    std::printf("var %d %d -> %d\n", v[0], v[1], v[2]);
  } else {
    // Every kind not named above is printed as a "make" line, with the maker's name taken from op.
    std::string args;
    for (int32_t x : v) args += " " + arg(x);
    std::printf("make %s%s%s\n", e.op.c_str(), args.c_str(), e.made ? made.c_str() : " none");
  }
}

void printActors(Ids& ids, const std::vector<int64_t>& words) {
  for (int l = 2; l <= 5; l++) {
    int walk = ACTwalkBegin(l);
    while (auto* a = static_cast<ActRecord*>(ACTwalkNext(walk))) {
      // Views the record as an array of 32-bit words, the same numbering that --words and --poke
      // use.
      auto* w = reinterpret_cast<int32_t*>(a);
      std::string extra;
      for (int64_t n : words) extra += " w" + std::to_string(n) + " " + hex(w[n]);
      std::printf("%s %s list %d pos %s vel %s mode %d state %d modeTimer %d animBits %s facing %d hp %u attack %u "
                  "defence %u chr %s flags %s vuln %s kind %s%s\n",
                  name(ids, a).c_str(), enmfield::execName(a->exec).c_str(), l, triple(a->pos).c_str(),
                  triple(a->vel).c_str(), w[ENM_MODE], w[ENM_STATE], w[ENM_MODE_TIMER], hex(w[ENM_ANIM_BITS]).c_str(),
                  w[ENM_FACING], ENMhp(a), ENMattack(a), ENMdefence(a), hex(int32_t(a->chr)).c_str(),
                  hex(int32_t(a->flags)).c_str(), hex(int32_t(a->vulnMask)).c_str(), hex(int32_t(a->kind)).c_str(),
                  extra.c_str());
    }
    ACTwalkEnd(walk);
  }
}

// Holds the options by reference, so they must outlive it. run() initialises it by position, so
// the order of the fields matters.
struct Run {
  const Options& o;
  Ids ids;
  ActRecord* player = nullptr;
  std::vector<Event> events;

  void pokes(int64_t f) {
    // Pokes apply in command-line order; of two to the same word in one frame, the later one
    // stays.
    for (const Poke& k : o.pokes) {
      if (k.frame != f) continue;
      if (k.who == "var") {
        gsqGame.vars[k.word] = int32_t(k.value);
      } else if (k.who == "pause") {
        actFreezeMask = uint32_t(k.value);
      } else {
        ActRecord* a = k.who == "player" ? (player && ACTisLive(player) ? player : nullptr)
                                         : ids.find(std::strtoll(k.who.c_str() + 1, nullptr, 10));
        // A poke of an actor that is absent or gone is skipped without a message.
        if (!a) continue;
        reinterpret_cast<int32_t*>(a)[k.word] = int32_t(k.value);
        // The stand-in leaves word 37 as the run asks.
        if (a == player && k.word == 37) enmfield::standInOutcome = uint32_t(k.value);
      }
    }
    enmfield::resyncVars();
  }

  void hits(int64_t f) {
    for (const Hit& h : o.hits) {
      if (h.frame != f) continue;
      ActRecord* t = ids.find(h.id);
      Event e;
      e.kind = "hit";
      e.args = {int32_t(h.id), int32_t(h.power), int32_t(h.bits), int32_t(h.extra)};
      // Null both when the target is not live and when it has no damage handler; the two cases
      // print the same "none" line.
      auto fn = t ? SPCfunc<ActDamageFn>(t->onDamage) : nullptr;
      if (!fn) {
        e.args = {int32_t(h.id), 0, 0, 0};  // no such live actor with a handler
        enmfield::recordEvent(e);
        continue;
      }
      // Moves what the frame has recorded so far ahead of this hit. Whatever the handler records
      // is collected later, so the hit line stands before its consequences, such as the digits.
      std::vector<Event> before = enmfield::takeEvents();
      events.insert(events.end(), before.begin(), before.end());
      size_t at = events.size();
      events.push_back(e);
      // The blow is written into the target's own fields, where the handler finds it, so this has
      // to precede the call.
      t->power = int32_t(h.power), t->result = int32_t(h.bits), t->hitInfo = uint32_t(h.extra);
      // Bits are added to contacts already there, without the top four: 0xF0000040 adds only 0x40
      // here, though result above receives all of it.
      t->contact |= uint32_t(h.bits) & 0x0FFFFFFF;
      fn(t);
      // hitInfo carries EXTRA into the handler and is read back as the outcome. A handler that
      // leaves it alone therefore shows EXTRA after the arrow.
      events[at].args.push_back(int32_t(t->hitInfo));
    }
  }

  // Actors are numbered in list order before the events name the ones already gone
  // (and right after the spawn, so that a guardian's core is #2 for frame 0's hits).
  void number() {
    // Actors that already have a number keep it, and new ones follow in list order. Inside Run
    // this member hides the free number() used by the parser.
    for (int l = 2; l <= 5; l++) {
      int walk = ACTwalkBegin(l);
      while (auto* a = static_cast<ActRecord*>(ACTwalkNext(walk)))
        if (!isPlayer(a)) ids.of(a);
      ACTwalkEnd(walk);
    }
  }

  // Actors are numbered before the first event is printed; otherwise naming them in printEvent()
  // would hand out numbers in event order.
  void print(int64_t f) {
    std::vector<Event> rest = enmfield::takeEvents();
    events.insert(events.end(), rest.begin(), rest.end());
    enmfield::settle(events);
    std::printf("frame %lld\n", static_cast<long long>(f));
    number();
    for (const Event& e : events) printEvent(ids, e, o.log);
    events.clear();
    printActors(ids, o.words);
  }
};

// The 2D runtime, a screen, the map on a drive of its own; false with a message.
bool startField(const Options& o, const std::string& dir) {
  // Returns of the form "dtFail(...), false" print the message, drop its exit code and yield
  // false; run() sets the code.
  if (!dtStartFieldScreen()) return false;
  SCRinit(4);
  SCRresetFade();
  dtWriteFile(dir + "/root", {});
  std::string root = dtMountHostFile(dir + "/root");
  if (root.empty() || !plat::setCurrentDir(root.substr(0, 3))) return dtFail("cannot mount the field"), false;
  enmfield::loadMap(dir, enmfield::mapLayer(o.map));
  if (!enmfield::startSound(dir, root.substr(0, 3))) return dtFail("the sound cannot be started"), false;
  bgMapScrollX = o.view[0], bgMapScrollY = o.view[1];
  std::vector<uint8_t> sq;
  // A data file takes the place of --stats entirely.
  if (!o.enemySq.empty()) {
    if (!dtReadFile(o.enemySq, sq)) return dtFail("cannot read " + o.enemySq), false;
  } else {
    enmfield::Stats s;
    const std::vector<int64_t>& v = o.stats;
    // parse() allows either no statistics or three to seven, so a non-empty list has at least
    // these three. The casts keep only the low bits: an attack of 300 becomes 44.
    if (v.size() > 0) s.hp = uint16_t(v[0]), s.attack = uint8_t(v[1]), s.defence = uint8_t(v[2]);
    if (v.size() > 3) s.gold = uint16_t(v[3]);
    if (v.size() > 4) s.exp = uint16_t(v[4]);
    if (v.size() > 5) s.dropRate = uint8_t(v[5]);
    if (v.size() > 6) s.kindBits = uint32_t(v[6]);
    // The callback ignores both of its arguments, so each entry it is asked for gets the same
    // statistics.
    sq = enmfield::enemySq([&](int, int) { return s; });
  }
  if (!enmfield::loadEnemySq(sq)) return dtFail("the enemy data cannot be set"), false;
  gmEffectsLevel = 2;
  gmSeOn = 1;
  std::memset(sfxSeGuards, 0, sizeof sfxSeGuards);
  actFreezeMask = 0;
  return true;
}

int run(const Options& o) {
  std::string dir = plat::makeHostTempFolder("disctool-enemy");
  if (dir.empty()) return dtFail("no scratch folder");
  int rc = 0;
  // Failure does not return early: the releases at the end of the function run in both cases.
  if (startField(o, dir)) {
    Run r{o, {}, nullptr, {}};
    for (const auto& b : o.blocks)
      enmfield::block(int32_t(b[0]), int32_t(b[1]), int32_t(b[2]), int32_t(b[3]), int32_t(b[4]), int32_t(b[5]));
    if (o.player) r.player = enmfield::standIn(o.playerAt);
    for (auto& s : mapSpawnSlots) s = 0xFFFFFFFF;
    // ENMspawn() is given the slot number, not the code, so the code has to be placed in the slot
    // first. A code of -1 becomes 0xFFFFFFFF, the value the other slots are filled with.
    if (o.slot >= 0 && o.slot < 8) mapSpawnSlots[o.slot] = uint32_t(o.code);
    bool draw = !plat::options().framesOut.empty();
    if (draw) {
      enmfield::standInSheets(o.slot >= 0 && o.slot < 8 ? int(o.slot) : 0);
      SCRresetFade();
    }
    enmfield::recordStart(uint32_t(o.seed));
    // Only the spawn uses slot and argument. The wheel takes no position either, so --at then
    // affects just the player's default place.
    ActRecord* a = o.explosion ? ENMexplosion(o.at) : o.wheel ? ENMblockWheel() : ENMspawn(int(o.slot), o.at, int(o.arg));
    // The made actor is numbered first so that it is #1 wherever it stands in the lists; its
    // companions and any blocks follow. Both calls hang on the if, and nothing is numbered here
    // when the spawn gave null.
    if (a) r.ids.of(a), r.number();
    for (int64_t f = 0; f <= o.frames; f++) {
      r.pokes(f);
      // Frame 0 shows the state right after the spawn without running any logic, so --frames 16
      // prints 17 frames, 0 to 16.
      if (f > 0) enmfield::frame();
      r.hits(f);
      if (draw) {
        GMdrawFrame();
        plat::presentIfChanged();
      } else {
        ACTcalcScreenPos();
      }
      r.print(f);
      // The clock moves by a fixed step per frame, not with real time.
      plat::headless::advanceClock(16);
    }
    enmfield::recordStop();
  } else {
    rc = 1;
  }
  MAPfree();
  UTLfreeCels();
  enmfield::stopSound();
  DGLrelease();
  // The folder goes last, after the map and the sound that were set up from it have been released.
  std::filesystem::remove_all(dir);
  return rc;
}

int angle(const DtArgs& args) {
  // The points have only x and y on the command line; the third coordinate stays 0.
  Fixed16 p[3] = {}, q[3] = {};
  if (args.size() != 3 || !coords(args[1], 2, p) || !coords(args[2], 2, q))
    return dtFail("usage: disctool enemy angle X1,Y1 X2,Y2");
  BLDselect(BLD_FERNEL2, BLD_MATHS);
  // A full turn is 0x10000: toward +x prints 0000, +y 4000, -x 8000 and -y C000. Two equal points
  // also give C000.
  std::printf("%04X\n", ENMangleTo(p, q));
  return 0;
}

void help() {
  std::printf("%s\n\n", kUsage);
  std::printf(
      "enemy run: spawns the enemy of code C from spawn slot N (default 0) with argument A (default 0),\n"
      "  or makes an explosion, at X,Y,Z (default 320,240,0) on a small field and runs N logic frames\n"
      "  (--make wheel: a block wheel with no creator, #1 its hub, its blocks on their fixed loop)\n"
      "  (default 100) as the field frame runs them. Positions are pixels, or 16.16 values written 0x...\n"
      "  The player is a stand-in (list 2, kind 0x10100, box 15,15,64, open to every blow) 64 px to the\n"
      "  right of the enemy unless --player or --no-player says otherwise; it takes blows without harm and\n"
      "  leaves word 37 0 (a poke of player word 37 changes that); its word 133 grows by 1 a frame up to\n"
      "  48 while non-zero. The statistics of every family and variant are --stats (default 10,8,4; gold,\n"
      "  exp, drop rate 0, kind bits 0x20000: an enemy), or the enemy data file --enemy-sq. UTLsrand(S) (default 1)\n"
      "  comes right before the spawn. --block adds a solid block of list 3 (pixels: centre x, y, base z,\n"
      "  half width, half depth, height). --view puts the screen's top left at X,Y.\n"
      "  --poke F:WHO:WORD=V before frame F (frame 0: after the spawn) writes V into word WORD of actor\n"
      "  #ID, of the player, game variable WORD (WHO var), or the pause mask (WHO pause, WORD ignored).\n"
      "  --hit F:ID:POWER:BITS:EXTRA after frame F's logic gives actor #ID (ID or #ID) that blow through its\n"
      "  handler. A Deku guardian is #1 and its core #2 (words 75-76 its counters and timer, 133-134\n"
      "  its core's marks and taps, a bomb's rest and delay, an arm's held count and frames; 168 a pose).\n"
      "  A Caster is #1 and its companion #2; it waits dormant until a poke of its mode (word 166) to 0.\n"
      "  --frames-out DIR draws each frame there as a PNG, every sheet a stand-in of coloured squares.\n"
      "Output: 'frame F' for the spawn (0) and each frame after, then that frame's events in order:\n"
      "  se ID voice V freq HZ | fade FROM TO FRAMES BACK | shake X Y | make MAKER ARGS... WHO |\n"
      "  digits VALUE WHO | blow POWER BITS EXTRA (on the player) | hit #ID POWER BITS EXTRA -> OUTCOME |\n"
      "  reward WHO | spawn SLOT ARG WHO | var N OLD -> NEW (25, 64, 66-73, 85, 1008-1015) |\n"
      "  rand N -> R (with --log-rand); WHO is '#ID pos X,Y,Z vel X,Y,Z' at the end of the frame, 'gone'\n"
      "  when it was deleted in the frame, or 'none' when nothing was made. Then one line per live actor\n"
      "  of lists 2-5: player or #ID (#1 the spawned or made actor, then in list order at first sight),\n"
      "  exec, list, pos, vel (16.16 hex), mode, state, modeTimer, animBits, facing, hp, attack, defence,\n"
      "  chr, flags, vuln, kind and the --words (comma list of word numbers) in hex.\n"
      "Maps (--map, 20 x 15 cells of 32 px):\n");
  // Map names come from the same table the field helpers use, so a new map there is listed without
  // a change here.
  for (const auto& m : enmfield::MAPS) std::printf("  %-9s %s\n", m.name, m.about);
  std::printf("enemy angle: ENMangleTo from the first point toward the second (pixels), in hex.\n");
}

}  // namespace

int dtEnemy(const DtArgs& args) {
  if (dtWantsHelp(args)) return help(), 0;
  if (!args.empty() && args[0] == "angle") return angle(args);
  if (args.empty() || args[0] != "run") return dtFail(kUsage);
  Options o;
  // parse() gives -1 to go on; 0 or more is an exit code whose message has already been printed.
  if (int rc = parse(args, o); rc >= 0) return rc;
  return run(o);
}
