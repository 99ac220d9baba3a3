#include "fernel2/field/scene.h"

#include <cstring>

#include "engine/act.h"
#include "engine/snd.h"
#include "fernel2/field/cmd.h"
#include "fernel2/field/itm.h"
#include "fernel2/field/ply.h"
#include "fernel2/field/plycam.h"
#include "fernel2/field/sav.h"
#include "fernel2/field/utlmap.h"
#include "fernel2/gfx/bg.h"
#include "fernel2/gfx/bltcube.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqslot.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/sfx.h"
#include "fernel2/gfx/utl.h"

namespace {
constexpr uint32_t kKey = 10;
constexpr int kScriptSlot = 2, kItemSlot = 3, kEnemySlot = 4;
constexpr int kParticles = 39;

// The field's sheets: surface, image, cel file, whether in system memory.
const struct {
  int n;
  const char* image;
  const char* cel;
  bool sys;
} kSheets[] = {
    {33, "equip_ef.cnx", "equipef.cel", true}, {34, "wep_ef.cnx", "wepeff.cel", true},
    {36, "eff1.cnx", "comeff1.cel", true},     {56, "gimmick1.cnx", "gimmick1.cel", true},
    {35, "ringicon.cnx", "ricon.cel", true},   {37, "magic.cnx", "magic.cel", true},
    {50, "hp_bar.cnx", "hp_bar.cel", false},   {49, "messwin.cnx", "messwin.cel", true},
    {51, "info.cnx", "info.cel", true},        {kParticles, "particle.cnx", "particle.cel", true},
    {52, "gameover.cnx", "gameover.cel", true},
};

// The actors a field set-up made, to be replaced by the next one: the record and the
// life it had then, so that a record reused by another actor since is left alone.
struct Kept {
  uint32_t addr, serial;
  void keep(const void* r) { addr = ACTaddr(r), serial = ACTserial(r); }
  void remove() {
    void* r = ACTrecord(addr);
    if (r && ACTserial(r) == serial) ACTdelete(r);
    addr = serial = 0;
  }
};
Kept gCamera, gPlayer, gMainScript;

void forgetKept() {
  gCamera = gPlayer = gMainScript = Kept{};
  cmdCamera = nullptr;
}

enum class Setup { NewGame, Continue, Restart };

void markAll() { BGmarkDirty(nullptr); }

// Steps 1-5 of every field set-up, with the differences of the three kinds.
void buildField(Setup kind) {
  gmModeReady = 0;
  scrBackMode = 1;
  scrPresentMode = 0;
  bgRingWidth = 640, bgRingHeight = 480;
  actFreezeMask = 0;
  for (const auto& s : kSheets) {
    if (kind == Setup::Restart && s.n == kParticles) continue;
    if (s.sys) UTLloadCelSys(s.n, s.image, kKey, s.cel);
    else UTLloadCel(s.n, s.image, kKey, s.cel);
  }
  UTLloadGridSys(38, "telop.cnx", kKey, 256, 40);
  UTLsetHotspot(38, 112, 16);
  PLYloadSheet();
  SCRsetPaletteEntry(SCR_KEY_INDEX, 0, 0, 0);
  SCRresetFade();
  bltSetup();
  BGinitView();

  gmMode = GM_MODE_FIELD;
  if (kind == Setup::NewGame) {
    ACTfreeLists(0, 7);
    std::memset(actPointerTable, 0, sizeof actPointerTable);
  }
  if (kind == Setup::Continue) {
    gCamera.remove();
    gPlayer.remove();
    gMainScript.remove();
  }
  forgetKept();
  gCamera.keep(PLYcreateCamera());
  ActRecord* p = PLYcreate(kind == Setup::Restart ? PLY_KIND_RESTART : PLY_KIND);
  gPlayer.keep(p);

  GSQloadScript("initload.sq", kScriptSlot);
  ActRecord* main = GSQcreateTask(kScriptSlot, 1, 0);
  gMainScript.keep(main);
  actPointerTable[0] = ACTaddr(main);
  if (kind == Setup::NewGame) {
    actPointerTable[1] = ACTaddr(p);
    if (main) main->kind = GM_MAIN_SCRIPT_KIND;
  }
  GSQloadScript("item.sq", kItemSlot);
  ITMcheckData();
  GSQloadScript("enemy.sq", kEnemySlot);
}
}  // namespace


void GMsceneScreen() {
  gmModeReady = 0;
  scrBackMode = 7;
  scrPresentMode = 1;
  bgRingWidth = 640, bgRingHeight = 480;
  BGinitView();
  SFXstopBgm();
}

void GMsceneClear() {
  ACTfreeLists(0, 7);
  std::memset(actPointerTable, 0, sizeof actPointerTable);
  gmMode = GM_MODE_FIELD;
}

void GMsceneStart(uint32_t cube) {
  SCRresetFade();
  bltSetup();
  bltLoadCube(cube);
  GMsceneClear();
}

int GMnewGame(int logicOnly) {
  gmModeReady = 0;
  UTLresetMapSlots();
  UTLloadGrid(15, "sysfont.cnx", kKey, 8, 8);
  UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
  UTLfill(0, nullptr, 0);
  buildField(Setup::NewGame);
  UTLresetMapSlots();
  ITMnewGame();
  SAVloadSystem();
  markAll();
  gmModeReady = 1;
  return logicOnly;
}

int GMcontinue(int logicOnly) {
  gmModeReady = 0;
  // The save is read first: one that cannot be loaded leaves the game as it was and
  // the title comes back, rather than a field over whatever state was left.
  int loaded = gmLoadChoice < 16 ? SAVloadSlot(int(gmLoadChoice)) : SAVloadCleared(int(gmLoadChoice & 15));
  if (!loaded) {
    gmMode = GM_MODE_TITLE;
    return logicOnly;
  }
  ACTfreeLists(3, 4);
  UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
  markAll();
  SNDstopAll();
  buildField(Setup::Continue);
  gmModeReady = 1;
  return logicOnly;
}

int GMrestart(int logicOnly) {
  gmModeReady = 0;
  UTLresetMapSlots();
  SNDstopAll();
  ACTfreeLists(0, 8);
  UTLfill(SCR_COMPOSITE, nullptr, SCR_KEY_INDEX);
  markAll();
  buildField(Setup::Restart);
  gmModeReady = 1;
  return logicOnly;
}
