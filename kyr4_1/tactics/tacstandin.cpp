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

uint32_t dunFieldScripts;
uint32_t DUNfieldScripts() { return dunFieldScripts; }

}  // namespace kyr::tac
