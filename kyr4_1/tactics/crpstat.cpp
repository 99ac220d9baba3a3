/*
 * Shows hit-point, experience and morale bars for a squad or a battle and lets a script wait on
 * them. The script command at the end dispatches on its byte 2 to build, update, remove or wait.
 * Building and updating each read the style again and reach the bars by fixed record numbers, so
 * both must use the same numbering: 16, 20, 24 and 28 plus the position for a squad, 16, 26 and 36
 * plus the slot, then 46, for a battle. An update mostly sets modes and targets; the bars then
 * move as their tasks run frame by frame.
 */
#include "kyr4_1/tactics/crpstat.h"

#include <cstring>

#include "engine/gsq.h"
#include "engine/spc.h"
#include "kyr4_1/display/dgllist.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpins.h"
#include "kyr4_1/tactics/crpdisp.h"
#include "kyr4_1/tactics/wndgauge.h"

namespace kyr::tac {

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kYellow = 0xFFFF00, kWhite = 0xFFFFFF;
// Clearing WND_GAUGE_FROZEN from this leaves 0x20000009, the constant-speed mode in which a
// waiting bar moves once updateBars releases it.
constexpr uint32_t kFrozenConstant = 0xA0000009u;
constexpr uint32_t kSquadBarFlags = 0x40010003u, kBattleBarFlags = 0x10003u;

const int16_t kSquadOrigins[4][2] = {{340, 68}, {352, 16}, {468, 68}, {480, 16}};
// Slots 0-3 are the party and 4-9 the enemies; buildBattle splits them at the same index.
const int16_t kBattleOrigins[BTL_SLOTS][2] = {{352, 48},  {368, 16},  {472, 48}, {488, 16}, {224, 368},
                                              {208, 400}, {192, 432}, {96, 368}, {80, 400}, {64, 432}};

ActTask* root() {
  ActTask* r = ACTcreate(CRPstatusRootTask, CRP_STATUS_LIST);
  if (r) CRPsetPriority(r, int16_t(CRP_ROOT_DEPTH));
  return r;
}

// A bar on record n owned by owner with its corner points (left-top, left-bottom,
// right-top, right-bottom) and base colour; null (and the record untouched) when no
// task can be had.
WndGauge* bar(int n, ActTask* owner, const int32_t pts[4][2], uint32_t colour, int16_t depth, uint32_t renderFlags) {
  ActTask* t = WNDcreateGaugeOn(n, owner, CRP_STATUS_LIST);
  if (!t) return nullptr;
  rdr::RDRtaskRecord(t)->flags = renderFlags;
  // The depth is kept as two raw bytes inside the task, so it is copied in rather than written
  // through a cast pointer.
  std::memcpy(reinterpret_cast<uint8_t*>(t) + WND_GAUGE_PRIORITY, &depth, 2);
  WndGauge& g = wndGauges[n];
  for (int i = 0; i < 4; i++) {
    g.points[i][0] = int16_t(pts[i][0]), g.points[i][1] = int16_t(pts[i][1]);
    g.offsets[i][0] = g.offsets[i][1] = 0;
  }
  CRPbarColours(colour, g.empty, g.full);
  // Records are reused by number, so a callback from an earlier bar has to go. A caller that wants
  // one must set it after this call, as buildSquad does.
  g.callback = 0;
  return &g;
}

// Takes null so that the result of bar() can be passed straight in. Current value and target are
// made equal, so a new bar starts at rest.
void setValues(WndGauge* g, int32_t max, int32_t value) {
  if (!g) return;
  for (WndGaugeChannel& ch : g->ch) ch.max = max, ch.cur = ch.target = value;
}
void setModes(WndGauge& g, uint32_t mode) { g.ch[0].mode = g.ch[1].mode = mode; }
void setTargets(WndGauge& g, int32_t v) { g.ch[0].target = g.ch[1].target = v; }

int32_t morale() {
  CorpsBlock* c = CRPcorps();
  int v = CRPmorale(c ? int(c->morale) : 0);
  // The range 0 to 200 matches the maximum buildBattle gives the morale bar.
  return v < 0 ? 0 : v > 200 ? 200 : v;
}

// The morale bar's colours as the battle's morale tick sets them.
void moraleColours(WndGauge& g) {
  CorpsBlock* c = CRPcorps();
  uint32_t col = BTLmoraleColor(c ? c->morale : 0);
  uint32_t dark = WNDblendColor(col, 0.75f, 0, 0), light = WNDblendColor(col, 1, kWhite, 0.25f);
  const uint32_t corners[4] = {dark, light, col, dark};
  std::memcpy(g.empty, corners, sizeof corners);
  std::memcpy(g.full, corners, sizeof corners);
}

// The three hit-point bars' points from a block origin and its offsets.
void hpPoints(int32_t x, int32_t y, const int16_t d[4][2], int32_t out[4][2]) {
  for (int i = 0; i < 4; i++) out[i][0] = x + d[i][0], out[i][1] = y + d[i][1];
}

void buildSquad() {
  ActTask* r = root();
  // Stored before the squad is looked up, so the variables describe this display even when there
  // is no squad and the function leaves early.
  gsqVars[CRP_ROOT_VAR] = int32_t(ACTaddr(r));
  gsqVars[CRP_ENEMY_ROOT_VAR] = 0;
  Squad* q = CRPcurrentSquad();
  if (!q) return;
  static const int16_t kHp[4][2] = {{66, 23}, {60, 29}, {123, 23}, {117, 29}};
  static const int16_t kExp[4][2] = {{73, 40}, {71, 42}, {124, 40}, {122, 42}};
  for (int j = 0; j < 4; j++) {
    int m = q->members[j];
    Member* mem = m ? CRPmember(m) : nullptr;
    // A member id of 0 marks an empty position. Such a position gets no sprites, and its bar
    // records stay without tasks.
    if (!mem) continue;
    int32_t x = kSquadOrigins[j][0], y = kSquadOrigins[j][1];
    CRPcreateSprite(CRPfollowerTask, r, 17 + m, x, y, -8);
    // The leader field is a position from 0 to 3, not a member id.
    if (j == q->leader) CRPcreateSprite(nullptr, r, 86, x + 49, y + 2, -8);
    CRPcreateSprite(nullptr, r, 99 + m, x + 64, y + 1, -8);
    CRPcreateSprite(nullptr, r, 96, x + 48, y + 18, -4);
    CRPcreateSprite(nullptr, r, 97, x + 52, y + 34, -4);
    int32_t pts[4][2];
    hpPoints(x, y, kHp, pts);
    static const uint32_t kColours[3] = {kRed, kGreen, kYellow};
    static const uint32_t kModes[3] = {3, 3, WND_GAUGE_CONSTANT | 9};
    for (int b = 0; b < 3; b++) {
      // Position 1 uses records 17, 21 and 25. The three bars lie on the same points, and depths
      // -8, -7 and -6 keep red, green and yellow apart.
      WndGauge* g = bar(16 + 4 * b + j, r, pts, kColours[b], int16_t(-8 + b), kSquadBarFlags);
      setValues(g, int32_t(mem->maxHp), int32_t(mem->hp));
      if (g) setModes(*g, kModes[b]);
    }
    hpPoints(x, y, kExp, pts);
    if (WndGauge* g = bar(28 + j, r, pts, 0x0080FF, -8, kSquadBarFlags)) {
      int32_t max, value;
      CRPexpBar(mem->level, mem->exp, &max, &value);
      setValues(g, max, value);
      setModes(*g, 1);
      // Must follow bar(), which clears the callback.
      g->callback = SPCfuncId(&CRPexperienceGauge);
    }
  }
}

void buildBattle() {
  // Created ahead of the roots, so it comes first on the run list; the tests check this order.
  ACTcreate(CRPslidePanels, CRP_STATUS_LIST);
  ActTask* party = root();
  ActTask* enemy = root();
  gsqVars[CRP_ROOT_VAR] = int32_t(ACTaddr(party));
  gsqVars[CRP_ENEMY_ROOT_VAR] = int32_t(ACTaddr(enemy));
  static const int16_t kHp[4][2] = {{18, 21}, {12, 27}, {75, 21}, {69, 27}};
  for (int k = 0; k < BTL_SLOTS; k++) {
    Combatant* c = btlCombatants[k];
    if (!c) continue;
    bool isParty = k < 4;
    ActTask* r = isParty ? party : enemy;
    int32_t x = kBattleOrigins[k][0], y = kBattleOrigins[k][1];
    if (isParty) {
      CRPcreateSprite(CRPfollowerTask, r, 99 + c->id, x, y, -8);
    } else {
      if (ActTask* p = CRPcreateSprite(CRPfollowerTask, r, 0, 0, 0, -8)) {
        // A textured quad of the enemy's picture, placed in floats.
        ActTask* shown = CRPcombatantTask(c);
        // Without a display task the picture falls back to variant 0, which is texture 67.
        int v = shown ? shown->surfaceOffset : 0;
        // Replaces the flags CRPcreateSprite gave the task, so that it is drawn from the render
        // record filled in below.
        p->flags = dgl::DGL_AS_3D | dgl::DGL_FRONT_LIST | dgl::DGL_RENDER_RECORD;
        rdr::RenderRecord* rr = rdr::RDRtaskRecord(p);
        rr->flags = 0x4010000Du;
        rr->cel = 0;
        rr->texture = uint16_t(67 + v);
        rr->pos[0] = float(x - 32), rr->pos[1] = float(y), rr->pos[2] = 0.005f;
        rr->size[0] = rr->size[1] = rr->size[2] = 1.0f;
        rr->rot[0] = rr->rot[1] = rr->rot[2] = 0.0f;
      }
      CRPcreateSprite(CRPfollowerTask, r, 98, x - 32, y + 16, -4);
      int level = c->level;
      // The panel has room for two characters, so a level of 100 or more shows cel 130 twice.
      // Otherwise the digits are cels 116 to 125: level 45 gives 120 and 121, and level 7 gives
      // just 123 in the right-hand place.
      if (level >= 100) {
        CRPcreateSprite(CRPfollowerTask, r, 130, x - 16, y + 16, -8);
        CRPcreateSprite(CRPfollowerTask, r, 130, x - 8, y + 16, -8);
      } else {
        if (level >= 10) CRPcreateSprite(CRPfollowerTask, r, 116 + level / 10, x - 16, y + 16, -8);
        CRPcreateSprite(CRPfollowerTask, r, 116 + level % 10, x - 8, y + 16, -8);
      }
    }
    CRPcreateSprite(CRPfollowerTask, r, 96, x, y + 16, -4);
    int32_t pts[4][2];
    hpPoints(x, y, kHp, pts);
    static const uint32_t kColours[3] = {kRed, kGreen, kYellow};
    // The stride is 10 here because there are ten slots: slot 4 has records 20, 30 and 40.
    for (int b = 0; b < 3; b++)
      setValues(bar(16 + 10 * b + k, r, pts, kColours[b], int16_t(-8 + b), kBattleBarFlags), int32_t(c->maxHp),
                int32_t(c->hp));
    if (isParty)
      for (int d = 0; d < 4; d++)
        if (ActTask* t = CRPcreateSprite(CRPdigitTask, r, 126, x + 80 + 8 * d, y + 16, -8)) {
          CRPsprite(t)->slot = uint8_t(k);
          // Digit 4 is the leftmost and stands for the thousands, so 1234 shows its 1 at x + 80
          // and its 4 at x + 104.
          CRPsprite(t)->digit = uint8_t(4 - d);
        }
  }
  CRPcreateSprite(CRPfollowerTask, party, 91, 353, 89, -4);
  static const int32_t kMorale[4][2] = {{364, 92}, {356, 100}, {564, 92}, {556, 100}};
  // The base colour does not matter, as moraleColours overwrites all eight corner colours.
  if (WndGauge* g = bar(46, party, kMorale, 0, -8, kBattleBarFlags)) {
    setValues(g, 200, morale());
    moraleColours(*g);
  }
  CRPcreateSprite(CRPmoraleIconTask, party, 131, 572, 84, -4);
}

bool reached(const WndGauge& g) { return g.ch[0].cur == g.ch[0].target && g.ch[1].cur == g.ch[1].target; }
bool frozenAny(const WndGauge& g) { return (g.ch[0].mode | g.ch[1].mode) & WND_GAUGE_FROZEN; }
void freeze(WndGauge& g) {
  g.ch[0].mode |= WND_GAUGE_FROZEN;
  g.ch[1].mode |= WND_GAUGE_FROZEN;
}

// Steps 1-3 of an update for one block's red, green and yellow bars.
void updateBars(WndGauge& red, WndGauge& green, WndGauge& yellow, int32_t h) {
  // Red's target still holds the hit points of the previous update, so comparing with it tells
  // whether they have changed since.
  int32_t R = red.ch[0].target;
  if (h != R) {
    // On a loss, say 40 to 20, red and green drop at once while yellow stays at 40 to show what
    // was lost. On a gain green and yellow rise and red waits.
    setModes(red, h < R ? 3 : kFrozenConstant);
    setModes(green, 3);
    setModes(yellow, h < R ? kFrozenConstant : 3);
    setTargets(red, h);
    setTargets(green, h);
    setTargets(yellow, h);
  }
  // Once green has arrived, the waiting bar is released. This happens inside an update, so a
  // second update is needed after the first movement ends. Freezing green keeps the release from
  // being repeated.
  if (!frozenAny(green) && reached(green)) {
    freeze(green);
    for (WndGauge* g : {&red, &yellow})
      if (frozenAny(*g)) setModes(*g, g->ch[1].mode & ~WND_GAUGE_FROZEN);
  }
  // Comes after the release: a bar just released with distance left keeps moving, while one
  // already at its target is frozen again.
  for (WndGauge* g : {&red, &yellow})
    if (!frozenAny(*g) && reached(*g)) freeze(*g);
}

}  // namespace

// For 0xFF0000 the empty colours begin 0x7F0000, 0x4C0000, and full[1] is 0xFF7F7F: the red
// channel is capped at 0xFF while half of white lifts the other two.
void CRPbarColours(uint32_t c, uint32_t empty[4], uint32_t full[4]) {
  empty[0] = WNDblendColor(c, 0.5f, 0, 0);
  empty[1] = WNDblendColor(c, 0.3f, 0, 0);
  empty[2] = c;
  empty[3] = empty[0];
  full[0] = c;
  full[1] = WNDblendColor(c, 1.25f, kWhite, 0.5f);
  full[2] = full[3] = c;
}

int CRPstatusStyle() {
  const uint8_t* o = SPCpeek(appOptions, kOptionsSize);
  int mode = o ? o[56] : 0;
  return mode == 1 ? CRP_STYLE_SQUAD : mode == 2 ? CRP_STYLE_BATTLE : CRP_STYLE_NONE;
}

void CRPbuildStatusDisplay() {
  // Comes before the style is tested, so building in display mode 0 still removes the old display.
  CRPclearStatusDisplay();
  int style = CRPstatusStyle();
  if (style == CRP_STYLE_SQUAD) buildSquad();
  if (style == CRP_STYLE_BATTLE) buildBattle();
}

void CRPupdateStatusDisplay() {
  int style = CRPstatusStyle();
  if (style == CRP_STYLE_SQUAD) {
    Squad* q = CRPcurrentSquad();
    for (int j = 0; q && j < 4; j++) {
      Member* m = q->members[j] ? CRPmember(q->members[j]) : nullptr;
      if (!m) continue;
      updateBars(wndGauges[16 + j], wndGauges[20 + j], wndGauges[24 + j], int32_t(m->hp));
      WndGauge& e = wndGauges[28 + j];
      int32_t max, value;
      CRPexpBar(m->level, m->exp, &max, &value);
      // Replaces the mode 1 the bar was built with; the callback is left in place.
      setModes(e, 3);
      setTargets(e, value);
    }
  } else if (style == CRP_STYLE_BATTLE) {
    for (int k = 0; k < BTL_SLOTS; k++) {
      Combatant* c = btlCombatants[k];
      if (!c) continue;
      WndGauge* bars[3] = {&wndGauges[16 + k], &wndGauges[26 + k], &wndGauges[36 + k]};
      // Combatants with this flag bypass updateBars, and all three bars go to 0 together with no
      // bar left waiting.
      if (c->flags & 0x04) {
        for (WndGauge* g : bars) {
          setModes(*g, WND_GAUGE_JUMP);
          setTargets(*g, 0);
        }
      } else {
        updateBars(*bars[0], *bars[1], *bars[2], int32_t(c->hp));
      }
    }
    WndGauge& g = wndGauges[46];
    setModes(g, 3);
    int32_t v = morale();
    // Morale does not glide: current value and target are set together, so this bar cannot hold up
    // CRPstatusSettled.
    for (WndGaugeChannel& ch : g.ch) ch.cur = ch.target = v;
    moraleColours(g);
  }
}

bool CRPstatusSettled() {
  for (int n = 16; n < WND_GAUGES; n++) {
    // A record whose bar has been removed no longer moves.
    if (!WNDgaugeTask(n)) continue;
    // A frozen bar counts as settled even away from its target. After a loss the wait therefore
    // ends with yellow still at its old value, and the next update sets it moving.
    for (const WndGaugeChannel& ch : wndGauges[n].ch)
      if (!(ch.mode & WND_GAUGE_FROZEN) && ch.cur != ch.target) return false;
  }
  return true;
}

void CRP_statusDisplay(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  switch (in.b(2)) {
    case 0: CRPbuildStatusDisplay(); break;
    case 1: CRPupdateStatusDisplay(); break;
    case 2: CRPclearStatusDisplay(); break;
    case 3:
      if (!CRPstatusSettled()) {
        // The instruction pointer stays put, so the same wait is executed again on the task's next
        // turn.
        gsqYield = 1;
        return;
      }
      break;
    default: break;
  }
  t->ip = in.ip + 4;
}

}  // namespace kyr::tac
