/*
 * Lets the 3D game's script engine run without its display: the functions here are handed to the
 * engine as display and tactics hooks, and they mostly append a text line to one shared log and
 * return a plausible result. Textures, surface widths and message slots are kept in fixed arrays
 * that kyrFakeClear resets together with the log. kyrFakeStartRun brings up a whole run,
 * kyrFakeRunFrames moves it on, and kyrFakeCalls and kyrFakeCalled read the log.
 */
#include "tools/discs/kyrfake.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/act.h"
#include "engine/bld.h"
#include "engine/gsq.h"
#include "engine/mth.h"
#include "engine/ovl.h"
#include "engine/svd.h"
#include "engine/kyrtactics.h"
#include "kyr4_1/display/cam.h"
#include "platform/backend/headless/headless_clock.h"

using namespace kyr;

namespace {

std::vector<std::string> calls;
KyrTexSlot texSlots[256];
int surfaceWidths[128];
ActTask* msgOwners[16];
bool msgUsed[16];

// Declared apart from its definition because GCC does not take the attribute after the declarator
// of a definition; it lets the compiler check the arguments against the format.
void log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void log(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  calls.push_back(buf);
}

// Hands out the lowest free slot; with all 16 taken it returns -1 and logs nothing.
int allocSlot(uint32_t text, ActTask* owner) {
  for (int i = 0; i < 16; i++) {
    if (msgUsed[i]) continue;
    msgUsed[i] = true;
    msgOwners[i] = owner;
    log("MSQallocSlot %08X %d", text, i);
    return i;
  }
  return -1;
}

ActTask* msqStart(uint32_t text, int list) {
  ActTask* t = ACTcreate(&MSQrun, list);
  // Logged before the null check, so a start that got no task is in the log too.
  log("MSQstart %08X %d", text, list);
  if (!t) return nullptr;
  t->flags |= ACT_MESSAGE;
  t->msgSlot = allocSlot(text, t);
  return t;
}
int msqIsActive() {
  for (bool u : msgUsed)
    if (u) return 1;
  return 0;
}
// A message runs for one frame and is done; a script task that took it goes on with
// its script, as after the real runner's end.
int msqRun(ActTask* t) {
  log("MSQrun %d", t->msgSlot);
  // The slot is -1 when allocSlot found none free.
  if (t->msgSlot >= 0 && t->msgSlot < 16) msgUsed[t->msgSlot] = false;
  if (!(t->flags & ACT_MESSAGE)) t->exec = SPCfuncId(&GSQrun);
  gsqYield = 1;
  return 1;
}

int texLoadPath(int slot, const char* path, uint32_t cels) {
  log("TEXloadPath %d %s %08X", slot, path, cels);
  if (slot < 0 || slot >= 256) return 0;
  // Only the part after the last backslash is kept: "Grp\c256\a.bmp" becomes "a.bmp".
  const char* b = std::strrchr(path, '\\');
  std::snprintf(texSlots[slot].name, sizeof texSlots[slot].name, "%s", b ? b + 1 : path);
  texSlots[slot].useCount = 0;
  texSlots[slot].celTable = cels;
  texSlots[slot].width = texSlots[slot].height = 256;
  return 1;
}
void texFree(int slot) {
  log("TEXfree %d", slot);
  if (slot >= 0 && slot < 256) texSlots[slot] = KyrTexSlot{};
}
KyrTexSlot* texSlot(int slot) { return slot >= 0 && slot < 256 ? &texSlots[slot] : nullptr; }

void step(ActTask* t) {
  log("group %02X", SPCread8(t->ip));
  t->ip += 4;
}

}  // namespace

void KYRinstallFakes() {
  kyrFakeClear();
  KyrDisplay d{};
  d.msqStart = msqStart;
  d.msqAllocSlot = allocSlot;
  d.msqIsActive = msqIsActive;
  d.msqRun = msqRun;
  d.dglLoadBitmap = [](int slot, const uint8_t*, uint32_t size, uint32_t flags) {
    log("DGLloadBitmap %d %u %X", slot, size, flags);
    return 1;
  };
  d.dglLoadSurface = [](int slot, uint32_t block) {
    log("DGLloadSurface %d %u", slot, block ? 1u : 0u);
    return 1;
  };
  d.dglSetSurfaceInfo = [](int slot, int kind, const uint32_t* args, int n) {
    std::string s = "DGLsetSurfaceInfo " + std::to_string(slot) + " " + std::to_string(kind);
    // Arguments of kind 6 are logged only as 0 or 1, by whether they are nonzero; those of other
    // kinds as they are.
    for (int i = 0; i < n; i++) s += " " + std::to_string(kind == 6 ? args[i] != 0 : args[i]);
    calls.push_back(s);
    return 1;
  };
  d.dglSetColorKey = [](int slot) { log("DGLsetColorKey %d", slot); };
  d.dglReleaseSurface = [](int slot) { log("DGLreleaseSurface %d", slot); };
  d.dglSurfaceWidth = [](int slot) { return slot >= 0 && slot < 128 ? surfaceWidths[slot] : 0; };
  d.dglCelFunction = [](int slot, uint8_t*, uint16_t cel) { log("DGLcelFunction %d %u", slot, cel); };
  d.texLoadPath = texLoadPath;
  d.texFree = texFree;
  d.texSlot = texSlot;
  d.mdlLoad = [](int slot, const char* path) {
    log("MDLload %d %s", slot, path);
    return 1;
  };
  d.mdlFree = [](int slot) { log("MDLfree %d", slot); };
  d.mdlInstance = [](int slot, int source, int flag) { log("MDLinstance %d %d %d", slot, source, flag); };
  d.anmLoad = [](int slot, const char* path) {
    log("ANMload %d %s", slot, path);
    return 1;
  };
  d.anmFree = [](int slot) { log("ANMfree %d", slot); };
  KYRsetDisplay(d);
  KyrTactics tac{};
  tac.appResetClock = [] { log("APPresetClock"); };
  KYRsetTactics(tac);
  kyr::cam::CAMregister();
  for (int g = 0x1B; g <= 0x1F; g++) GSQsetGroupHandler(g, step);
}

const std::vector<std::string>& kyrFakeCalls() { return calls; }

// KYRinstallFakes and kyrFakeStartRun call this too, so a width set with kyrFakeSetSurfaceWidth
// has to come after them or it goes back to 256.
void kyrFakeClear() {
  calls.clear();
  for (auto& t : texSlots) t = KyrTexSlot{};
  for (int& w : surfaceWidths) w = 256;
  for (int i = 0; i < 16; i++) msgUsed[i] = false, msgOwners[i] = nullptr;
}

bool kyrFakeCalled(const std::string& prefix) {
  // A plain prefix match: "TEXfree 1" also finds "TEXfree 12".
  for (const auto& c : calls)
    if (c.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

void kyrFakeSetSurfaceWidth(int slot, int width) {
  if (slot >= 0 && slot < 128) surfaceWidths[slot] = width;
}

int kyrFakeStartRun() {
  BLDselect(BLD_KYR4_1);
  if (!OVLinit(ovlBankTable)) return 0;
  ACTinit();
  GSQinstallEngineGroups();
  // Comes after the engine's groups, so that the handlers set here are the last ones registered.
  KYRinstallFakes();
  kyrFakeClear();
  kyr::cam::CAMreset();
  // Emptied before SVDinit receives it, which gives the run no save folder.
  kyr::appSaveFolder[0] = 0;
  SVDinit(SVD_BUILD_3D, SvdStores{gsqFlags, GSQ_FLAGS, gsqVars, GSQ_VARS, kyr::appSaveFolder});
  GSQclearVars();
  return 1;
}

void kyrFakeRunFrames(long frames) {
  for (long f = 0; f < frames; f++) {
    // Tasks and events see the clock as it stood before this frame's 32 ms; ten frames move it by
    // 320.
    ACTexecAll();
    GSQrunEvents();
    plat::headless::advanceClock(32);
  }
}
