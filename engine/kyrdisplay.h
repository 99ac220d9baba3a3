#pragma once
// What the engine's instruction groups use of the 3D game's display, model, texture,
// animation, camera and message code. That code registers its functions here at
// start-up (KYRsetDisplay); until it does, and in tests that install fakes, each call
// below goes to the registered function or, when there is none, logs one line and
// fails. The camera instruction (group 0x16) is registered by the camera code itself
// with GSQsetGroupHandler.
#include <cstdint>

#include "engine/act.h"

// The 3D game has DGL and MSQ modules of its own, beside the 2D game's of the
// same names: its functions live in namespace kyr.
namespace kyr {

// One texture slot as the file instructions see it.
struct KyrTexSlot {
  char name[260];     // file name without folder, "" when empty
  int32_t useCount;
  uint32_t celTable;  // script address of the cel table
  int32_t width, height;
};

struct KyrDisplay {
  // Messages.
  ActTask* (*msqStart)(uint32_t text, int list);
  int (*msqAllocSlot)(uint32_t text, ActTask* owner);
  int (*msqIsActive)();
  int (*msqRun)(ActTask* task);
  // Surfaces.
  int (*dglLoadBitmap)(int slot, const uint8_t* block, uint32_t size, uint32_t flags);
  // A script-space block that the surface keeps (and frees, also when it refuses it).
  int (*dglLoadSurface)(int slot, uint32_t block);
  int (*dglSetSurfaceInfo)(int slot, int kind, const uint32_t* args, int count);
  void (*dglSetColorKey)(int slot);
  void (*dglReleaseSurface)(int slot);
  int (*dglSurfaceWidth)(int slot);  // 0 when the slot holds no surface
  void (*dglCelFunction)(int slot, uint8_t* displayPart, uint16_t cel);
  // Textures, models, animations.
  int (*texLoadPath)(int slot, const char* path, uint32_t celTable);
  void (*texFree)(int slot);
  KyrTexSlot* (*texSlot)(int slot);  // null for a slot number outside the table
  int (*mdlLoad)(int slot, const char* path);
  void (*mdlFree)(int slot);
  void (*mdlInstance)(int slot, int source, int flag);
  int (*anmLoad)(int slot, const char* path);
  void (*anmFree)(int slot);
};
void KYRsetDisplay(const KyrDisplay& functions);
// What is registered now (to replace some of the functions only).
const KyrDisplay& KYRgetDisplay();

// The calls of the engine, by the names of the display code.
ActTask* MSQstart(uint32_t text, int list);
int MSQallocSlot(uint32_t text, ActTask* owner);
int MSQisActive();
int MSQrun(ActTask* task);  // exec callback of message tasks
int DGLloadBitmap(int slot, const uint8_t* block, uint32_t size, uint32_t flags);
int DGLloadSurface(int slot, uint32_t block);
int DGLsetSurfaceInfo(int slot, int kind, const uint32_t* args, int count);
void DGLsetColorKey(int slot);
void DGLreleaseSurface(int slot);
int DGLsurfaceWidth(int slot);
void DGLcelFunction(int slot, uint8_t* displayPart, uint16_t cel);
int TEXloadPath(int slot, const char* path, uint32_t celTable);
void TEXfree(int slot);
KyrTexSlot* TEXslot(int slot);
// The 256-colour variant of a texture file name ("c256\" in front); name may be out.
char* TEXmakeName256(const char* name, char* out, uint32_t outSize);
int MDLload(int slot, const char* path);
void MDLfree(int slot);
void MDLinstance(int slot, int source, int flag);
int ANMload(int slot, const char* path);
void ANMfree(int slot);

// Data of the display code that the instructions set.
extern char mdlFolder[260];       // the current model folder
extern uint32_t dunItemTable[2];  // the item table of both map sets (script address)
extern uint32_t dglBackListOn;    // the back display list draws only when non-zero

}  // namespace kyr
