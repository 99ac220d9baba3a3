/*
 * Moves the walkers as a state machine: each call of a record's callback does one frame of work on
 * its SvrTask and may set the next callback. Start states pick a frame sequence and hand over to a
 * moving state, which counts its steps down and returns to SVRdecide. Crossing an edge leads to a
 * leave state instead, which ends in a new walker. Growing and shrinking change the scale around a
 * centre, and size and step length follow from the scale. Nothing is drawn here.
 */
#include "saver/svrwalk.h"

#include "saver/svrtask.h"
#include "saver/svrpanel.h"

// The row number is the sequence number kept in SvrTask. SEQ(12) gives frames 12 to 17. Several
// rows hold the same frames, such as 11 to 13, so choosing among those changes the number but not
// the picture.
const uint16_t kSvrSequences[23][8] = {
#define SEQ(a) {a, a + 1, a + 2, a + 3, a + 4, a + 5, kSvrSeqEnd, 0}
    SEQ(6),  SEQ(12), SEQ(12), SEQ(18), SEQ(0),  SEQ(6),  SEQ(0),  SEQ(18), SEQ(6),  SEQ(6),  SEQ(6),  SEQ(18),
    SEQ(18), SEQ(18), SEQ(12), SEQ(12), SEQ(12), SEQ(0),  SEQ(6),  SEQ(6),  SEQ(6),  SEQ(18), SEQ(18),
#undef SEQ
};

namespace {

int32_t W() { return svrClient.right; }
int32_t H() { return svrClient.bottom; }
int32_t T() { return svrClient.top; }
int32_t size(const SvrTask& t) { return kSvrFrame * t.scale / 100; }

void play(SvrTask& t, uint16_t seq) {
  t.seq = seq;
  t.frame = kSvrSequences[seq];
}

// One frame on; true when it came round to the sequence's start.
bool advance(SvrTask& t) {
  t.frame++;
  if (*t.frame != kSvrSeqEnd) return false;
  t.frame = kSvrSequences[t.seq];
  return true;
}

// With an extent of 640 the draw is 0 to 639, which gives 4 to 43 steps. The 4 keeps the count
// above 0 even for an empty extent.
uint16_t stepsAcross(int32_t extent) { return uint16_t(SVRrand(extent) / 16 + 4); }

// A straight or diagonal walk: its step signs, states and edge and gone tests.
struct Walk {
  int mx, my;
  TaskFunc walk, leave;
  bool (*edge)(const SvrTask&);
  bool (*gone)(const SvrTask&);
};

// An edge test tells that the walker starts to cross the side it is heading for, a gone test that
// it has passed it. The opposite side is not tested, which lets a new walker come in from outside.
bool leftEdge(const SvrTask& t) { return t.x < 0; }
bool leftGone(const SvrTask& t) { return t.x < -size(t); }
bool rightEdge(const SvrTask& t) { return t.x > W() - size(t); }
bool rightGone(const SvrTask& t) { return t.x > W(); }
bool upEdge(const SvrTask& t) { return t.y < 0; }
bool upGone(const SvrTask& t) { return t.y < -size(t); }
bool downEdge(const SvrTask& t) { return t.y > H() - size(t); }
bool downGone(const SvrTask& t) { return t.y > H(); }
bool downLeftEdge(const SvrTask& t) { return t.x < 0 || t.y + kSvrFrame > H(); }
bool downLeftGone(const SvrTask& t) { return t.x < -size(t) || t.y > H(); }
bool downRightEdge(const SvrTask& t) { return t.x > W() - size(t) || t.y + kSvrFrame > H(); }
bool downRightGone(const SvrTask& t) { return t.x > W() || t.y > H(); }
bool upLeftEdge(const SvrTask& t) { return t.x < 0 || t.y < T(); }
bool upLeftGone(const SvrTask& t) { return t.x < -size(t) || t.y + kSvrFrame < T(); }
bool upRightEdge(const SvrTask& t) { return t.x > W() - size(t) || t.y < T(); }
bool upRightGone(const SvrTask& t) { return t.x > W() || t.y + kSvrFrame < T(); }

// These index kWalks, so both must keep the same order.
enum { LEFT, RIGHT, UP, DOWN, DOWN_LEFT, DOWN_RIGHT, UP_LEFT, UP_RIGHT };
const Walk kWalks[] = {
    {-1, 0, SVRwalkLeft, SVRleaveLeft, leftEdge, leftGone},
    {1, 0, SVRwalkRight, SVRleaveRight, rightEdge, rightGone},
    {0, -1, SVRwalkUp, SVRleaveUp, upEdge, upGone},
    {0, 1, SVRwalkDown, SVRleaveDown, downEdge, downGone},
    {-1, 1, SVRdownLeft, SVRleaveDownLeft, downLeftEdge, downLeftGone},
    {1, 1, SVRdownRight, SVRleaveDownRight, downRightEdge, downRightGone},
    {-1, -1, SVRupLeft, SVRleaveUpLeft, upLeftEdge, upLeftGone},
    {1, -1, SVRupRight, SVRleaveUpRight, upRightEdge, upRightGone},
};

void move(SvrTask& t, const Walk& w) {
  // dx and dy are lengths and the table gives the sign. A step of 8 becomes 20 at 250 percent, so
  // a grown walker covers more ground.
  t.x += w.mx * (t.scale * t.dx / 100);
  t.y += w.my * (t.scale * t.dy / 100);
}

void start(TaskRecord* r, int walk, uint16_t seq) {
  play(SVRtask(r), seq);
  TSKsetFunc(r, kWalks[walk].walk);
}

void walk(TaskRecord* r, int which) {
  SvrTask& t = SVRtask(r);
  const Walk& w = kWalks[which];
  advance(t);
  move(t, w);
  if (w.edge(t)) TSKsetFunc(r, w.leave);
  t.steps--;
  // This comes after the edge test and wins over it: a walker whose last step crosses the edge
  // decides again instead of leaving.
  if (t.steps == 0) TSKsetFunc(r, SVRdecide);
}

void replace(TaskRecord* r) {
  // The old record is given back first, so the pool has room for the new one. Callers must not
  // touch the old record afterwards.
  TSKdelete(r);
  SVRspawnWalker();
}

void leave(TaskRecord* r, int which) {
  SvrTask& t = SVRtask(r);
  const Walk& w = kWalks[which];
  if (w.gone(t)) {
    replace(r);
    return;
  }
  advance(t);
  move(t, w);
}

// x and y of a walker of the present scale around its zoom centre.
void aroundCentre(SvrTask& t) {
  // Dividing by 200 takes half of the scaled size: at 250 percent a centre of 132 gives 132 - 80 =
  // 52.
  t.x = t.centreX - t.scale * kSvrFrame / 200;
  t.y = t.centreY - t.scale * kSvrFrame / 200;
}

// 200 to 400 in tens, so that growing by 10 from 100 meets the target exactly.
uint16_t grownTarget() { return uint16_t(200 + 10 * SVRrand(21)); }

void zoomed(TaskRecord* r) {
  SvrTask& t = SVRtask(r);
  t.zoom |= SVR_ZOOMED;
  t.frame = kSvrSequences[t.seq];
  TSKsetFunc(r, SVRdecide);
}

void zoomWalking(TaskRecord* r, int sign, TaskFunc leaveState) {
  SvrTask& t = SVRtask(r);
  if (t.zoom == 0) {
    t.target = grownTarget();
    t.centreX = t.x + 32;
    t.centreY = t.y + 32;
    t.zoom = SVR_ZOOMING;
  }
  if (t.scale >= t.target) {
    zoomed(r);
    return;
  }
  // The centre is taken at the old scale and moved by one step at the new one. Going left from x =
  // 100 at 100 percent: centre 132, scale 110, step 8, centre 124, x = 124 - 35 = 89. centreY
  // stays as first set, so the height of the centre does not change.
  t.centreX = t.x + t.scale * 32 / 100;
  t.scale += 10;
  t.centreX += sign * (t.scale * t.dx / 100);
  aroundCentre(t);
  // On the right the walker is already out of sight here, so the leave state replaces it on its
  // next call.
  if (sign < 0 ? t.x < 0 : t.x > W()) TSKsetFunc(r, leaveState);
  advance(t);
}

// The first frame of a shrink: the centre of the grown walker.
void beginShrink(SvrTask& t) {
  // Clearing SVR_ZOOMED makes this run once for each shrink; later frames keep the centre, so
  // rounding cannot make it drift.
  if (!(t.zoom & SVR_ZOOMED)) return;
  t.zoom = SVR_ZOOMING;
  t.centreX = t.x + t.scale * kSvrFrame / 200;
  t.centreY = t.y + t.scale * kSvrFrame / 200;
}

}  // namespace

void SVRspawnWalker() {
  TaskRecord* r = TSKcreateTail(SVRdecide, 0);
  // With no record to be had, the walker is simply not made.
  if (!r) return;
  SvrTask& t = SVRtask(r);
  t = SvrTask{};
  t.frame = kSvrSequences[0];
  t.scale = 100;
  t.dx = t.dy = 8;
  if (SVRrand(2) != 0) {
    t.axis = 1;
    // Keeps the whole frame inside the window; a window of 64 pixels or less gives 0.
    t.y = int32_t(SVRrand(H() - kSvrFrame));
    t.steps = stepsAcross(W());
    if (SVRrand(2) != 0) {
      t.seq = 11;
      t.x = W();
      TSKsetFunc(r, SVRwalkLeftStart);
    } else {
      t.seq = 8;
      t.x = -kSvrFrame;
      TSKsetFunc(r, SVRwalkRightStart);
    }
  } else {
    t.axis = 0;
    t.x = int32_t(SVRrand(W() - kSvrFrame));
    t.steps = stepsAcross(H());
    if (SVRrand(2) != 0) {
      t.seq = 17;
      t.y = H();
      TSKsetFunc(r, SVRwalkUpStart);
    } else {
      t.seq = 14;
      t.y = -kSvrFrame;
      TSKsetFunc(r, SVRwalkDownStart);
    }
  }
}

// Of ten draws, four lead to a diagonal and three to the other axis. The remaining three grow a
// walker of normal size or shrink a grown one. Diagonals leave t.axis alone, so a later turn still
// goes by the last straight walk.
void SVRdecide(TaskRecord* r) {
  SvrTask& t = SVRtask(r);
  bool isZoomed = (t.zoom & SVR_ZOOMED) != 0;
  bool byHeight = false;  // new steps from the window's height
  switch (SVRrand(10)) {
    case 0: TSKsetFunc(r, isZoomed ? SVRunzoom : SVRzoomStart); break;
    case 1: TSKsetFunc(r, SVRdownLeftStart); byHeight = true; break;
    case 2: TSKsetFunc(r, SVRdownRightStart); byHeight = true; break;
    case 3: TSKsetFunc(r, SVRupLeftStart); byHeight = true; break;
    case 4: TSKsetFunc(r, SVRupRightStart); byHeight = true; break;
    case 5: TSKsetFunc(r, isZoomed ? SVRunzoom : SVRzoomLeftStart); byHeight = !isZoomed; break;
    case 6: TSKsetFunc(r, isZoomed ? SVRunzoom : SVRzoomRightStart); byHeight = !isZoomed; break;
    default: {
      uint32_t was = t.axis;
      t.axis ^= 1;
      if (was == 0) {
        t.steps = stepsAcross(W());
        TSKsetFunc(r, SVRrand(2) != 0 ? SVRwalkLeftStart : SVRwalkRightStart);
      } else {
        TSKsetFunc(r, SVRrand(2) != 0 ? SVRwalkUpStart : SVRwalkDownStart);
        byHeight = true;
      }
      break;
    }
  }
  if (byHeight) t.steps = stepsAcross(H());
}

void SVRwalkLeftStart(TaskRecord* r) {
  static const uint16_t seqs[3] = {12, 13, 11};
  start(r, LEFT, seqs[SVRrand(3)]);
}
void SVRwalkRightStart(TaskRecord* r) {
  static const uint16_t seqs[3] = {9, 10, 8};
  start(r, RIGHT, seqs[SVRrand(3)]);
}
void SVRwalkUpStart(TaskRecord* r) { start(r, UP, 17); }
void SVRwalkDownStart(TaskRecord* r) { start(r, DOWN, 14); }
void SVRdownLeftStart(TaskRecord* r) { start(r, DOWN_LEFT, SVRrand(2) != 0 ? 2 : 3); }
void SVRdownRightStart(TaskRecord* r) { start(r, DOWN_RIGHT, SVRrand(2) != 0 ? 0 : 1); }
void SVRupLeftStart(TaskRecord* r) { start(r, UP_LEFT, SVRrand(3) != 0 ? 6 : 7); }
void SVRupRightStart(TaskRecord* r) { start(r, UP_RIGHT, SVRrand(3) != 0 ? 4 : 5); }

// A callback gets nothing but the record, so each direction needs a function of its own, whose
// address is also the walker's state.
void SVRwalkLeft(TaskRecord* r) { walk(r, LEFT); }
void SVRwalkRight(TaskRecord* r) { walk(r, RIGHT); }
void SVRwalkUp(TaskRecord* r) { walk(r, UP); }
void SVRwalkDown(TaskRecord* r) { walk(r, DOWN); }
void SVRdownLeft(TaskRecord* r) { walk(r, DOWN_LEFT); }
void SVRdownRight(TaskRecord* r) { walk(r, DOWN_RIGHT); }
void SVRupLeft(TaskRecord* r) { walk(r, UP_LEFT); }
void SVRupRight(TaskRecord* r) { walk(r, UP_RIGHT); }

void SVRleaveLeft(TaskRecord* r) { leave(r, LEFT); }
void SVRleaveRight(TaskRecord* r) { leave(r, RIGHT); }
void SVRleaveUp(TaskRecord* r) { leave(r, UP); }
void SVRleaveDown(TaskRecord* r) { leave(r, DOWN); }
void SVRleaveDownLeft(TaskRecord* r) { leave(r, DOWN_LEFT); }
void SVRleaveDownRight(TaskRecord* r) { leave(r, DOWN_RIGHT); }
void SVRleaveUpLeft(TaskRecord* r) { leave(r, UP_LEFT); }
void SVRleaveUpRight(TaskRecord* r) { leave(r, UP_RIGHT); }

void SVRzoomStart(TaskRecord* r) {
  play(SVRtask(r), SVRrand(2) != 0 ? 16 : 15);
  TSKsetFunc(r, SVRzoom);
}

void SVRzoom(TaskRecord* r) {
  SvrTask& t = SVRtask(r);
  if (t.zoom & SVR_ZOOMED) {
    TSKsetFunc(r, SVRdecide);
    return;
  }
  if (t.zoom == 0) {
    t.target = grownTarget();
    // For a target of 250, d is 16000: x and y must be at least 80, and the screen must reach at
    // least 160 pixels beyond them. If not, zoom stays 0 and a later decision may try again.
    int32_t d = t.target * kSvrFrame;
    // Room is measured against the screen, not the window.
    if (t.x < d / 200 || t.y < d / 200 || svrScreenW - t.x < d / 100 || svrScreenH - t.y < d / 100) {
      t.target = 100;
      TSKsetFunc(r, SVRdecide);
      return;
    }
    t.zoom = SVR_ZOOMING;
    t.centreX = t.x + 32;
    t.centreY = t.y + 32;
  }
  if (t.scale < t.target) {
    t.scale += 10;
    aroundCentre(t);
    advance(t);
  } else {
    zoomed(r);
  }
}

void SVRzoomLeftStart(TaskRecord* r) {
  play(SVRtask(r), SVRrand(2) != 0 ? 22 : 21);
  TSKsetFunc(r, SVRzoomLeft);
}
void SVRzoomRightStart(TaskRecord* r) {
  static const uint16_t seqs[3] = {18, 19, 20};
  play(SVRtask(r), seqs[SVRrand(3)]);
  TSKsetFunc(r, SVRzoomRight);
}
void SVRzoomLeft(TaskRecord* r) { zoomWalking(r, -1, SVRleaveLeft); }
void SVRzoomRight(TaskRecord* r) { zoomWalking(r, 1, SVRleaveRight); }

void SVRunzoom(TaskRecord* r) {
  SvrTask& t = SVRtask(r);
  if (t.zoom == 0) {
    TSKsetFunc(r, SVRdecide);
    return;
  }
  // The grown walker finishes its sequence before the draw decides how it shrinks.
  if (advance(t)) {
    t.frame = kSvrSequences[17];
    TSKsetFunc(r, SVRrand(2) != 0 ? SVRshrinkAway : SVRshrinkToWalk);
  }
}

void SVRshrinkToWalk(TaskRecord* r) {
  SvrTask& t = SVRtask(r);
  beginShrink(t);
  if (t.scale > 100) {
    t.scale -= 10;
    aroundCentre(t);
    advance(t);
    return;
  }
  // Back at 100 percent the walker counts as normal again, so SVRdecide may let it grow once more.
  t.zoom = 0;
  t.frame = kSvrSequences[17];
  TSKsetFunc(r, SVRwalkUpStart);
}

void SVRshrinkAway(TaskRecord* r) {
  SvrTask& t = SVRtask(r);
  beginShrink(t);
  // The scale is unsigned and must meet 0 exactly. It does because it starts at 100 and changes in
  // tens.
  if (t.scale == 0) {
    replace(r);
    return;
  }
  t.scale -= 10;
  aroundCentre(t);
  advance(t);
}

const char* SVRstateName(TaskFunc f) {
  static const struct {
    TaskFunc f;
    const char* name;
  } kNames[] = {
#define N(fn) {fn, #fn}
      N(SVRdecide),         N(SVRwalkLeftStart),  N(SVRwalkLeft),       N(SVRleaveLeft),
      N(SVRwalkRightStart), N(SVRwalkRight),      N(SVRleaveRight),     N(SVRwalkUpStart),
      N(SVRwalkUp),         N(SVRleaveUp),        N(SVRwalkDownStart),  N(SVRwalkDown),
      N(SVRleaveDown),      N(SVRdownLeftStart),  N(SVRdownLeft),       N(SVRleaveDownLeft),
      N(SVRdownRightStart), N(SVRdownRight),      N(SVRleaveDownRight), N(SVRupLeftStart),
      N(SVRupLeft),         N(SVRleaveUpLeft),    N(SVRupRightStart),   N(SVRupRight),
      N(SVRleaveUpRight),   N(SVRzoomStart),      N(SVRzoom),           N(SVRzoomLeftStart),
      N(SVRzoomLeft),       N(SVRzoomRightStart), N(SVRzoomRight),      N(SVRunzoom),
      N(SVRshrinkToWalk),   N(SVRshrinkAway),     N(SVRpanelTick),
#undef N
  };
  // A new state has to be entered in the table by hand, or its name comes out as "?".
  for (const auto& n : kNames)
    if (n.f == f) return n.name;
  return "?";
}
