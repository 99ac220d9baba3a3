/*
 * Moves the two channels of a gauge record toward their targets and draws the result as a tinted
 * quad, channel 0 setting the length of the top edge and channel 1 that of the bottom. The record
 * names the one task that may serve it, and a task that no longer finds itself there deletes
 * itself. Each frame takes position, priority and visibility from the owner, then settles the
 * state, then steps the channels and writes corners and colours.
 */
#include "kyr4_1/tactics/wndgauge.h"

#include <cstring>

#include "engine/spc.h"
#include "kyr4_1/display/rdrpass.h"

namespace kyr::tac {

namespace {

uint8_t* field(ActTask* t, int off) { return reinterpret_cast<uint8_t*>(t) + off; }

void advance(WndGauge& g, int c) {
  WndGaugeChannel& ch = g.ch[c];
  int32_t distance = ch.target - ch.cur;
  if (!(ch.mode & WND_GAUGE_FROZEN) && distance != 0) {
    if (ch.mode & WND_GAUGE_JUMP) {
      ch.cur = ch.target;
    } else {
      // The low byte of mode is the number of steps per frame; 0 counts as 1.
      int count = ch.mode & 0xFF;
      ch.cur += WNDgaugeStep((ch.mode & WND_GAUGE_CONSTANT) ? 1 : 2, count ? count : 1, ch.max, distance);
    }
  }
  // Uses the distance from before the step, so the frame that arrives at max still calls, while a
  // bar resting on its target does not call again. Frozen channels get here too.
  if (distance == 0 || ch.cur < ch.max || !g.callback) return;
  if (auto cb = SPCfunc<WndGaugeCallback>(g.callback)) cb(&g, c);
}

// A zero max reads as empty instead of dividing by zero. A cur above max gives more than 1 and
// stretches the bar past its right points.
float fill(const WndGaugeChannel& ch) { return ch.max ? float(ch.cur) / float(ch.max) : 0.0f; }

}  // namespace

int32_t WNDgaugeState(const ActTask* t) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(t) + WND_GAUGE_STATE, 4);
  return v;
}
void WNDsetGaugeState(ActTask* t, int32_t state) { std::memcpy(field(t, WND_GAUGE_STATE), &state, 4); }

ActTask* WNDcreateGauge(int n, ActTask* owner) { return WNDcreateGaugeOn(n, owner, WND_GAUGE_LIST); }

ActTask* WNDcreateGaugeOn(int n, ActTask* owner, int list) {
  if (n < 0 || n >= WND_GAUGES) return nullptr;
  ActTask* t = ACTcreate(WNDgaugeExec, list);
  if (!t) return nullptr;
  t->msgSlot = n;
  t->parent = ACTaddr(owner);
  rdr::RenderRecord* r = rdr::RDRtaskRecord(t);
  r->flags = rdr::RF_TINT | 3;
  r->size[0] = r->size[1] = 1.0f;
  r->pos[2] = 0.005f;
  WNDsetGaugeState(t, 1);
  WNDsetGaugeTask(n, t);
  return t;
}

int WNDgaugeExec(ActTask* t) {
  int n = t->msgSlot;
  if (n < 0 || n >= WND_GAUGES || WNDgaugeTask(n) != t) {
    ACTdelete(t);
    return 0;
  }
  WndGauge& g = wndGauges[n];
  rdr::RenderRecord* r = rdr::RDRtaskRecord(t);
  if (ActTask* owner = t->parent ? ACTtask(t->parent) : nullptr) {
    for (int i = 0; i < 3; i++) r->pos[i] = float(owner->pos[i]) / 65536.0f;
    int16_t offset, priority;
    std::memcpy(&offset, field(t, WND_GAUGE_PRIORITY), 2);
    std::memcpy(&priority, field(owner, 6), 2);
    int16_t mine = int16_t(priority + offset);
    std::memcpy(field(t, 6), &mine, 2);
    bool shown = owner->flags && !(owner->flags & 0x4) && (owner->flags & (0x2 | 0x100));
    // A live owner rewrites the state each frame, so a state set from outside lasts only on a task
    // without one.
    WNDsetGaugeState(t, shown ? 1 : 0);
  }
  switch (WNDgaugeState(t)) {
    case 0:
      t->flags = 0;
      // Returning before the channels are stepped keeps a hidden bar where it was.
      return 0;
    case 1:
      t->flags = 0x43;
      WNDsetGaugeState(t, 3);
      break;
    case 2: WNDsetGaugeState(t, 3); break;
    case 3: break;
    case 4:
    case 5:
      WNDsetGaugeTask(n, nullptr);
      ACTdelete(t);
      return 0;
    default: return 0;
  }
  for (int c = 0; c < 2; c++) {
    advance(g, c);
    // A callback may have handed the record to another task.
    if (WNDgaugeTask(n) != t) return 0;
  }
  float u0 = fill(g.ch[0]), u1 = fill(g.ch[1]);
  // Points and offsets run left-top, left-bottom, right-top, right-bottom, unlike the colours,
  // which are indexed in drawing order.
  const int16_t(*p)[2] = g.points;
  const int16_t(*o)[2] = g.offsets;
  // Corners in drawing order: left-top, right-top, left-bottom, right-bottom.
  float corners[4][2] = {
      {float(p[0][0] + o[0][0]), float(p[0][1] + o[0][1])},
      {p[0][0] + (p[2][0] - p[0][0]) * u0 + o[2][0], p[0][1] + (p[2][1] - p[0][1]) * u0 + o[2][1]},
      {float(p[1][0] + o[1][0]), float(p[1][1] + o[1][1])},
      {p[1][0] + (p[3][0] - p[1][0]) * u1 + o[3][0], p[1][1] + (p[3][1] - p[1][1]) * u1 + o[3][1]}};
  for (int i = 0; i < 4; i++) {
    float u = i < 2 ? u0 : u1;
    rdr::RDRsetFloatAt(*r, 72 + 12 * i, corners[i][0]);
    rdr::RDRsetFloatAt(*r, 76 + 12 * i, corners[i][1]);
    rdr::RDRsetFloatAt(*r, 80 + 12 * i, 0.0f);
    r->color[i] = WNDblendColor(g.empty[i], 1.0f - u, g.full[i], u);
  }
  return 0;
}

int32_t WNDgaugeStep(int type, int count, int32_t maximum, int32_t distance) {
  if (distance == 0) return 0;
  // 64 bits, so that the lowest int32_t can be negated and repeated steps cannot overflow.
  int64_t c = distance < 0 ? -int64_t(distance) : distance, d = 0;
  for (int i = 0; i < count; i++) {
    if (type == 1) {
      d += maximum / 100 + 1;
    } else if (type == 2) {
      int64_t e = maximum / 200 + 1;
      // The band is picked from the starting distance on every repeat, since c is not reduced.
      // With maximum 255, e is 2, and a distance of 120 lies above 50e, giving 10 a step.
      d += c > 150 * e ? 19 * e : c > 100 * e ? 11 * e : c > 70 * e ? 7 * e : c > 50 * e ? 5 * e
         : c > 35 * e ? 3 * e : c > 16 * e ? 2 * e : c > 0 ? e : 0;
    } else {
      d = maximum;
    }
  }
  if (d < 0) d = 0;
  if (d > c) d = c;
  return int32_t(distance < 0 ? -d : d);
}

uint32_t WNDblendColor(uint32_t a, float wa, uint32_t b, float wb) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float v = float((a >> shift) & 0xFF) * wa + float((b >> shift) & 0xFF) * wb;
    // Truncated toward zero; NaN counts as 0.
    uint32_t x = v >= 255.0f ? 255u : v >= 1.0f ? uint32_t(v) : 0u;
    out |= x << shift;
  }
  return out;
}

}  // namespace kyr::tac
