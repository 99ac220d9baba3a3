#pragma once
// The scene pass of a drawn frame: every drawable task of the 32 task lists becomes
// render records (its display part as it is, or a billboard or a kind-18 object made
// from its 16.16 values), then the renderer draws them as one scene. Small
// constructors make the plate and model tasks that maps and exploration place.
#include <cstdint>

#include "engine/act.h"
#include "kyr4_1/display/dglbits.h"
#include "kyr4_1/display/mtx.h"
#include "kyr4_1/display/rdrpass.h"

namespace kyr::scn {

// The task flags the pass reads are the display bits of dglbits.h: DGL_RENDER_RECORD
// (float form), DGL_FRONT_LIST and DGL_BACK_LIST (skipped), DGL_HIDDEN,
// DGL_DRAW_HOOK (the draw function), DGL_SCREEN_SPRITE (a kind-18 object), DGL_AS_3D
// (drawn at once by SCNdrawTask) and DGL_FACING_QUAD (a billboard).

// Display flags of a billboard or kind-18 object.
constexpr uint32_t SCN_SIZE_GIVEN = 0x8;
constexpr uint32_t SCN_USE_ANGLES = 0x400;
constexpr uint32_t SCN_CARRIED = 0x610F0000;  // display bits a made record keeps
constexpr uint32_t SCN_COLOURS = 0x70000;     // the record reads its colour words

// The draw function of a task: a callback id at +148.
using SceneDrawFn = void (*)(ActTask* task);
constexpr uint32_t kDrawFunctionOffset = 148;
void SCNsetDrawFunction(ActTask* task, SceneDrawFn fn);

void SCNdrawScene();
// A task of a display list with SCN_AT_ONCE, drawn as a scene of its own.
void SCNdrawTask(ActTask* task);
// Null (with nothing written) when the pool gives no task.
ActTask* SCNcreatePlate(int list, int texture, int cel, const mtx::Vec3* position, const mtx::Vec3* rotation,
                        const mtx::Vec3* scale);
ActTask* SCNcreateModel(int list, int modelSlot, const mtx::Vec3* position, const mtx::Vec3* rotation,
                        const mtx::Vec3* scale);
void SCNsetRotation(ActTask* task);

// Every record the pass submits, for tools and tests (null: none).
using RecordLog = void (*)(const rdr::RenderRecord& record);
void SCNsetRecordLog(RecordLog log);

}  // namespace kyr::scn
