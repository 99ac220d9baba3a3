/*
 * Stands between the engine's instructions and the 3D game's display code. Callers use the plain
 * functions, each of which goes through one table of function pointers that KYRsetDisplay fills;
 * an entry left null makes its call log a line and return a failure value. The display code
 * therefore has to register before its results count, and tests can put fakes in its place.
 */
#include "engine/kyrdisplay.h"

#include <cstdio>
#include <cstring>

#include "platform/debug.h"

namespace kyr {

char mdlFolder[260];
uint32_t dunItemTable[2];
uint32_t dglBackListOn = 1;

namespace {
// Static storage, so every pointer is null until the first registration.
KyrDisplay kyrD;

void missing(const char* name) { plat::debugPrintf("%s : no display code\n", name); }
}  // namespace

// Replaces the whole table by a copy. To change a few functions, copy KYRgetDisplay(), edit the
// copy and register that, or the rest become null.
void KYRsetDisplay(const KyrDisplay& functions) { kyrD = functions; }
const KyrDisplay& KYRgetDisplay() { return kyrD; }

// Each call forwards to the registered function, or logs and fails.
#define KYR_CALL(field, name, fail, ...) \
  if (!kyrD.field) {                     \
    missing(name);                       \
    return fail;                         \
  }                                      \
  return kyrD.field(__VA_ARGS__)

ActTask* MSQstart(uint32_t text, int list) { KYR_CALL(msqStart, "MSQstart", nullptr, text, list); }
// Fails with -1, where the other int calls fail with 0.
int MSQallocSlot(uint32_t text, ActTask* owner) { KYR_CALL(msqAllocSlot, "MSQallocSlot", -1, text, owner); }
int MSQisActive() { KYR_CALL(msqIsActive, "MSQisActive", 0); }
int MSQrun(ActTask* task) { KYR_CALL(msqRun, "MSQrun", 0, task); }
int DGLloadBitmap(int slot, const uint8_t* block, uint32_t size, uint32_t flags) {
  KYR_CALL(dglLoadBitmap, "DGLloadBitmap", 0, slot, block, size, flags);
}
int DGLloadSurface(int slot, uint32_t block) { KYR_CALL(dglLoadSurface, "DGLloadSurface", 0, slot, block); }
int DGLsetSurfaceInfo(int slot, int kind, const uint32_t* args, int count) {
  KYR_CALL(dglSetSurfaceInfo, "DGLsetSurfaceInfo", 0, slot, kind, args, count);
}
// The empty macro argument turns the failure into a bare return, as a void function needs.
void DGLsetColorKey(int slot) { KYR_CALL(dglSetColorKey, "DGLsetColorKey", , slot); }
void DGLreleaseSurface(int slot) { KYR_CALL(dglReleaseSurface, "DGLreleaseSurface", , slot); }
int DGLsurfaceWidth(int slot) { KYR_CALL(dglSurfaceWidth, "DGLsurfaceWidth", 0, slot); }
void DGLcelFunction(int slot, uint8_t* displayPart, uint16_t cel) {
  KYR_CALL(dglCelFunction, "DGLcelFunction", , slot, displayPart, cel);
}
int TEXloadPath(int slot, const char* path, uint32_t celTable) {
  KYR_CALL(texLoadPath, "TEXloadPath", 0, slot, path, celTable);
}
void TEXfree(int slot) { KYR_CALL(texFree, "TEXfree", , slot); }
KyrTexSlot* TEXslot(int slot) { KYR_CALL(texSlot, "TEXslot", nullptr, slot); }
int MDLload(int slot, const char* path) { KYR_CALL(mdlLoad, "MDLload", 0, slot, path); }
void MDLfree(int slot) { KYR_CALL(mdlFree, "MDLfree", , slot); }
void MDLinstance(int slot, int source, int flag) { KYR_CALL(mdlInstance, "MDLinstance", , slot, source, flag); }
int ANMload(int slot, const char* path) { KYR_CALL(anmLoad, "ANMload", 0, slot, path); }
void ANMfree(int slot) { KYR_CALL(anmFree, "ANMfree", , slot); }

char* TEXmakeName256(const char* name, char* out, uint32_t outSize) {
  // Built here first because name and out may be the same buffer, which snprintf must not both
  // read and write. Long names are cut to 259 characters, then to outSize.
  char tmp[260];
  std::snprintf(tmp, sizeof tmp, "c256\\%s", name);
  std::snprintf(out, outSize, "%s", tmp);
  return out;
}

}  // namespace kyr
