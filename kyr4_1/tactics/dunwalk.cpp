/*
 * Moves walkers over the cell map, makes the camera turn and follow the current one, and carries
 * out the script instruction that controls both. A walker is a slot tied to a task: msgSlot holds
 * its phase (set-up, standing, or a direction with a frame count) and groupMask its requests and
 * state. Requests become steps, a finished step updates the cell and runs the event script, and
 * drawing data and the state's script follow in the same call. Scripts can end tasks, so serials
 * are compared before a task is touched again.
 */
#include "kyr4_1/tactics/dunwalk.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/spc.h"
#include "kyr4_1/display/cam.h"
#include "kyr4_1/display/dgllist.h"
#include "kyr4_1/display/lgt.h"
#include "kyr4_1/display/mdldraw.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/display/scn.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/dunauto.h"
#include "kyr4_1/tactics/dunpath.h"
#include "kyr4_1/tactics/dunset.h"
#include "platform/debug.h"

namespace kyr::dun {

Walker dunWalkers[kWalkers];
// Kept as a number that DUNwalker checks on each use, so it may outlast its walker. A walker made
// later in the same slot then becomes the current one.
int32_t dunCurrentWalkerNo = -1;
WalkView dunWalkView = {{0, 0, 0}, 0, 0, 0, 1, nullptr, nullptr, 0, 0};  // the camera set-up is due at start
uint16_t dunEventCounters[16];
// dunAutoWalk is parked in dunAutoWalkHold and zeroed while the current walker steps, then put
// back when the step completes, is called off or is cut short by operation 52.
int32_t dunAutoWalk, dunAutoWalkHold;
DunTriggerFn dunCurrentTrigger;
DunStepHook dunStepHook;

namespace {

constexpr float kTurnStep = 0.0872665f;  // 5 degrees
// 18 steps of 5 degrees make one quarter turn.
constexpr int kTurnFrames = 18;
constexpr uint32_t kBlendFlag = 0x40000;
constexpr uint8_t kLinkInstant = 0x40;
constexpr uint8_t kCameraHoldOption = 66;
constexpr int kFloorVariable = 46;

// Indexed by a direction bit: 1 north, 2 west, 4 south, 8 east. North lowers the cell's y.
const int kStepDx[9] = {0, 0, -1, 0, 0, 0, 0, 0, 1}, kStepDy[9] = {0, -1, 0, 0, 1, 0, 0, 0, 0};

// A phase has a direction number from bit 5 up and a frame count in the low five bits. Phase 67
// gives 67 >> 5 = 2, west, at frame 3; numbers outside 1 to 4 give 0.
int directionOfPhase(int32_t phase) {
  static const int kDirs[5] = {0, DIR_N, DIR_W, DIR_S, DIR_E};
  int k = phase >> 5;
  return k >= 1 && k <= 4 ? kDirs[k] : 0;
}
int32_t phaseOfDirection(int d) {
  return d == DIR_N ? WALK_PHASE_N : d == DIR_W ? WALK_PHASE_W : d == DIR_S ? WALK_PHASE_S : WALK_PHASE_E;
}
int arrivalOf(int d) { return d == DIR_N ? DIR_S : d == DIR_W ? DIR_E : d == DIR_S ? DIR_N : DIR_W; }

bool isCurrent(const Walker& w) { return DUNcurrentWalker() == &w; }

// Height becomes the y axis and the cell's y runs along negative z. With cells of 0.16 and a
// height unit of 0.02, cell (2, 3, 10) lies at (0.32, 0.2, -0.48).
void mapPosition(const Walker& w, float pos[3]) {
  float cw = 0, cd = 0, hu = 0;
  DUNgetCellSize(&cw, &cd, &hu);
  pos[0] = float(w.cell[0]) * cw;
  pos[1] = float(w.cell[2]) * hu;
  pos[2] = -float(w.cell[1]) * cd;
}

// Block, cell record and link of the walker's cell.
void lookUp(Walker& w) {
  w.room = DUNfindCell(&w.block, &w.cellRec, &w.link, w.cell[0], w.cell[1], w.cell[2]) & 0xFF;
  // Room 0 means that no cell was found; the pointers are cleared so that later tests do not
  // follow those of a former cell.
  if (!w.room) w.block = nullptr, w.cellRec = nullptr, w.link = nullptr;
  w.exits = w.cellRec ? w.cellRec->exits : 0;
}

void lookUpNext(Walker& w) {
  w.nextRoom = DUNfindCell(&w.nextBlock, &w.nextCellRec, &w.nextLink, w.next[0], w.next[1], w.next[2]) & 0xFF;
  if (!w.nextRoom) w.nextBlock = nullptr, w.nextCellRec = nullptr, w.nextLink = nullptr;
}

// Standing where its cell says: the next cell, the lookups, position and angle.
void placeStanding(Walker& w) {
  // Next is made equal to the cell, lookups included, so that nothing left from a step looks like
  // a change of room.
  std::memcpy(w.next, w.cell, sizeof w.next);
  lookUp(w);
  w.nextRoom = w.room, w.nextBlock = w.block, w.nextCellRec = w.cellRec, w.nextLink = w.link;
  mapPosition(w, w.pos);
  w.angle = DUNfacingAngle(w.facing);
}

// What the party's arrival on a cell tells the rest of the game.
void partyArrived(Walker& w) {
  if (w.block) GSQsetVar(kFloorVariable, int8_t(w.block->byte11));
  DUNsetExplored(w.room);
  DUNrequestAutomapUpdate();
  std::memcpy(dunPartyCell, w.cell, sizeof dunPartyCell);
  if (tac::Squad* s = tac::CRPcurrentSquad()) {
    for (int k = 0; k < 3; k++) s->position[k] = uint16_t(w.cell[k]);
    uint16_t facing = uint16_t(w.facing);
    std::memcpy(s->reserved34, &facing, 2);
  }
}

uint32_t entryOf(const Walker& w, uint32_t n) { return w.definition ? SPCread32(w.definition + 4 * n) : 0; }

// An entry of 0, or a walker without a definition, runs nothing. The script may end the walker's
// own task.
void callEntry(Walker& w, uint32_t n) {
  if (uint32_t at = entryOf(w, n)) GSQcall(w.task, at);
}

// A second call undoes the first: the main script gets its place back and the event script's
// progress stays in the event fields.
void swapEventContext(ActTask* t) {
  std::swap(t->ip, t->eventIp);
  std::swap(t->wait, t->eventWait);
  std::swap(t->loopCount, t->eventLoopCount);
}

// The task's event script now, with the event context swapped in as the event pass
// does.
void runEventNow(ActTask* t) {
  swapEventContext(t);
  uint32_t serial = ACTserial(t);
  GSQrun(t);
  gsqYield = 0;
  // If the script ended its task, the record may already belong to another one, so the contexts
  // are swapped back only under the same serial.
  if (ACTserial(t) == serial) swapEventContext(t);
}

// Notes where the event script stands before a state from 4 to 7 replaces it, so that stateScript
// can take it up again afterwards.
void saveContext(Walker& w) {
  w.savedState = w.task->groupMask;
  w.savedEvent = w.task->eventIp;
  w.savedWait = w.task->eventWait;
}

// w.link may be the link looked up for the cell itself, so the rooms are compared too: a step that
// stays in the room does not count.
bool closedForSight(const Walker& w) {
  return w.link && (w.link->flags & LINK_SIGHT_CLOSED) && w.nextRoom && w.nextRoom != w.room;
}

// Of the old state only bits 0, 1 and 3 are kept, so step requests still waiting in the word are
// dropped.
void faceTo(Walker& w, int d) {
  w.facing = d;
  w.angle = DUNfacingAngle(d);
  uint32_t& s = w.task->groupMask;
  s = (s & 0x0B) | WS_CHANGED | WS_STANDING;
}

// One step request: 1 when the step began.
bool beginStep(Walker& w, int d) {
  // Turning comes first, so a refused step still leaves the walker facing the way it was asked to
  // go.
  faceTo(w, d);
  int x = w.cell[0], y = w.cell[1], z = w.cell[2];
  MapLink* link = nullptr;
  if (!w.room || !DUNstep(w.room, &x, &y, &z, d, &link)) return false;
  w.next[0] = x, w.next[1] = y, w.next[2] = z;
  if (link) {
    w.link = link;
    dunWalkLastBlock = w.room;
    dunWalkLastLink = link;
    dunWalkPrevCell[0] = w.cell[0], dunWalkPrevCell[1] = w.cell[1];
  }
  lookUpNext(w);
  uint32_t& s = w.task->groupMask;
  s = (s & 0x0F) | WS_MOVING | WS_CHANGED | WS_STEPPING;
  w.task->msgSlot = phaseOfDirection(d);
  if (isCurrent(w)) {
    dunAutoWalkHold = dunAutoWalk;
    dunAutoWalk = 0;
  }
  if (!w.nextRoom) {
    // Nowhere to stand there: the step is called off.
    std::memcpy(w.next, w.cell, sizeof w.next);
    s = (s & 0xFEFFFF03) | 0x8008;
    w.task->msgSlot = WALK_STAND;
    if (isCurrent(w)) dunAutoWalk = dunAutoWalkHold;
    return false;
  }
  if (isCurrent(w)) {
    if (closedForSight(w)) {
      // The rooms are exchanged while the walker crosses: stepFrame holds it until the low two
      // state bits read 0 for the room it leaves and 3 for the one ahead.
      DUNrevealRooms(w.room, 2);
      DUNrevealRooms(w.nextRoom, 1);
    }
    if (dunStepHook) dunStepHook(DUNwalkerNumber(&w), 0);
  }
  return true;
}

// Steps are tried before turns, in the order north, west, south, east. Since faceTo wipes the
// other step bits, north and west asked for together lead to north alone, even if that way is
// barred.
void requests(Walker& w) {
  static const uint32_t kStep[4] = {WS_STEP_N, WS_STEP_W, WS_STEP_S, WS_STEP_E};
  static const uint32_t kFace[4] = {WS_FACE_N, WS_FACE_W, WS_FACE_S, WS_FACE_E};
  static const int kDir[4] = {DIR_N, DIR_W, DIR_S, DIR_E};
  uint32_t& s = w.task->groupMask;
  for (int k = 0; k < 4; k++) {
    if (!(s & kStep[k])) continue;
    s &= ~kStep[k];
    // The requests after a step that began wait for its end.
    if (beginStep(w, kDir[k])) return;
  }
  for (int k = 0; k < 4; k++) {
    if (!(s & kFace[k])) continue;
    s &= ~kFace[k];
    faceTo(w, kDir[k]);
  }
}

// The lookups made when the step began are taken over, not repeated. Cell, party data and hook
// come before the event script, so the script finds the walker already in its new place.
void completeStep(Walker& w) {
  int d = directionOfPhase(w.task->msgSlot);
  std::memcpy(w.cell, w.next, sizeof w.cell);
  w.arrival = arrivalOf(d);
  w.room = w.nextRoom, w.block = w.nextBlock, w.cellRec = w.nextCellRec, w.link = w.nextLink;
  mapPosition(w, w.pos);
  w.exits = w.cellRec ? w.cellRec->exits : 0;
  bool current = isCurrent(w);
  if (current) {
    partyArrived(w);
    if (dunStepHook) dunStepHook(DUNwalkerNumber(&w), 1);
  }
  ActTask* t = w.task;
  uint32_t serial = w.serial;
  if (t->eventIp) {
    runEventNow(t);
    if (ACTserial(t) != serial || w.task != t) return;
  }
  t->msgSlot = WALK_STAND;
  // Saved before the low state byte becomes 4 plus the quadrant, so that the context still
  // describes the walking script.
  saveContext(w);
  t->groupMask = (t->groupMask & 0xFEFFFF07) | 0x8004;
  if (current) dunAutoWalk = dunAutoWalkHold;
}

// Eight calls move the walker an eighth of a cell each and the next one, at frame 8, completes the
// step. A climb from height 0 to 4 stands at 0.5 after frame 0 and at 4 after frame 7.
void stepFrame(Walker& w) {
  ActTask* t = w.task;
  int k = t->msgSlot & 31, d = directionOfPhase(t->msgSlot);
  // Such a link into another room skips the eight frames, though the wait for the rooms below
  // still applies.
  bool instant = w.link && (w.link->flags & kLinkInstant) && w.nextRoom != w.room;
  if (k < 8 && !instant) {
    float cw = 0, cd = 0, hu = 0;
    DUNgetCellSize(&cw, &cd, &hu);
    w.pos[0] += float(kStepDx[d]) * cw / 8;
    w.pos[2] -= float(kStepDy[d]) * cd / 8;
    w.pos[1] = (float(w.cell[2]) + float(w.next[2] - w.cell[2]) * float(k + 1) / 8) * hu;
    t->msgSlot++;
    return;
  }
  // The frame count does not advance while waiting, so the test repeats on the next call.
  if (isCurrent(w) && closedForSight(w) &&
      ((dunRoomState[w.room] & 3) != 0 || (dunRoomState[w.nextRoom] & 3) != 3))
    return;  // held on the threshold until the rooms have faded
  completeStep(w);
}

// Map positions are scaled by 10 for drawing. The plate is raised by a quarter of its size and
// shifted back by half of it along the view yaw: at yaw 0 and size 1, y + 0.25 and z - 0.5.
void display(Walker& w) {
  rdr::RenderRecord& r = *rdr::RDRtaskRecord(w.task);
  float size = dunWalkView.spriteSize, yaw = dunWalkView.turn[1];
  r.pos[0] = w.pos[0] * 10 - std::sin(yaw) * size / 2;
  r.pos[1] = w.pos[1] * 10 + size / 4;
  r.pos[2] = w.pos[2] * 10 - std::cos(yaw) * size / 2;
  r.size[0] = r.size[1] = r.size[2] = size;
}

// Finds the facing relative to the view from the signs of sine and cosine. A yaw of 45 degrees and
// a walker at 90 give 135: sine positive, cosine negative, quadrant 1.
void quadrant(Walker& w) {
  float a = dunWalkView.turn[1] + w.angle, s = std::sin(a), c = std::cos(a);
  uint32_t q = s > 0 ? (c > 0 ? 0 : 1) : (c <= 0 ? 2 : 3);
  uint32_t& st = w.task->groupMask;
  if ((st & WS_QUADRANT) != q) st = (st & ~WS_QUADRANT) | q | WS_CHANGED;
}

// The current walker is drawn in full whatever its room's fade. Others take the fade of their
// room, or 0 outside the room range; level 36 gives the colour 0x24FFFFFF.
void visibility(Walker& w) {
  ActTask* t = w.task;
  rdr::RenderRecord& r = *rdr::RDRtaskRecord(t);
  int level = isCurrent(w) ? 255 : w.room >= 0 && w.room < kRooms ? mdl::mdlRoomFade[w.room] : 0;
  for (uint32_t& c : r.color) c = level == 255 ? 0x00FFFFFF : uint32_t(level) << 24 | 0xFFFFFF;
  if (level == 255) {
    r.flags &= ~kBlendFlag;
    t->flags |= dgl::DGL_RENDER_RECORD;
  } else if (level == 0) {
    t->flags &= ~dgl::DGL_RENDER_RECORD;
  } else {
    r.flags |= kBlendFlag;
    t->flags |= dgl::DGL_RENDER_RECORD;
  }
}

// The low state byte is the number of the definition's entry to run. The event script starts over
// when that number differs from the last one, or when it has ended and the state is marked changed
// again.
void stateScript(Walker& w) {
  ActTask* t = w.task;
  uint32_t& s = t->groupMask;
  if (!(s & WS_CHANGED)) return;
  int low = int(s & WS_LOW);
  // Leaving states 4 to 7 brings back the saved script with the state it belonged to. If the new
  // state equals that one, the script goes on from where it stopped, so a walk over several cells
  // need not restart it.
  if (w.lastLow >= 0 && (w.lastLow & 0xFC) == 4 && low != w.lastLow) {
    t->eventIp = w.savedEvent;
    t->eventWait = w.savedWait;
    w.lastLow = int(w.savedState & WS_LOW);
  }
  if (!t->eventIp || low != w.lastLow) {
    t->eventIp = entryOf(w, uint32_t(low));
    t->eventWait = 0;
    w.lastLow = low;
  }
  t->flags |= ACT_EVENT;
  s = (s & ~WS_CHANGED) | WS_STARTED;
}

int readTrigger(int32_t a[3], int32_t b[3], int32_t* index) {
  int32_t i = 0;
  if (!dunCurrentTrigger || !dunCurrentTrigger(a, b, &i)) return 0;
  if (index) *index = i;
  return 1;
}

// Exit bits of a cell's neighbour in direction d (same block first).
MapCell* neighbour(const int32_t c[3], int d) {
  int x = c[0] + kStepDx[d], y = c[1] + kStepDy[d];
  MapBlock* b = nullptr;
  if (DUNfindCell(&b, nullptr, nullptr, c[0], c[1], c[2]) & 0xFF)
    if (MapCell* n = DUNcellAt(b, x, y)) return n->piece ? n : nullptr;
  // Reached when the own block has no record at that place; a record without a piece has already
  // been answered with null.
  MapCell* cell = nullptr;
  return DUNfindCell(nullptr, &cell, nullptr, x, y, c[2]) & 0xFF ? cell : nullptr;
}

// The low four bits are exits of the cell itself, the high four the way back from the neighbour in
// that direction: 0x11 opens or closes the passage north from both sides.
void editExits(const int32_t a[3], int bits, bool set) {
  MapCell* cell = nullptr;
  if (!(DUNfindCell(nullptr, &cell, nullptr, a[0], a[1], a[2]) & 0xFF)) return;
  auto apply = [set](MapCell* c, int b) {
    if (c) c->exits = uint8_t(set ? c->exits | b : c->exits & ~b);
  };
  apply(cell, bits & 0x0F);
  if (bits & 0x10) apply(neighbour(a, DIR_N), DIR_S);
  if (bits & 0x20) apply(neighbour(a, DIR_W), DIR_E);
  if (bits & 0x40) apply(neighbour(a, DIR_S), DIR_N);
  if (bits & 0x80) apply(neighbour(a, DIR_E), DIR_W);
}

// The high four bits hold the neighbour's own exit bit shifted by four, unlike in editExits: a
// north neighbour open to the south reads as 0x40 but is edited with 0x10.
int readExits(const int32_t a[3]) {
  MapCell* cell = nullptr;
  if (!(DUNfindCell(nullptr, &cell, nullptr, a[0], a[1], a[2]) & 0xFF)) return 0;
  int v = cell->exits;
  auto has = [&](int d, int bit) {
    MapCell* n = neighbour(a, d);
    return n && (n->exits & bit);
  };
  if (has(DIR_N, DIR_S)) v |= 0x40;
  if (has(DIR_W, DIR_E)) v |= 0x80;
  if (has(DIR_S, DIR_N)) v |= 0x10;
  if (has(DIR_E, DIR_W)) v |= 0x20;
  return v;
}

int roomOf(const int32_t c[3]) { return DUNfindCell(nullptr, nullptr, nullptr, c[0], c[1], c[2]) & 0xFF; }

void cellAt(const uint8_t* p, int32_t c[3]) {
  for (int k = 0; k < 3; k++) c[k] = int16_t(LEget16(p + 2 * k));
}

// Flags with the default direction when they have none.
int withDirection(int flags, const int32_t from[3], const int32_t to[3]) {
  return flags & LINK_DIRS ? flags : flags | DUNdirectionBetween(from, to);
}

// Offset 0 skips the value, and both bytes must lie inside the task record. The value is cut to 16
// bits; readTaskWord extends the sign, so -1 survives the round trip.
void writeTaskWord(ActTask* t, int offset, int32_t v) {
  if (offset <= 0 || offset + 2 > int(sizeof(ActTask))) return;
  uint16_t h = uint16_t(v);
  std::memcpy(reinterpret_cast<uint8_t*>(t) + offset, &h, 2);
}
bool readTaskWord(const ActTask* t, int offset, int32_t* v) {
  if (offset <= 0 || offset + 2 > int(sizeof(ActTask))) return false;
  int16_t h;
  std::memcpy(&h, reinterpret_cast<const uint8_t*>(t) + offset, 2);
  *v = h;
  return true;
}

}  // namespace

// A slot is occupied only while its task has the serial noted at creation, since a task record can
// be reused. A slot whose task has ended thus counts as free without being cleared.
Walker* DUNwalker(int n) {
  if (n < 0 || n >= kWalkers) return nullptr;
  Walker& w = dunWalkers[n];
  return w.task && ACTserial(w.task) == w.serial ? &w : nullptr;
}

Walker* DUNcurrentWalker() { return DUNwalker(dunCurrentWalkerNo); }

int DUNwalkerNumber(const Walker* w) { return w ? int(w - dunWalkers) : -1; }

bool DUNwalkerStanding(const Walker* w) { return DUNwalkPhase(w) == WALK_STAND; }

int DUNpartyCells(int32_t cell[3], int32_t next[3]) {
  Walker* w = DUNcurrentWalker();
  if (!w) return 0;
  std::memcpy(cell, w->cell, 12);
  std::memcpy(next, w->next, 12);
  return 1;
}

// Only adds bits to the state word, direction 8 as bit 19; the walker's task acts on them when it
// stands. Bits set during a step are kept until it ends.
int DUNrequestStep(int directions) {
  Walker* w = DUNcurrentWalker();
  if (!w) return 0;
  DUNwalkState(w) |= uint32_t(directions & 0x0F) << 16;
  return 1;
}

// Tested in the order north, west, south, east, so a diagonal gives one direction: (2, 2) to (1,
// 3) is west. Height is ignored, and equal x and y give 0.
int DUNdirectionBetween(const int32_t a[3], const int32_t b[3]) {
  if (b[1] < a[1]) return DIR_N;
  if (b[0] < a[0]) return DIR_W;
  if (b[1] > a[1]) return DIR_S;
  if (b[0] > a[0]) return DIR_E;
  return 0;
}

// East is 0 and north 90; sums such as 9, north and east, give the diagonals. Other values, 0
// included, fall back to 270, south.
float DUNfacingAngle(int facing) {
  int deg = 270;
  switch (facing) {
    case 1: deg = 90; break;
    case 2: deg = 180; break;
    case 4: deg = 270; break;
    case 8: deg = 0; break;
    case 9: deg = 45; break;
    case 3: deg = 135; break;
    case 6: deg = 225; break;
    default: break;
  }
  return float(deg) * 3.14159265f / 180.0f;
}

// Set-up runs on into standing, and a step that begins into its first frame, within one call. The
// quadrant is found before the script is chosen because it is part of the state number.
int DUNwalkerTask(ActTask* task) {
  Walker* w = DUNwalker(task->bytes60[2]);
  if (!w || w->task != task) return 0;
  uint32_t serial = w->serial;
  uint32_t& s = task->groupMask;
  if (task->msgSlot == WALK_SETUP) {
    placeStanding(*w);
    s = (s & 0x0B) | WS_CHANGED | WS_STANDING;
    if (isCurrent(*w)) {
      DUNrevealRooms(w->room, 3);
      partyArrived(*w);
    }
    task->msgSlot = WALK_STAND;
  }
  if (task->msgSlot == WALK_STAND) requests(*w);
  if (task->msgSlot >= WALK_PHASE_N) stepFrame(*w);
  // The arrival script may have ended the walker.
  if (ACTserial(task) != serial || w->task != task) return 0;
  display(*w);
  quadrant(*w);
  visibility(*w);
  stateScript(*w);
  return 0;
}

int DUNturnTask(ActTask*) {
  WalkView& v = dunWalkView;
  // Done before the hold option is looked at, so the view is taken from camera 0 even while
  // turning is held.
  if (v.cameraSetup) {
    mtx::Vec3 look{}, angles{};
    float distance = 0;
    cam::CAMget(0, cam::CAM_BASE, &look, &angles, &distance);
    cam::CAMput(0, cam::CAM_DEST, &look, &angles, &distance);
    cam::CAMput(3, cam::CAM_BASE, &look, &angles, &distance);
    v.turn[0] = angles.x, v.turn[1] = angles.y, v.turn[2] = angles.z;
    v.distance = distance;
    v.spriteSize = 1.0f;
    v.cameraSetup = 0;
  }
  const uint8_t* options = TACoptions();
  if (options && options[kCameraHoldOption]) return 0;
  // A press counts only when the last turn has run out. The hold option returns before this with
  // the counter kept, so a turn under way resumes later.
  if (v.counter == 0) {
    uint16_t held = tac::appPads[0].held;
    if (held & 0x8000) v.counter = -kTurnFrames;
    else if (held & 0x4000) v.counter = kTurnFrames;
  }
  if (v.counter > 0) v.turn[1] += kTurnStep, v.counter--;
  else if (v.counter < 0) v.turn[1] -= kTurnStep, v.counter++;
  return 0;
}

// The hold option suppresses only the look-at; the light and camera 0's two settings still follow
// the walker.
int DUNfollowCamera(ActTask*) {
  Walker* w = DUNcurrentWalker();
  if (!w) return 0;
  WalkView& v = dunWalkView;
  mtx::Vec3 p{w->pos[0] * 10, w->pos[1] * 10, w->pos[2] * 10};
  mtx::Vec3 light{p.x, p.y + 1, p.z};
  lgt::LGTset(nullptr, nullptr, &light, nullptr);
  mtx::Vec3 angles{v.turn[0], v.turn[1], v.turn[2]};
  cam::CAMput(0, cam::CAM_BASE, &p, &angles, &v.distance);
  cam::CAMput(0, cam::CAM_DEST, &p, &angles, &v.distance);
  const uint8_t* options = TACoptions();
  if (!(options && options[kCameraHoldOption])) cam::CAMsetLookAt(p, angles, v.distance);
  return 0;
}

// Entry 1 runs while the walker is still complete and may end the task itself, so the task is
// deleted only if its serial is unchanged.
void DUNdeleteWalker(int n) {
  Walker* w = DUNwalker(n);
  if (!w) {
    if (n >= 0 && n < kWalkers) dunWalkers[n] = Walker{};
    return;
  }
  ActTask* t = w->task;
  uint32_t serial = w->serial;
  callEntry(*w, 1);
  if (ACTserial(t) == serial) ACTdelete(t);
  dunWalkers[n] = Walker{};
}

void DUNcloseWalkers() {
  for (int i = 0; i < kWalkers; i++) DUNdeleteWalker(i);
  WalkView& v = dunWalkView;
  if (v.turnTask && ACTserial(v.turnTask) == v.turnSerial) ACTdelete(v.turnTask);
  if (v.followTask && ACTserial(v.followTask) == v.followSerial) ACTdelete(v.followTask);
  v.turnTask = v.followTask = nullptr;
  v.turnSerial = v.followSerial = 0;
}

// Returns the slot number or -1. Index 0 stands for the current squad's leader, and for table
// entry 0 when there is none.
int DUNcreateWalker(int index) {
  int i = 0;
  while (i < kWalkers && DUNwalker(i)) i++;
  if (i == kWalkers) return -1;
  if (index == 0) {
    const tac::Squad* s = tac::CRPcurrentSquad();
    index = s && s->leader < 4 ? s->members[s->leader] : 0;
  }
  // The walker image table: path addresses ended by a 0 word.
  uint32_t table = tac::appTables[8];
  if (!table || !SPCpeek(table, 4 * uint32_t(index + 1))) return -1;
  // A 0 word ends the table, so a 0 anywhere up to the index means that the index lies past the
  // end.
  for (int k = 0; k <= index; k++)
    if (!SPCread32(table + 4 * uint32_t(k))) return -1;
  char path[260];
  if (!SPCtext(SPCread32(table + 4 * uint32_t(index)), path, sizeof path)) return -1;
  uint32_t entries = 0;
  // The bank goes with the slot, which keeps the scripts of walkers in different slots apart.
  if (!GSQloadBank(path, &entries, kWalkerBank + i) || !entries) return -1;
  ActTask* t = scn::SCNcreatePlate(kWalkerList, 0, 0, nullptr, nullptr, nullptr);
  if (!t) return -1;
  t->exec = SPCfuncId(&DUNwalkerTask);
  rdr::RDRtaskRecord(t)->flags = kWalkerDisplayFlags;
  t->bytes60[2] = uint8_t(i);
  t->result = i;
  Walker& w = dunWalkers[i];
  w = Walker{};
  w.task = t;
  w.serial = ACTserial(t);
  w.definition = entries;
  w.facing = DIR_S;
  w.lastLow = -1;
  w.room = w.nextRoom = 0;
  callEntry(w, 0);
  // Entry 0 may already have ended the walker, so it is looked up again.
  return DUNwalker(i) ? i : -1;
}

// Byte 2 is the operation, byte 3 a small argument. Longer forms are fetched again through need,
// and if that fails ip stays unmoved; otherwise len bytes are added to it at the end.
void DUNcmdWalk(ActTask* task) {
  const uint8_t* p = GSQinstr(task, 4);
  if (!p) return;
  int op = p[2];
  uint32_t serial = ACTserial(task);
  auto need = [&](uint32_t n) { return GSQinstr(task, n); };
  int32_t a[3] = {}, b[3] = {};
  int32_t index = 0;
  bool trig = readTrigger(a, b, &index) != 0;
  uint32_t len = 4;
  switch (op) {
    case 0: {
      // Tasks still alive are kept, so repeating the operation adds no second turn or follow task.
      WalkView& v = dunWalkView;
      if (!v.turnTask || ACTserial(v.turnTask) != v.turnSerial) {
        v.turnTask = ACTcreate(&DUNturnTask, kTurnList);
        v.turnSerial = ACTserial(v.turnTask);
      }
      if (!v.followTask || ACTserial(v.followTask) != v.followSerial) {
        v.followTask = ACTcreate(&DUNfollowCamera, kFollowList);
        v.followSerial = ACTserial(v.followTask);
      }
      break;
    }
    case 1:
      DUNcloseWalkers();
      break;
    case 16:
      task->result = DUNcreateWalker(p[3]);
      break;
    case 17:
      DUNdeleteWalker(task->result);
      break;
    case 18:
      dunCurrentWalkerNo = task->result >= 0 && task->result < kWalkers ? task->result : -1;
      break;
    case 19:
      task->result = DUNcurrentWalker() ? dunCurrentWalkerNo : -1;
      break;
    case 32: case 33: case 34: case 48: {
      if (!(p = need(8))) return;
      uint32_t word = LEget32(p + 4);
      Walker* w = DUNwalker(task->result);
      len = 8;
      if (!w) break;
      uint32_t& s = DUNwalkState(w);
      if (op == 32) {
        if ((word & 0xFC) == 4) saveContext(*w);
        // The quadrant is added to the script's word: 8 at quadrant 2 gives state 10.
        s = (s & ~WS_LOW) | (((s & WS_QUADRANT) + word) & WS_LOW) | WS_CHANGED;
      } else if (op == 33) {
        s |= word;
      } else if (op == 34) {
        s &= ~word;
      } else if (s & word) {
        // ip is not moved, so the instruction runs again later: a wait until the bits are clear.
        gsqYield = 1;
        return;
      }
      break;
    }
    case 49: {
      if (!(p = need(12))) return;
      Walker* w = DUNwalker(task->result);
      if (w && (DUNwalkState(w) & LEget32(p + 4))) {
        task->ip = LEget32(p + 8);
        return;
      }
      len = 12;
      break;
    }
    case 50: case 51: {
      if (!(p = need(8))) return;
      len = 8;
      // 0 stands for the current walker, so slot 0 is reached here only while it is the current
      // one.
      Walker* w = p[3] ? DUNwalker(p[3]) : DUNcurrentWalker();
      if (!w) break;
      int32_t* fields[4] = {&w->cell[0], &w->cell[1], &w->cell[2], &w->facing};
      for (int k = 0; k < 4; k++) {
        if (op == 50) writeTaskWord(task, p[4 + k], *fields[k]);
        else readTaskWord(task, p[4 + k], fields[k]);
      }
      // A stepping walker is not placed: completeStep will overwrite its cell with the next one.
      if (op == 51 && DUNwalkerStanding(w)) placeStanding(*w);
      break;
    }
    case 52: {
      Walker* w = p[3] ? DUNwalker(p[3]) : DUNcurrentWalker();
      if (!w || !trig) break;
      std::memcpy(w->cell, a, sizeof a);
      // Like DUNdirectionBetween, except that equal x and y give south instead of 0.
      w->facing = b[1] < a[1] ? DIR_N : b[0] < a[0] ? DIR_W : (a[1] < b[1] || a[0] >= b[0]) ? DIR_S : DIR_E;
      if (DUNwalkPhase(w) != WALK_SETUP) {
        if (DUNwalkPhase(w) >= WALK_PHASE_N && w == DUNcurrentWalker()) dunAutoWalk = dunAutoWalkHold;
        placeStanding(*w);
        w->task->msgSlot = WALK_STAND;
      }
      break;
    }
    case 64: {
      if (!(p = need(8))) return;
      len = 8;
      if (!trig) break;
      ActTask* t = ACTcreate(&DUNcullRoom, kEventObjectList);
      if (!t) break;
      float cw = 0, cd = 0, hu = 0;
      DUNgetCellSize(&cw, &cd, &hu);
      rdr::RenderRecord& r = *rdr::RDRtaskRecord(t);
      r.pos[0] = float(a[0]) * cw * 10, r.pos[1] = float(a[2]) * hu * 10, r.pos[2] = -float(a[1]) * cd * 10;
      r.size[0] = r.size[1] = r.size[2] = 10;
      // The rooms of the trigger's two cells share the word: rooms 1 and 2 give 0x00020001.
      r.word52 = uint32_t(roomOf(a)) | uint32_t(roomOf(b)) << 16;
      t->ip = LEget32(p + 4);
      task->result = int32_t(ACTaddr(t));
      break;
    }
    case 65:
      std::memset(dunEventCounters, 0, sizeof dunEventCounters);
      break;
    case 66: case 67: case 68: {
      uint16_t& c = dunEventCounters[p[3] & 15];
      c = op == 66 ? 0 : uint16_t(op == 67 ? c + 1 : c - 1);
      break;
    }
    case 69:
      if (trig) task->result = index;
      break;
    case 80:
      DUNclearMarkers();
      break;
    case 81: case 85: {
      if (!(p = need(12))) return;
      len = 12;
      if (!trig) break;
      const int32_t* at = op == 81 ? a : b;
      const int32_t* to = op == 81 ? b : a;
      int32_t t[3];
      cellAt(p + 6, t);
      DUNaddMarker(at[0], at[1], at[2], withDirection(p[3], at, to), LEget16(p + 4), t[0], t[1], t[2]);
      break;
    }
    case 82: {
      if (!(p = need(20))) return;
      len = 20;
      int32_t c[3], t[3];
      cellAt(p + 4, c);
      cellAt(p + 12, t);
      DUNaddMarker(c[0], c[1], c[2], p[3], LEget16(p + 10), t[0], t[1], t[2]);
      break;
    }
    case 83: case 86:
      if (trig) {
        const int32_t* at = op == 83 ? a : b;
        DUNremoveMarker(at[0], at[1], at[2]);
      }
      break;
    case 84: {
      if (!(p = need(12))) return;
      len = 12;
      int32_t c[3];
      cellAt(p + 4, c);
      DUNremoveMarker(c[0], c[1], c[2]);
      break;
    }
    case 89: case 90:
      if (trig) DUNsetMarkerFlags(a[0], a[1], a[2], withDirection(p[3], a, b), op - 89);
      break;
    case 91: case 92: {
      if (!(p = need(12))) return;
      len = 12;
      int32_t c[3];
      cellAt(p + 4, c);
      DUNsetMarkerFlags(c[0], c[1], c[2], p[3], op - 91);
      break;
    }
    case 96: case 97:
      if (trig) editExits(a, p[3], op == 96);
      break;
    case 98:
      if (trig) task->result = readExits(a);
      break;
    default:
      GSQfault(task, "DUNcmdWalk : operation not defined");
      return;
  }
  // A walker's own script may have ended its task (operations 1 and 17).
  if (ACTserial(task) != serial) {
    gsqYield = 1;
    return;
  }
  task->ip += len;
}

// Clears the records but deletes no task; a walker task still running then finds no walker and
// does nothing.
void DUNresetWalkers() {
  for (Walker& w : dunWalkers) w = Walker{};
  dunCurrentWalkerNo = -1;
  dunWalkView = WalkView{};
  dunWalkView.cameraSetup = 1;
  std::memset(dunEventCounters, 0, sizeof dunEventCounters);
  dunAutoWalk = dunAutoWalkHold = 0;
}

}  // namespace kyr::dun
