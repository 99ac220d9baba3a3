/*
 * Gives the script commands their common steps: fetching the instruction at a task's ip, calling
 * an entry of a table, and turning a kind and value into a frame period.
 */
#include "kyr4_1/tactics/crpins.h"

#include "engine/spc.h"

namespace kyr::tac {

bool CRPinstr(ActTask* task, uint32_t size, CrpInstr* out) {
  out->ip = task->ip;
  out->p = GSQinstr(task, size);
  return out->p != nullptr;
}

bool CRPrunEntry(ActTask* task, uint32_t table, int k) {
  if (!table) return true;
  uint32_t entry = SPCread32(table + 4 * uint32_t(k));
  if (!entry) return true;
  // The called script may end the task and its record may be reused, so the serial is compared,
  // not the pointer.
  uint32_t serial = ACTserial(task);
  GSQcall(task, entry);
  return ACTserial(task) == serial;
}

int CRPperiodFor(int kind, int value, const uint8_t* o) {
  int m = o ? o[59] : 0, b = o ? o[60] : 0, display = o ? o[56] : 0;
  // Doubles a setting but adds at least 2: 0 gives 2, 1 gives 3 and 3 gives 6, so a period is not
  // multiplied by 0.
  auto speed = [](int s) { return s + (s > 2 ? s : 2); };
  switch (kind) {
    case 0:
    case 1: return value;
    case 2: return value * speed(m);
    case 3: return speed(b) * value;
    case 4: return display == 1 || display == 2 ? speed(m) * 8 : 32;
    default: return -1;
  }
}

}  // namespace kyr::tac
