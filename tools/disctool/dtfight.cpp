/*
 * Sets up a small game state without a disc, lets the game's own code settle one blow or one kill,
 * and prints what came of it. Both commands take the same path: parse fills an Options, start
 * builds the runtime, the item data and a player from it, and the command then writes its inputs
 * straight into an actor record and calls PLYonHit or PLYkillReward. The results are read back
 * from the shared state in gsqGame.vars, the item records, the actors and the sound guards. Since
 * that state is global, start must run before anything else touches it.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/act.h"
#include "engine/bld.h"
#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/ply.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "tools/disctool/disctool.h"
#include "tools/discs/fielddisc.h"
#include "tools/writers/itemwriter.h"

// disctool field hit / reward: one blow on the player, one defeated enemy.
namespace {

// One pixel in 16.16 fixed point; the prints divide by 65536.0 to get back to pixels.
constexpr Fixed16 PX = 0x10000;

// Takes the whole string or fails, in decimal, hex or octal by prefix. An empty string needs its
// own test, because strtoll would stop at once on the terminator and look successful with 0.
bool number(const std::string& s, int64_t* out) {
  char* end = nullptr;
  *out = std::strtoll(s.c_str(), &end, 0);
  return !s.empty() && *end == 0;
}

// Shared by both commands; parse lets each set just its own fields, and the rest keep these
// defaults.
struct Options {
  int64_t power = 0, bits = 0, extra = 0, facing = 0, seed = 1, exp = 0, gold = 0, rate = 0;
  bool guard = false;
  std::vector<std::pair<int64_t, int64_t>> vars, records;
  std::string items;
};

// Splits at the first '=': "18=3" gives 18 and 3, while "18=" fails because number refuses an
// empty half.
bool pairOf(const std::string& v, std::pair<int64_t, int64_t>* out) {
  size_t eq = v.find('=');
  return eq != std::string::npos && number(v.substr(0, eq), &out->first) && number(v.substr(eq + 1), &out->second);
}

// Returns -1 when all went well, else the exit code to hand back, which is why callers test for rc
// >= 0. Index 0 holds the subcommand's name and is skipped.
int parse(const DtArgs& args, Options& o, bool hit, const char* usage) {
  for (size_t i = 1; i < args.size(); i++) {
    const std::string& a = args[i];
    // Tested before a value is fetched, since this option has none.
    if (hit && a == "--guard") {
      o.guard = true;
      continue;
    }
    if (i + 1 >= args.size()) return dtFail(a + " needs a value\n" + usage);
    const std::string& v = args[++i];
    int64_t* dst = nullptr;
    // The hit flag keeps the two sets of options apart: --power given to reward matches nothing
    // here and ends as an unknown argument.
    if (hit && a == "--power") dst = &o.power;
    else if (hit && a == "--bits") dst = &o.bits;
    else if (hit && a == "--extra") dst = &o.extra;
    else if (hit && a == "--facing") dst = &o.facing;
    else if (!hit && a == "--exp") dst = &o.exp;
    else if (!hit && a == "--gold") dst = &o.gold;
    else if (!hit && a == "--rate") dst = &o.rate;
    else if (a == "--seed") dst = &o.seed;
    if (dst) {
      if (!number(v, dst)) return dtFail(a + " takes a number");
      continue;
    }
    std::pair<int64_t, int64_t> pr;
    if (a == "--var" || (hit && a == "--record")) {
      // The number later indexes the variables or the item records without another check, so its
      // range is enforced here.
      if (!pairOf(v, &pr) || pr.first < 0 || pr.first >= (a == "--var" ? 4096 : ITM_RECORDS))
        return dtFail(a + " takes N=V");
      (a == "--var" ? o.vars : o.records).push_back(pr);
      continue;
    }
    if (hit && a == "--items") {
      std::vector<uint8_t> src;
      if (!dtReadFile(v, src)) return dtFail("cannot read " + v);
      o.items.assign(src.begin(), src.end());
      continue;
    }
    return dtFail("unknown argument " + a + "\n" + usage);
  }
  return -1;
}

// The 2D runtime with the item data and a player; false with a message.
bool start(const Options& o, ActRecord** player) {
  BLDselect(BLD_FERNEL2);
  ACTinit();
  ENMinstall();
  GSQclearVars();
  ItemSqSpec spec;
  std::string err;
  // dtFail prints and yields an exit code; the comma drops that code so that the function can
  // return false.
  if (!ITMWparse(o.items.empty() ? FIELD_DEFAULT_ITEMS : o.items, spec, &err)) return dtFail(err), false;
  std::vector<uint8_t> sq = ITMWbuild(spec);
  if (GSQsetSlotData(ITM_DATA_SLOT, "item.sq", sq.data(), uint32_t(sq.size())) != 1)
    return dtFail("the item data cannot be set"), false;
  ITMnewGame();
  // -1 means an empty slot, so whatever the player wears comes from --var.
  for (int i = 0; i < 4; i++) gsqGame.vars[GV_EQUIP_SLOTS + i] = -1;
  gmSeOn = 1;
  // Cleared so that sounds() lists just what plays from here on.
  std::memset(sfxSeGuards, 0, sizeof sfxSeGuards);
  UTLsrand(uint32_t(o.seed));
  *player = PLYcreate(PLY_KIND);
  if (!*player) return dtFail("no player"), false;
  (*player)->pos[0] = 320 * PX, (*player)->pos[1] = 320 * PX, (*player)->pos[2] = 0;
  // Comes after the new game and the player's creation so that values given by the user win over
  // theirs.
  for (auto [n, v] : o.vars) gsqGame.vars[n] = int32_t(v);
  return true;
}

// Reads the ids back from the guards: a guard with frames left counts as a sound played. Ids come
// out ascending and joined by commas, or as "-" when there are none.
std::string sounds() {
  std::string s;
  for (uint32_t id = 0; id < SFX_GUARDED_IDS; id++)
    if (sfxSeGuards[id].frames) s += (s.empty() ? "" : ",") + std::to_string(id);
  return s.empty() ? "-" : s;
}

}  // namespace

int dtFieldHit(const DtArgs& args) {
  static const char* kUsage =
      "usage: disctool field hit --power P --bits B [--extra E] [--facing F] [--guard] [--var N=V]... "
      "[--record J=CODE]... [--items ITEMSQ] [--seed S]";
  Options o;
  if (int rc = parse(args, o, true, kUsage); rc >= 0) return rc;
  ActRecord* p = nullptr;
  if (!start(o, &p)) return 1;
  for (auto [j, code] : o.records) ITMdecode(uint32_t(code), ITMrecord(int(j)));
  for (auto [n, v] : o.vars) gsqGame.vars[n] = int32_t(v);  // after the records: durabilities by hand stay
  // The PLY_ constants are byte offsets into the record, hence the division by 4 when it is viewed
  // as 32-bit words.
  int32_t* w = reinterpret_cast<int32_t*>(p);
  // Keeps the facing within 0 to 3: 5 becomes 1 and -1 becomes 3.
  w[PLY_FACING / 4] = int32_t(o.facing & 3);
  if (o.guard) w[PLY_STATE / 4] |= int32_t(PLY_GUARD);
  // The blow is described in the player's own record, and PLYonHit works from there. hitInfo is
  // printed again afterwards because the call may change it.
  p->power = int32_t(o.power), p->result = int32_t(o.bits), p->hitInfo = uint32_t(o.extra);
  PLYonHit(p);
  for (int n : {GV_HP, GV_EQUIP_SLOTS, GV_EQUIP_SLOTS + 1, GV_EQUIP_SLOTS + 2})
    std::printf("var[%d] = %d\n", n, gsqGame.vars[n]);
  for (int s = 0; s < 3; s++) {
    // An empty slot gives no record and prints no line.
    ItemRecord* r = ITMrecord(gsqGame.vars[GV_EQUIP_SLOTS + s]);
    if (r) std::printf("slot %d record %d code 0x%X durability %u/%u\n", 16 + s, gsqGame.vars[GV_EQUIP_SLOTS + s],
                       r->code, r->dur, r->maxDur);
  }
  std::printf("extra %u stun %d invulnerable %d knock %.4f,%.4f vz %.4f sounds %s\n", p->hitInfo, w[PLY_STUN / 4],
              w[PLY_INVULN / 4], w[PLY_KNOCK / 4] / 65536.0, w[PLY_KNOCK / 4 + 1] / 65536.0, p->vel[2] / 65536.0,
              sounds().c_str());
  return 0;
}

int dtFieldReward(const DtArgs& args) {
  static const char* kUsage = "usage: disctool field reward --exp E --gold G --rate R [--var N=V]... [--seed S]";
  Options o;
  if (int rc = parse(args, o, false, kUsage); rc >= 0) return rc;
  ActRecord* p = nullptr;
  if (!start(o, &p)) return 1;
  ActRecord* enemy = ACTcreate(ITMdropExec, 3);  // an exec that is never run here
  enemy->pos[0] = 100 * PX, enemy->pos[1] = 200 * PX, enemy->pos[2] = 0;
  auto* b = reinterpret_cast<uint8_t*>(enemy);
  // The statistics sit at fixed byte offsets in the record: the rate in one byte, gold and
  // experience in two each. Larger inputs keep their low bits, so a rate of 256 counts as 0.
  b[636] = uint8_t(o.rate);
  uint16_t gold = uint16_t(o.gold), exp = uint16_t(o.exp);
  std::memcpy(b + 644, &gold, 2);
  std::memcpy(b + 646, &exp, 2);
  // Taken after start has applied --var, so those settings do not show up as changes by
  // themselves.
  std::vector<int32_t> before(gsqGame.vars, gsqGame.vars + 4096);
  PLYkillReward(enemy);
  for (int n = 0; n < 4096; n++)
    if (gsqGame.vars[n] != before[size_t(n)]) std::printf("var[%d] = %d\n", n, gsqGame.vars[n]);
  int walk = ACTwalkBegin(4);
  while (auto* a = static_cast<ActRecord*>(ACTwalkNext(walk))) {
    // The record holds a function id and not a pointer, so the function is turned into its id for
    // the comparison.
    if (a->exec != SPCfuncId(ITMdropExec)) continue;
    // A drop carries its item record inside its stats area.
    auto* r = reinterpret_cast<ItemRecord*>(a->stats);
    std::printf("drop code 0x%X amount %u pos %.4f,%.4f,%.4f\n", r->code, r->value, a->pos[0] / 65536.0,
                a->pos[1] / 65536.0, a->pos[2] / 65536.0);
  }
  ACTwalkEnd(walk);
  std::printf("sounds %s\n", sounds().c_str());
  return 0;
}
