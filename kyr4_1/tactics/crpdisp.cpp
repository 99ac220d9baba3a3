/*
 * Animates the sprites of the map and of the status display, works out experience and level gains,
 * and carries out script sub-ops 22 to 26. The commands only start things: CRP_mapFrame creates or
 * restarts scroll and corner tasks, which then advance by one step at each run until they finish.
 * Such a task keeps its state inside its own record at CRP_SPRITE_STATE, read as Scroll, Corner or
 * CrpSprite depending on the function it runs. The map view and the status roots are looked up
 * through script variables on each use, and the digits and level gains work on the shared gauges.
 */
#include "kyr4_1/tactics/crpdisp.h"

#include <cmath>
#include <cstring>

#include "engine/gsq.h"
#include "engine/gsqexpr.h"
#include "engine/mth.h"
#include "engine/spc.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/dgllist.h"
#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/btlcmd.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpins.h"
#include "kyr4_1/tactics/wndgauge.h"

namespace kyr::tac {

namespace {

constexpr float kPi = 3.14159265358979f;

// Rows are x, y, width and height. An area id takes its row from the low seven bits and its table
// from bit 0x80, so id 0x81 is row 1 of the second table: 192, 96, 36, 24.
const int16_t kAreas[2][CRP_AREA_ROWS][4] = {
    {{100, 108, 56, 32}, {216, 96, 56, 32},  {280, 116, 64, 32},  {376, 96, 56, 32},  {484, 112, 56, 32},
     {32, 152, 32, 64},  {188, 176, 52, 44}, {272, 168, 52, 36},  {372, 196, 40, 24}, {484, 160, 40, 28},
     {36, 232, 60, 48},  {140, 184, 52, 52}, {276, 232, 52, 48},  {380, 224, 36, 24}, {500, 240, 60, 36},
     {76, 272, 32, 56},  {148, 304, 48, 28}, {344, 272, 24, 56},  {372, 296, 48, 28}, {496, 280, 40, 32},
     {52, 336, 76, 44},  {156, 332, 40, 24}, {264, 328, 112, 56}, {376, 328, 112, 56}, {516, 324, 28, 64}},
    {{32, 132, 60, 32},   {192, 96, 36, 24},   {320, 108, 48, 24},  {436, 120, 48, 24},  {540, 132, 64, 32},
     {88, 168, 64, 32},   {152, 160, 112, 56}, {264, 160, 112, 56}, {420, 172, 48, 28},  {556, 192, 48, 28},
     {96, 212, 52, 32},   {192, 236, 68, 36},  {300, 216, 52, 32},  {428, 228, 52, 36},  {536, 228, 52, 28},
     {40, 272, 112, 56},  {152, 272, 112, 56}, {264, 272, 112, 56}, {428, 276, 64, 36},  {548, 300, 48, 32},
     {40, 328, 112, 56},  {156, 340, 72, 44},  {268, 344, 48, 36},  {376, 328, 112, 56}, {488, 328, 112, 56}}};

uint8_t* bytes(ActTask* t) { return reinterpret_cast<uint8_t*>(t); }
const uint8_t* bytes(const ActTask* t) { return reinterpret_cast<const uint8_t*>(t); }

void setFloat(ActTask* t, int off, float v) { std::memcpy(bytes(t) + off, &v, 4); }

// The step counts from the instruction's own address, so a command may fetch again with a longer
// size and still finish through here.
void step(ActTask* t, const CrpInstr& in, uint32_t n) { t->ip = in.ip + n; }

// The map view (the task variable 36 names), null when it names no live task.
ActTask* mapView() { return ACTtask(uint32_t(gsqVars[CRP_MAP_VIEW_VAR])); }

// The scroll task's state.
struct Scroll {
  int32_t counter, time;
  int32_t start[2], target[2];
};
// The corner task's state.
struct Corner {
  // States: 0 hidden, 1 standing in place, 2 moving out, 3 moving in, 4 to be deleted.
  int32_t number, state, time, counter;
  int32_t rect[4];
};
template <class T>
T* state(ActTask* t) {
  // Keeps a state type from running past the first 400 bytes of the task.
  static_assert(CRP_SPRITE_STATE + sizeof(T) <= 400);
  return reinterpret_cast<T*>(bytes(t) + CRP_SPRITE_STATE);
}

// The serial tells the recorded task from a later one that reuses the same record.
struct CornerRef {
  ActTask* task;
  uint32_t serial;
};
CornerRef gCorners[4];

void startScroll(int32_t x, int32_t y, int time) {
  ActTask* view = mapView();
  if (!view) return;
  ActTask* s = ACTcreate(CRPscrollTask, CRP_MAP_LIST);
  if (!s) return;
  Scroll* st = state<Scroll>(s);
  st->time = time;
  // The start is taken once, here; the task blends from it, so the view's own position is not
  // accumulated.
  st->start[0] = view->pos[0], st->start[1] = view->pos[1];
  st->target[0] = x, st->target[1] = y;
}

// The frame around a rectangle: each corner reused or created, then set going.
void frame(const int32_t rect[4], int time, int frameState) {
  for (int n = 0; n < 4; n++) {
    ActTask* c = CRPcorner(n);
    if (!c) {
      c = ACTcreate(CRPcornerTask, CRP_MAP_LIST);
      // A corner that cannot be created is left out and the others go on.
      if (!c) continue;
      gCorners[n] = {c, ACTserial(c)};
    }
    Corner* st = state<Corner>(c);
    st->number = n;
    std::memcpy(st->rect, rect, sizeof st->rect);
    st->time = time;
    // A reused corner starts its movement again from the first tick.
    st->counter = 0;
    st->state = frameState;
  }
}

int32_t sat(int64_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : int32_t(v); }

}  // namespace

CrpSprite* CRPsprite(ActTask* t) { return t ? state<CrpSprite>(t) : nullptr; }
int16_t CRPspriteDepth(const ActTask* t) {
  int16_t v;
  std::memcpy(&v, bytes(t) + CRP_SPRITE_DEPTH, 2);
  return v;
}
void CRPsetSpriteDepth(ActTask* t, int16_t d) { std::memcpy(bytes(t) + CRP_SPRITE_DEPTH, &d, 2); }
int16_t CRPpriority(const ActTask* t) {
  int16_t v;
  std::memcpy(&v, bytes(t) + 6, 2);
  return v;
}
void CRPsetPriority(ActTask* t, int16_t p) { std::memcpy(bytes(t) + 6, &p, 2); }

// Negative ids are refused, which covers the -1 that CRPmissionArea gives for an unknown mission.
// On refusal the output is left as it was.
bool CRParea(int id, int32_t out[4]) {
  int row = id & 0x7F;
  if (id < 0 || row >= CRP_AREA_ROWS) return false;
  for (int i = 0; i < 4; i++) out[i] = kAreas[(id & 0x80) ? 1 : 0][row][i];
  return true;
}

int CRPmissionArea(int mission) {
  MissionDef* d = CRPmission(mission);
  return d ? d->area : -1;
}

// Total experience at which a level begins, with levels outside 1 to 100 giving 0. Level 1 is (8 *
// 102 + 1) / 2 = 408 and level 2 is (27 * 103 + 1) / 2 = 1391; the added 1 rounds halves up. The
// last two levels are fixed values.
uint32_t CRPexpEntry(int level) {
  if (level <= 0 || level > 100) return 0;
  if (level == 99) return 99999999;
  if (level == 100) return 100000000;
  uint64_t l = uint64_t(level);
  return uint32_t(((l + 1) * (l + 1) * (l + 1) * (l + 101) + 1) / 2);
}

// Measures the bar from the start of the level: 500 points at level 1 show as 92 of 983. A total
// below the level's own start is shown from zero instead, so 400 points show as 400 of 1391.
void CRPexpBar(int level, uint32_t e, int32_t* maximum, int32_t* value) {
  uint32_t here = CRPexpEntry(level), next = CRPexpEntry(level + 1);
  if (e >= here) {
    *maximum = int32_t(next - here);
    *value = int32_t(e - here);
  } else {
    *maximum = int32_t(next);
    *value = int32_t(e);
  }
}

ActTask* CRPcorner(int n) {
  if (n < 0 || n > 3) return nullptr;
  const CornerRef& c = gCorners[n];
  return c.task && ACTserial(c.task) == c.serial ? c.task : nullptr;
}

// The position given at creation is taken as the offset from the parent on the first run, and
// later runs rebuild the position from it. If the parent is gone the sprite stays where it last
// was.
int CRPfollowerTask(ActTask* t) {
  ActTask* parent = ACTtask(t->parent);
  CrpSprite* s = CRPsprite(t);
  bool floats = t->flags & dgl::DGL_RENDER_RECORD;
  if (!s->started) {
    s->started = 1;
    std::memcpy(s->offset, t->pos, sizeof s->offset);
  }
  if (!parent) return 0;
  for (int i = 0; i < 3; i++) {
    // With a render record the saved offset holds float bits, so it is added as a float to the
    // parent's 16.16 position.
    if (floats) {
      float off;
      std::memcpy(&off, &s->offset[i], 4);
      setFloat(t, 168 + 4 * i, float(parent->pos[i]) / 65536.0f + off);
    } else {
      t->pos[i] = int32_t(uint32_t(parent->pos[i]) + uint32_t(s->offset[i]));
    }
  }
  // Recomputed at each run, so the sprite keeps its layer when the parent's priority changes.
  CRPsetPriority(t, int16_t(CRPpriority(parent) + CRPspriteDepth(t)));
  return 0;
}

// Position 1 is the units digit and 126 is the blank cel. The value 45 gives 121, 120, 126, 126
// for positions 1 to 4, and 0 still shows one digit. A negative value shows just the units of its
// magnitude.
int CRPdigitCel(int32_t value, int position) {
  static const int32_t kPlace[5] = {1, 1, 10, 100, 1000};
  if (position < 1 || position > 4) return 126;
  if (position > 1 && value < kPlace[position]) return 126;
  // Widened first, because the lowest 32-bit value has no positive counterpart.
  int64_t v = value < 0 ? -int64_t(value) : value;
  return 116 + int(v / kPlace[position] % 10);
}

int CRPdigitTask(ActTask* t) {
  CRPfollowerTask(t);
  const CrpSprite* s = CRPsprite(t);
  int k = s->slot;
  if (k >= BTL_SLOTS) return 0;
  // Either frozen gauge makes the digits read gauge 16 + k in place of 36 + k.
  bool frozen = (wndGauges[16 + k].ch[1].mode & WND_GAUGE_FROZEN) || (wndGauges[26 + k].ch[1].mode & WND_GAUGE_FROZEN);
  int32_t value = wndGauges[frozen ? 16 + k : 36 + k].ch[1].cur;
  t->cel = uint32_t(CRP_SHEET) << 16 | uint32_t(CRPdigitCel(value, s->digit));
  return 0;
}

int CRPmoraleIconTask(ActTask* t) {
  CRPfollowerTask(t);
  CorpsBlock* c = CRPcorps();
  int cel = c && (c->moraleMode & 1) ? 132 : 131;
  t->cel = uint32_t(CRP_SHEET) << 16 | uint32_t(cel);
  return 0;
}

int CRPstatusRootTask(ActTask* t) {
  CrpSprite* s = CRPsprite(t);
  // Done once, so flags changed later by other code are not overwritten.
  if (!s->started) {
    s->started = 1;
    t->flags = 0x100;
  }
  return 0;
}

int CRPslidePanels(ActTask* t) {
  ActTask* party = ACTtask(uint32_t(gsqVars[CRP_ROOT_VAR]));
  ActTask* enemy = ACTtask(uint32_t(gsqVars[CRP_ENEMY_ROOT_VAR]));
  CrpSprite* s = CRPsprite(t);
  // The first offset word serves as the frame counter here.
  int frame = s->offset[0]++;
  auto put = [](ActTask* r, int32_t x, int32_t y) {
    if (r) r->pos[0] = int32_t(uint32_t(x) << 16), r->pos[1] = int32_t(uint32_t(y) << 16);
  };
  auto move = [](ActTask* r, int32_t dx, int32_t dy) {
    if (r) r->pos[0] += dx * 65536, r->pos[1] += dy * 65536;
  };
  if (frame == 0) {
    put(party, 384, -192);
    put(enemy, -384, 192);
  } else if (frame < 48) {
    // Frames 1 to 47 bring the party from 384, -192 to 8, -4; frame 48 then sets exactly 0, 0 and
    // ends the task. The enemy's panel mirrors this.
    move(party, -8, 4);
    move(enemy, 8, -4);
  } else {
    put(party, 0, 0);
    put(enemy, 0, 0);
    ACTdelete(t);
  }
  return 0;
}

int CRPscrollTask(ActTask* t) {
  Scroll* s = state<Scroll>(t);
  ActTask* view = mapView();
  int32_t tick = ++s->counter;
  if (view) {
    // A time of 0 fails this test on the first tick, so the division below is not reached and the
    // view jumps to its target.
    if (tick < s->time) {
      // Half a cosine wave, slow at both ends: tick 5 of 10 gives 0.5.
      float x = (1.0f - std::cos(kPi * float(tick) / float(s->time))) / 2.0f;
      for (int i = 0; i < 2; i++)
        view->pos[i] = GSQfloatToInt((1.0f - x) * float(s->start[i]) + x * float(s->target[i]));
    } else {
      view->pos[0] = s->target[0], view->pos[1] = s->target[1];
    }
  }
  // A view that has gone ends the scroll early.
  if (!view || tick >= s->time) ACTdelete(t);
  return 0;
}

int CRPcornerTask(ActTask* t) {
  Corner* c = state<Corner>(t);
  if (c->state == 4) {
    ACTdelete(t);
    return 0;
  }
  const int32_t* r = c->rect;
  int n = c->number & 3;
  // Bit 0 of the number means right and bit 1 bottom; 16 is taken off so the corner ends at the
  // rectangle's edge. For 100, 108, 56, 32 corner 3 stands at 140, 124.
  float fx = float(r[0] + ((n & 1) ? r[2] - 16 : 0)), fy = float(r[1] + ((n & 2) ? r[3] - 16 : 0));
  float cx = float(r[0]) + float(r[2] / 2), cy = float(r[1]) + float(r[3] / 2);
  // Collapsed: 48 times as far from the centre as the final place.
  float ox = cx + 48.0f * (fx - cx), oy = cy + 48.0f * (fy - cy);
  // The final place is the default, used when the corner stands still and on the tick that ends a
  // movement.
  float px = fx, py = fy;
  if (c->state == 3 || c->state == 2) {
    int32_t tick = ++c->counter;
    if (tick < c->time) {
      float u = float(tick) / float(c->time);
      // State 3 runs the weight from 0 to 1 and state 2 from 1 to 0; at half time both are about
      // 0.71.
      float w = std::sin(kPi / 2.0f * (c->state == 3 ? u : 1.0f - u));
      px = ox + (fx - ox) * w, py = oy + (fy - oy) * w;
    } else {
      c->state = c->state == 3 ? 1 : 0;
    }
  }
  // Checked after the movement, so a corner that has just finished moving out is hidden in the
  // same run and does not flash at its final place. The task itself stays for reuse.
  if (c->state == 0) {
    t->flags = 0;
    return 0;
  }
  ActTask* view = mapView();
  int32_t vx = view ? view->pos[0] : 0, vy = view ? view->pos[1] : 0;
  t->flags = dgl::DGL_FRONT_LIST;
  t->cel = uint32_t(CRP_SHEET) << 16 | uint32_t(92 + n);
  // Script rectangles can lie far outside 16.16: convert as the processor does and wrap.
  t->pos[0] = int32_t(uint32_t(GSQfloatToInt(px * 65536.0f)) + uint32_t(vx));
  t->pos[1] = int32_t(uint32_t(GSQfloatToInt(py * 65536.0f)) + uint32_t(vy));
  CRPsetPriority(t, -8);
  return 0;
}

// Raises the member at position j of the current squad by one level, together with the gauges that
// show it. An empty position or a missing record changes nothing.
void CRPgainLevel(int j) {
  Squad* q = CRPcurrentSquad();
  Member* m = q && j >= 0 && j < 4 && q->members[j] ? CRPmember(q->members[j]) : nullptr;
  if (!m) return;
  for (int i = 0; i < 10; i++) {
    Member::Growth& g = m->growth[i];
    // The balance remembers how far earlier draws fell from the range and steers the next one:
    // with range 10 and balance 0, a draw of 4 leaves -6, and the next limit is 10 + 3 = 13.
    int r = g.range - int16_t(g.balance) / 2;
    int d = r > 0 ? int(MTHrand(uint32_t(r))) : 0;
    g.balance = int16_t(int16_t(g.balance) + d - g.range);
    uint32_t gain = uint32_t(g.fixed + d);
    // Entry 0 is the hit points; entries 1 to 9 go to the stats one place lower.
    if (i == 0) {
      m->hp = m->hp + gain;
      m->maxHp = m->maxHp + gain;
      // Gauges 16 + j, 20 + j and 24 + j grow by the same gain, so they agree with the member's
      // new hit points.
      for (int b = 16; b <= 24; b += 4)
        for (WndGaugeChannel& ch : wndGauges[b + j].ch) {
          ch.max += int32_t(gain);
          ch.cur += int32_t(gain);
          ch.target += int32_t(gain);
        }
    } else {
      m->stats[i - 1] = uint16_t(m->stats[i - 1] + gain);
      m->baseStats[i - 1] = int16_t(m->baseStats[i - 1] + int16_t(gain));
    }
  }
  int level = m->level + 1;
  m->level = uint16_t(level);
  WndGauge& e = wndGauges[28 + j];
  for (WndGaugeChannel& ch : e.ch) {
    // The surplus carries over, so the old maximum has to be subtracted before it is replaced. At
    // level 1, 1000 of 983 becomes 17 of 1937, the span of level 2.
    ch.cur -= ch.max;
    ch.target -= ch.max;
    ch.max = int32_t(CRPexpEntry(level + 1) - CRPexpEntry(level));
  }
}

// Turns a full experience bar into levels. CRPgainLevel lowers the bar and sets a new maximum, and
// the loop tests both again, so one large award can raise several levels.
void CRPexperienceGauge(WndGauge* g, int channel) {
  if (channel != 1 || !g) return;
  // The position comes from the gauge's place in the array, so g has to point into wndGauges.
  int j = int(g - wndGauges) - 28;
  Squad* q = CRPcurrentSquad();
  if (j < 0 || j > 3 || !q || !q->members[j]) return;
  Member* m = CRPmember(q->members[j]);
  // Level 99 is the last one the table can raise to.
  while (m && m->level < 99 && g->ch[1].cur >= g->ch[1].max) CRPgainLevel(j);
}

void CRPclearStatusDisplay() {
  ACTdeleteList(CRP_STATUS_LIST);
  // Detaches the gauges from 16 up, so that they do not keep tasks just deleted with the list.
  for (int n = 16; n < WND_GAUGES; n++) WNDsetGaugeTask(n, nullptr);
}

// The coordinates are whole pixels relative to the root: a follower takes them as its offset on
// its first run. Without a root the priority counts from 0, and the result is null when no task
// can be created.
ActTask* CRPcreateSprite(ActExec exec, ActTask* root, int cel, int32_t x, int32_t y, int16_t depth) {
  ActTask* t = ACTcreate(exec, CRP_STATUS_LIST);
  if (!t) return nullptr;
  t->parent = ACTaddr(root);
  t->flags = dgl::DGL_FRONT_LIST;
  t->cel = uint32_t(CRP_SHEET) << 16 | uint32_t(cel & 0xFFFF);
  t->pos[0] = int32_t(uint32_t(x) << 16);
  t->pos[1] = int32_t(uint32_t(y) << 16);
  CRPsetSpriteDepth(t, depth);
  CRPsetPriority(t, int16_t((root ? CRPpriority(root) : 0) + depth));
  return t;
}

// ---- sub-ops 22-26 --------------------------------------------------------------

void CRP_areaGrid(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 8, &in)) return;
  int dest = LEget16(in.p + 2), slot = LEget16(in.p + 4);
  // A slot number outside the table draws nothing, but the command still steps.
  dgl::SurfaceSlot* s = slot < dgl::kSlots ? &dgl::dglSlots[slot] : nullptr;
  uint32_t bits = uint32_t(t->result);
  for (int k = 0; s && s->surface && s->draw && k < 25; k++) {
    // The top bit is cell 0, counted along rows of five. Cell 7 is bit 0x01000000 and is drawn at
    // 264, 160.
    if (!(bits & (0x80000000u >> k))) continue;
    // A temporary draw record with just the cel, surface and position filled in.
    uint8_t part[72] = {};
    uint16_t cel = uint16_t(k), surface = uint16_t(slot);
    int32_t x = (40 + 112 * (k % 5)) * 65536, y = (104 + 56 * (k / 5)) * 65536;
    std::memcpy(part + 8, &cel, 2);
    std::memcpy(part + 10, &surface, 2);
    std::memcpy(part + 16, &x, 4);
    std::memcpy(part + 20, &y, 4);
    int32_t rect[4];
    s->draw(part, dest, rect);
  }
  step(t, in, 8);
}

void CRP_mapFrame(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int kind = in.b(2), time = in.b(3);
  int32_t rect[4];
  // The task's mission is the low half of its work value (the mission range register).
  int missionArea = CRPmissionArea(t->result & 0xFFFF);
  if (kind == 0 || kind == 16) {
    if (CRParea(kind == 0 ? missionArea : t->result, rect)) {
      // The view moves only for areas centred below row 280, by 21/16 of the distance: row 356
      // gives -99.75. At 280 itself y is 0 and no scroll starts.
      int32_t d = rect[1] + rect[3] / 2;
      int32_t y = (5880 - 21 * d) * 4096;
      ActTask* view = mapView();
      if (d >= 280 && y != 0 && view) startScroll(view->pos[0], y, time);
    }
  } else if (kind == 32) {
    // This kind has a second word, so the instruction is fetched again at its full size before the
    // operands are read.
    if (!CRPinstr(t, 8, &in)) return;
    int16_t x = int16_t(LEget16(in.p + 4)), y = int16_t(LEget16(in.p + 6));
    startScroll(int32_t(uint32_t(int32_t(x)) << 16), int32_t(uint32_t(int32_t(y)) << 16), time);
    return step(t, in, 8);
  } else if ((kind >= 48 && kind <= 52) || (kind >= 64 && kind <= 68)) {
    // The low four bits of the kind become the corner state: 51 and 67 move the frame in, 52 and
    // 68 delete it.
    if (CRParea(kind < 64 ? missionArea : t->result, rect)) frame(rect, time, kind & 0x0F);
  } else if (kind >= 80 && kind <= 84) {
    if (!CRPinstr(t, 12, &in)) return;
    for (int i = 0; i < 4; i++) rect[i] = int16_t(LEget16(in.p + 4 + 2 * i));
    frame(rect, time, kind & 0x0F);
    return step(t, in, 12);
  }
  step(t, in, 4);
}

void CRP_colours(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int kind = in.b(2);
  if (kind == 0) {
    mdl::mdlGlow = int8_t(in.b(3));
    return step(t, in, 4);
  }
  // An unknown kind counts as a single word.
  if (kind != 1 && kind != 2) return step(t, in, 4);
  if (!CRPinstr(t, 8, &in)) return;
  uint8_t* c = mdl::mdlGlowPalette[in.b(3)];
  if (kind == 1) {
    std::memcpy(c, in.p + 4, 4);
  } else {
    const uint8_t* d = mdl::mdlGlowPalette[in.b(4)];
    const uint8_t* e = mdl::mdlGlowPalette[in.b(5)];
    int32_t f = LEget16(in.p + 6);
    // The weight stays within 0..f, so each byte stays a blend of the two.
    int32_t g = sat(t->result, 0, f);
    // With f = 4 and a result of 1, bytes 100 and 200 blend to (300 + 200) / 4 = 125. When f is 0
    // the entry keeps its colour. The target may be one of the two sources, since each byte
    // depends on the same byte alone.
    if (f)
      for (int i = 0; i < 4; i++) c[i] = uint8_t((d[i] * (f - g) + e[i] * g) / f);
  }
  step(t, in, 8);
}

void CRP_weightedPick(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 12, &in)) return;
  // The three halves are sign-extended, so a script can pass negative numbers.
  CRPweightedPick(in.w(2), int16_t(LEget16(in.p + 2)), int16_t(LEget16(in.p + 4)), int16_t(LEget16(in.p + 6)));
  step(t, in, 12);
}

void CRP_lineWave(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int kind = in.b(2);
  if (kind == 0) {
    dgl::DGLlineWave(0, 0, 0);
  } else if (kind == 16 || kind == 17) {
    if (!CRPinstr(t, 8, &in)) return;
    // Kind 16 splits the second word into two halves, while kind 17 takes it whole as a signed
    // number.
    if (kind == 16)
      dgl::DGLlineWave(16, LEget16(in.p + 4), int16_t(LEget16(in.p + 6)));
    else
      dgl::DGLlineWave(17, int32_t(in.w(1)), 0);
    return step(t, in, 8);
  }
  step(t, in, 4);
}

void CRPresetDisplay() {
  // The corners are forgotten, not deleted, so the next frame creates new tasks.
  for (CornerRef& c : gCorners) c = {};
}

}  // namespace kyr::tac
