#include "kyr4_1/tactics/dunwalk.h"

#include <cstring>

#include "engine/gsq.h"

namespace kyr::dun {

Walker dunWalkers[kWalkers];
int32_t dunCurrentWalkerNo = -1;
WalkView dunWalkView;
uint16_t dunEventCounters[16];
int32_t dunAutoWalk, dunAutoWalkHold;
DunTriggerFn dunCurrentTrigger;
DunStepHook dunStepHook;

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
int DUNrequestStep(int) { return 0; }
int DUNdirectionBetween(const int32_t a[3], const int32_t b[3]) {
  if (b[1] < a[1]) return DIR_N;
  if (b[0] < a[0]) return DIR_W;
  if (b[1] > a[1]) return DIR_S;
  if (b[0] > a[0]) return DIR_E;
  return 0;
}
float DUNfacingAngle(int) { return 0; }
int DUNwalkerTask(ActTask*) { return 0; }
int DUNturnTask(ActTask*) { return 0; }
int DUNfollowCamera(ActTask*) { return 0; }
void DUNcloseWalkers() {}
int DUNcreateWalker(int) { return -1; }
void DUNdeleteWalker(int) {}
void DUNcmdWalk(ActTask* task) { GSQfault(task, "DUNcmdWalk"); }
void DUNresetWalkers() {
  std::memset(dunWalkers, 0, sizeof dunWalkers);
  dunCurrentWalkerNo = -1;
  dunWalkView = WalkView{};
  dunWalkView.cameraSetup = 1;
  std::memset(dunEventCounters, 0, sizeof dunEventCounters);
  dunAutoWalk = dunAutoWalkHold = 0;
}

}  // namespace kyr::dun
