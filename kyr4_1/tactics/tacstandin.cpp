#include "kyr4_1/tactics/tacstandin.h"

#include "kyr4_1/display/rdrpass.h"

namespace kyr::tac {

uint32_t btlFieldScripts;
uint32_t btlSubImage;

void SCNsetRotation(ActTask* task) {
  if (!task) return;
  constexpr float kRadians = 0.0000958738f;  // 2 pi / 65536
  rdr::RenderRecord* r = rdr::RDRtaskRecord(task);
  for (int i = 0; i < 3; i++) r->rot[i] = float(task->angle[i]) * kRadians;
}

void BTLstageToRender(ActTask* task) {
  if (!task) return;
  int32_t x = task->vecA[0], lateral = task->vecA[1], height = task->vecA[2];
  task->pos[0] = lateral / 48;
  task->pos[1] = height / 48;
  task->pos[2] = int32_t(-int64_t(x) / 48);
}

uint32_t dunFieldScripts;
uint32_t DUNfieldScripts() { return dunFieldScripts; }

}  // namespace kyr::tac
