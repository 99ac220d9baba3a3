#include "fernel2/field/scene.h"

#include "fernel2/field/gm.h"

namespace {
int emptyScene(int logicOnly) {
  gmModeReady = 0;
  gmMode = 0;
  gmModeReady = 1;
  return logicOnly;
}
}  // namespace

int GMopening(int logicOnly) { return emptyScene(logicOnly); }
int ENDinit(int logicOnly) { return emptyScene(logicOnly); }
int GMtitle(int logicOnly) { return emptyScene(logicOnly); }
int GMnewGame(int logicOnly) { return emptyScene(logicOnly); }
int GMcontinue(int logicOnly) { return emptyScene(logicOnly); }
int GMrestart(int logicOnly) { return emptyScene(logicOnly); }
