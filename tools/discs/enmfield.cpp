#include "tools/discs/enmfield.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/act.h"
#include "engine/bld.h"
#include "engine/gsq.h"
#include "engine/snd.h"
#include "engine/spc.h"
#include "fernel2/enemies/enmblinker.h"
#include "fernel2/enemies/enmblob.h"
#include "fernel2/enemies/enmbrawler.h"
#include "fernel2/enemies/enmcaster.h"
#include "fernel2/enemies/enmcharger.h"
#include "fernel2/enemies/enmcrawler.h"
#include "fernel2/enemies/enmdeku.h"
#include "fernel2/enemies/enmdekuarmed.h"
#include "fernel2/enemies/enmdekuhover.h"
#include "fernel2/enemies/enmdropper.h"
#include "fernel2/enemies/enmexpl.h"
#include "fernel2/enemies/enmhopper.h"
#include "fernel2/enemies/enmleaper.h"
#include "fernel2/enemies/enmserpent.h"
#include "fernel2/enemies/enmslasher.h"
#include "fernel2/enemies/enmspawn.h"
#include "fernel2/enemies/enmspinner.h"
#include "fernel2/enemies/enmthumper.h"
#include "fernel2/enemies/enmwheel.h"
#include "fernel2/enemies/enmwisp.h"
#include "fernel2/field/atk.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/map.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/dgl.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/imgwriter.h"
#include "tools/writers/sqasm.h"
#include "tools/writers/wlkwriter.h"

namespace enmfield {

// ---- maps ------------------------------------------------------------------------------

const MapFixture MAPS[5] = {
    {"flat", "open floor at height 0"},
    {"room", "a room walled by a ring of 128-px walls"},
    {"corridor", "walls everywhere but row 7 (y 224-255 px), a corridor one cell wide"},
    {"raised", "open floor with columns 12-19 (x 384 px on) raised to 64 px"},
    {"pit", "open floor with a pit 64 px deep in columns 12-15 (x 384-511 px)"},
};

// Starts from open floor and changes cells by the MAPS index n, so 0 and any index without a rule
// stay flat. Cells are 32 px wide: columns 12 to 15 cover x 384 to 511, and row 7 covers y 224 to
// 255. The numbers tested here must follow the order of MAPS.
MapLayer mapLayer(int n) {
  MapLayer l;
  l.width = MAP_W, l.height = MAP_H;
  l.cells.assign(size_t(MAP_W) * MAP_H, MAPWcell(0));
  for (int y = 0; y < MAP_H; y++)
    for (int x = 0; x < MAP_W; x++) {
      uint16_t& c = l.cells[size_t(y) * MAP_W + size_t(x)];
      bool edge = x == 0 || y == 0 || x == MAP_W - 1 || y == MAP_H - 1;
      if ((n == 1 && edge) || (n == 2 && y != 7)) c = MAPWcell(2, 0, true);
      if (n == 3 && x >= 12) c = MAPWcell(1);
      if (n == 4 && x >= 12 && x < 16) c = MAPWcell(-1);
    }
  return l;
}

// Gives -1 for an unknown name. mapLayer would turn that into the flat map without complaint, so a
// caller has to test for it first.
int mapIndex(const std::string& name) {
  for (int i = 0; i < 5; i++)
    if (name == MAPS[i].name) return i;
  return -1;
}

namespace {
using Bytes = std::vector<uint8_t>;

// Names may hold a subfolder such as "cnx/"; it is created first because opening an output stream
// does not create directories.
void put(const std::string& dir, const std::string& name, const Bytes& b) {
  std::filesystem::path p = std::filesystem::path(dir) / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A plain sheet of one colour: every pixel is index 12, inside the 16 grey palette entries
// supplied. It is packed because the names it is written under are .cnx files.
void putSheet(const std::string& dir, const std::string& name) {
  IndexedImage img;
  img.width = img.height = 64;
  img.pixels.assign(64 * 64, 12);
  img.paletteRgb.assign(3 * 16, 0x40);
  Bytes gmp = GMPwrite(img, 8);
  put(dir, "cnx/" + name, CNXencode(gmp.data(), gmp.size()));
}
}  // namespace

// Writes every file the map record names before MAPload is called. The record's names are
// relative, so hostDir has to be the folder they resolve to.
void loadMap(const std::string& hostDir, const MapLayer& height) {
  // Copying the height layer gives the base layer the same width and height; only its cells are
  // then replaced, all by 1.
  MapLayer base = height;
  for (auto& c : base.cells) c = 1;
  put(hostDir, "map/e0.map", MAPWbuild(base));
  put(hostDir, "map/e1.map", MAPWbuild(height));
  putSheet(hostDir, "high.cnx");
  putSheet(hostDir, "ets.cnx");
  CelRecord cels[2] = {{0, 0, 32, 16, 0, 0}, {}};
  put(hostDir, "dat/ets.cel", Bytes(reinterpret_cast<uint8_t*>(cels), reinterpret_cast<uint8_t*>(cels + 2)));
  MapRecord r{"map\\e0.map", "map\\e1.map", nullptr, nullptr, nullptr, "ets"};
  MAPload(&r, 0);
}

// hostDir and winDir are two spellings of one folder: the bank is written through the first and
// opened through the second. winDir must end with its separator, since the file name is appended
// directly. False can mean that the sound did not start, or that it started and the bank did not
// load.
bool startSound(const std::string& hostDir, const std::string& winDir) {
  BLDselect(BLD_FERNEL2, BLD_SOUND);
  if (SNDinit(0, SND_PART_WAVE) != 1) return false;
  WlkEntry e;
  e.data.assign(64, 0x80);
  // All 256 entries are the same short wave, so every sound number from 0 to 255 has an entry in
  // the bank.
  put(hostDir, "enmse.wlk", WLKbuild(WlkLayout::V0200, std::vector<WlkEntry>(256, e)));
  return SNDloadBank(0, (winDir + "enmse.wlk").c_str()) == 1;
}

void stopSound() { SNDterm(); }

// Fills the surfaces with a different colour per cell, so a drawn cel shows as a block. A surface
// that cannot be created or gridded is skipped and the others are still made.
void standInSheets(int slot) {
  DGLsetPalette(0, 256, DGLdefaultPalette());
  for (int n : {20 + slot, 33, 36, 37, 39, 56}) {
    if (!UTLcreateSurface(n, 512, 512, 0, 1) || !UTLsetGrid(n, 32, 32)) continue;
    for (int c = 0; c < 256; c++) {
      // 512 / 32 gives 16 cells a row. Cell 17 is column 1, row 1, and its 24-px square starts at
      // (36, 36), leaving a 4-px border inside the cell.
      DglRect r{c % 16 * 32 + 4, c / 16 * 32 + 4, 24, 24};
      // Colours stay within 16 to 239, and the surface number shifts the sequence so sheets
      // differ: surface 33, cell 0 gives 33 * 37 = 1221, 1221 % 224 = 101, colour 117.
      UTLfill(n, &r, uint32_t(16 + (n * 37 + c) % 224));
    }
  }
}

namespace {
void idle(ActRecord*) {}
}  // namespace

// Position comes in whole pixels and is scaled by PX here, while the sizes are stored unscaled.
// Returns null when no task could be created.
ActRecord* block(int32_t x, int32_t y, int32_t z, int32_t hw, int32_t hd, int32_t h) {
  ActRecord* o = ACTcreate(idle, 3);
  if (!o) return nullptr;
  o->pos[0] = x * PX, o->pos[1] = y * PX, o->pos[2] = z * PX;
  o->size[0] = hw, o->size[1] = hd, o->size[2] = h;
  o->kind = 0x10000000;  // solid
  o->attr = ATTR_WORLD;
  return o;
}

// ---- enemy data ------------------------------------------------------------------------

std::vector<uint8_t> enemySq(const std::function<Stats(int family, int variant)>& stats) {
  // Label names are built in one place because each is used twice, once in a table of references
  // and once where its data starts; the two must match exactly.
  auto fam = [](int f) { return "family" + std::to_string(f); };
  auto rec = [](int f, int v) { return "stats" + std::to_string(f) + "." + std::to_string(v); };
  SqAsm a;
  // Both labels mark the same spot, so entries 0 and 1 lead to the same family table. From there
  // the path is family, then variant, then record.
  a.label("0").label("1");
  for (int f = 0; f < FAMILIES; f++) a.w16L(fam(f));
  a.align();
  for (int f = 0; f < FAMILIES; f++) {
    a.label(fam(f));
    for (int v = 0; v < 4; v++) a.w16L(rec(f, v));
    a.align();
  }
  for (int f = 0; f < FAMILIES; f++)
    for (int v = 0; v < 4; v++) {
      Stats s = stats(f, v);
      // Each record is 32 bytes: hp at offset 10, attack and defence at 12 and 13, gold at 16, exp
      // at 18, family and variant at 20 and 21. The zeros hold the places between and after them,
      // so adding or dropping a field moves everything behind it.
      a.label(rec(f, v)).w32(s.kindBits).w32(s.word4).b8(s.dropRate).b8(0).w16(s.hp).b8(s.attack).b8(s.defence);
      a.w16(0).w16(s.gold).w16(s.exp).b8(uint8_t(f)).b8(uint8_t(v)).w16(0).w32(0).w32(0);
    }
  return a.bytes();
}

bool loadEnemySq(const std::vector<uint8_t>& file) {
  return GSQsetSlotData(ENM_DATA_SLOT, "enemy.sq", file.data(), uint32_t(file.size())) == 1;
}

// ---- the player stand-in ---------------------------------------------------------------

uint32_t standInOutcome;
// standIn empties this list and sets standInOutcome back to 0, so a test picks its outcome after
// creating the player.
std::vector<Blow> standInBlows;

// Takes fixed-point coordinates as they are, unlike block, which takes pixels.
ActRecord* standIn(const Fixed16* pos) {
  ActRecord* p = ACTcreate(standInExec, 2);
  if (!p) return nullptr;
  p->kind = PLAYER_KIND;
  p->attr = ATTR_WORLD;
  for (int i = 0; i < 3; i++) p->pos[i] = pos[i];
  p->size[0] = p->size[1] = 15, p->size[2] = 64;
  p->vulnMask = 0x0FFFFFFF;
  p->onDamage = SPCfuncId<ActDamageFn>(standInHit);
  standInOutcome = 0;
  standInBlows.clear();
  return p;
}

// Zero in the GRABBED word means free and is left alone; any other value climbs by one a frame up
// to 48.
void standInExec(ActRecord* a) {
  if (ACTwordRef(a, GRABBED) != 0) ACTwordRef(a, GRABBED) = std::min(ACTwordRef(a, GRABBED) + 1, 48);
}

// Takes 8 off the grab count and stops at 0, which standInExec then leaves at 0. With one press a
// frame the net loss is 7, so a full count of 48 goes 40, 33, 26, 19, 12, 5, 0: seven presses.
void standInPress(ActRecord* player) { ACTwordRef(player, GRABBED) = std::max(ACTwordRef(player, GRABBED) - 8, 0); }

void standInHit(ActRecord* a) {
  // hitInfo is read before the last line overwrites it: it brings in the blow's extra value and
  // carries standInOutcome back out.
  Blow b{a->power, uint32_t(a->result), a->hitInfo};
  standInBlows.push_back(b);
  Event e;
  e.kind = "blow";
  e.args = {b.power, int32_t(b.bits), int32_t(b.extra)};
  recordEvent(e);
  a->hitInfo = standInOutcome;
}

// ---- the recorder ----------------------------------------------------------------------

const int WATCHED[] = {25, 64, 66, 67, 68, 69, 70, 71, 72, 73, 85, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015};
const int WATCHED_COUNT = int(sizeof WATCHED / sizeof WATCHED[0]);
std::vector<std::pair<uint32_t, uint32_t>> randLog;
// Values to hand out in place of the next draws, front first, one per draw. recordStart empties
// the queue, so fill it afterwards.
std::deque<uint32_t> randForced;

namespace {

std::vector<Event> gEvents;
// The value last reported for each watched variable, index for index with WATCHED.
int32_t gSeen[sizeof WATCHED / sizeof WATCHED[0]];

// Variable changes are noticed at the next event and at the end of a frame, so they
// stand in order with what the enemies did.
void noteVars() {
  // Only the net change since the last look is seen: 1 to 2 to 5 gives one event from 1 to 5, and
  // a value changed and put back gives none.
  for (int i = 0; i < WATCHED_COUNT; i++) {
    int32_t v = gsqGame.vars[WATCHED[i]];
    if (v == gSeen[i]) continue;
    Event e;
    e.kind = "var";
    e.args = {WATCHED[i], gSeen[i], v};
    // Pushed directly, not through recordEvent: that calls noteVars again, and with gSeen not yet
    // updated it would find the same change without end.
    gEvents.push_back(e);
    gSeen[i] = v;
  }
}

// Calls that get a kind of their own; every other traced call is recorded as "make".
const struct {
  const char* op;
  const char* kind;
} KINDS[] = {{"SFXplaySE", "se"},     {"SCRfade", "fade"},          {"SCRshake", "shake"},
             {"ENMspawn", "spawn"},   {"EFFdamageDigits", "digits"}, {"PLYkillReward", "reward"}};

void onTrace(const UtlTraceCall& c) {
  Event e;
  e.kind = "make";
  for (const auto& k : KINDS)
    if (std::strcmp(k.op, c.op) == 0) e.kind = k.kind;
  e.op = c.op;
  e.args.assign(c.args, c.args + c.argc);
  e.made = c.made;
  // The serial tells this object from a later one at the same address; settle compares it.
  e.serial = c.made ? ACTserial(c.made) : 0;
  recordEvent(e);
}

uint32_t onRand(uint32_t n, uint32_t r) {
  // A forced value replaces the drawn one as it stands, without being fitted to n. The log, the
  // event and the return value all carry the replacement.
  if (!randForced.empty()) r = randForced.front(), randForced.pop_front();
  randLog.emplace_back(n, r);
  Event e;
  e.kind = "rand";
  e.args = {int32_t(n), int32_t(r)};
  recordEvent(e);
  return r;
}

}  // namespace

void recordEvent(Event e) {
  // Variable changes made before this event must enter the list ahead of it.
  noteVars();
  gEvents.push_back(std::move(e));
}

// Accepts the current values as already seen, so that a test's own set-up writes are not reported
// as changes.
void resyncVars() {
  for (int i = 0; i < WATCHED_COUNT; i++) gSeen[i] = gsqGame.vars[WATCHED[i]];
}

// Clears what an earlier recording left and seeds the generator, then installs the hooks last, so
// nothing from the set-up is recorded.
void recordStart(uint32_t seed) {
  gEvents.clear();
  randLog.clear();
  randForced.clear();
  resyncVars();
  UTLsrand(seed);
  utlTraceHook = onTrace;
  utlRandHook = onRand;
}

// Only the hooks are removed; events already gathered stay for takeEvents.
void recordStop() {
  utlTraceHook = nullptr;
  utlRandHook = nullptr;
}

std::vector<Event> takeEvents() {
  // Picks up changes made after the last event, which no later event would have flushed yet. The
  // swap then leaves the shared list empty, so the next call returns only newer events.
  noteVars();
  std::vector<Event> out;
  out.swap(gEvents);
  return out;
}

// Reads position and velocity as they are at this call, not at creation, so call it once the
// makers have finished setting their objects up.
void settle(std::vector<Event>& events) {
  for (Event& e : events) {
    // The serial check keeps a reused task from passing for the one the event made. Events that
    // fail it keep the pos and vel they had.
    e.live = e.made && ACTisLive(e.made) && ACTserial(e.made) == e.serial;
    if (!e.live) continue;
    std::memcpy(e.pos, e.made->pos, sizeof e.pos);
    std::memcpy(e.vel, e.made->vel, sizeof e.vel);
  }
}

// ---- the frame -------------------------------------------------------------------------

void frame() {
  SFXtickSE();
  ACTexecLists(0, 8);
  bgAnimCounter++;
}

// Turns a callback id into a readable name for comparing or printing. The effect members are
// searched first, then the fixed table.
std::string execName(uint32_t id) {
  // Looked up afresh: a reset of the script space renumbers the callbacks.
  for (const EffMember& m : effMembers)
    if (SPCfuncId(m.exec) == id) return std::string("EFF") + m.name + "Exec";
  const struct {
    ActExecFn fn;
    const char* name;
  } known[] = {{EFFexpire, "EFFexpire"},       {EFFshadowExec, "EFFshadowExec"},
               {EFFdigitsExec, "EFFdigitsExec"}, {EFFdigitExec, "EFFdigitExec"},
               {SCRfadeExec, "SCRfadeExec"},     {SCRshakeExec, "SCRshakeExec"},
               {ATKbombExec, "ATKbombExec"},     {ITMdropExec, "ITMdropExec"},
               {ENMexplosionExec, "ENMexplosionExec"}, {standInExec, "player"},
               {idle, "block"},                  {ENMhopperExec, "ENMhopperExec"},
               {ENMhopperEaterExec, "ENMhopperEaterExec"}, {ENMhopperBombExec, "ENMhopperBombExec"},
               {ENMhopperSpitExec, "ENMhopperSpitExec"}, {ENMhopperTrailExec, "ENMhopperTrailExec"},
               {ENMblobLargeExec, "ENMblobLargeExec"}, {ENMblobMediumExec, "ENMblobMediumExec"},
               {ENMblobSmallExec, "ENMblobSmallExec"}, {ENMserpentExec, "ENMserpentExec"},
               {ENMserpentSegmentExec, "ENMserpentSegmentExec"}, {ENMserpentTailExec, "ENMserpentTailExec"},
               {ENMserpentPortalExec, "ENMserpentPortalExec"}, {ENMserpentShardExec, "ENMserpentShardExec"},
               {ENMserpentGlowExec, "ENMserpentGlowExec"}, {ENMchargerExec, "ENMchargerExec"},
               {ENMcasterGroundShotExec, "ENMcasterGroundShotExec"}, {ENMcasterExec, "ENMcasterExec"},
               {ENMcasterCompanionExec, "ENMcasterCompanionExec"}, {ENMcasterOrbExec, "ENMcasterOrbExec"},
               {ENMcasterBoltExec, "ENMcasterBoltExec"}, {ENMcasterFlameExec, "ENMcasterFlameExec"},
               {ENMcasterPuffExec, "ENMcasterPuffExec"}, {ENMcasterFlashExec, "ENMcasterFlashExec"},
               {ENMcasterEchoExec, "ENMcasterEchoExec"},
               {ENMwispExec, "ENMwispExec"}, {ENMwisp2Exec, "ENMwisp2Exec"}, {ENMwispShotExec, "ENMwispShotExec"},
               {ENMwisp2ShotExec, "ENMwisp2ShotExec"}, {ENMblinkerExec, "ENMblinkerExec"},
               {ENMcrawlerExec, "ENMcrawlerExec"}, {ENMblockWheelExec, "ENMblockWheelExec"},
               {ENMwheelBlockExec, "ENMwheelBlockExec"},
               {ENMdropperExec, "ENMdropperExec"}, {ENMthumperExec, "ENMthumperExec"},
               {ENMslasherExec, "ENMslasherExec"}, {ENMdasherExec, "ENMdasherExec"},
               {ENMslasherBladeExec, "ENMslasherBladeExec"}, {ENMdasherGhostExec, "ENMdasherGhostExec"},
               {ENMbrawlerExec, "ENMbrawlerExec"}, {ENMbrawler2Exec, "ENMbrawler2Exec"},
               {ENMspinnerExec, "ENMspinnerExec"}, {ENMspinnerSprayExec, "ENMspinnerSprayExec"},
               {ENMspinnerBlastExec, "ENMspinnerBlastExec"}, {ENMleaperExec, "ENMleaperExec"},
               {ENMbigLeaperExec, "ENMbigLeaperExec"}, {ENMleaperCoreExec, "ENMleaperCoreExec"},
               {ENMdekuExec, "ENMdekuExec"}, {ENMdekuCoreExec, "ENMdekuCoreExec"},
               {ENMdekuBombExec, "ENMdekuBombExec"}, {ENMdekuHoverExec, "ENMdekuHoverExec"},
               {ENMdekuHoverCoreExec, "ENMdekuHoverCoreExec"}, {ENMdekuSeedExec, "ENMdekuSeedExec"},
               {ENMdekuSeedShotExec, "ENMdekuSeedShotExec"}, {ENMdekuArmedExec, "ENMdekuArmedExec"},
               {ENMdekuArmExec, "ENMdekuArmExec"}, {ENMdekuArmedCoreExec, "ENMdekuArmedCoreExec"},
               {ENMdekuWaveExec, "ENMdekuWaveExec"}, {ENMdekuBallExec, "ENMdekuBallExec"},
               {ENMdekuArmShotExec, "ENMdekuArmShotExec"}};
  for (const auto& k : known)
    if (SPCfuncId(k.fn) == id) return k.name;
  // An id found in neither table still gives distinct text: 17 becomes "exec:17". A new enemy
  // callback needs a row above to appear by name.
  return "exec:" + std::to_string(id);
}

}  // namespace enmfield
