#pragma once
// What the commands of script group 0x1F share (crpcmd.h holds the group's table):
// the instruction at a task's ip, running an entry of an entry table, and the frame
// period a kind and value give.
#include <cstdint>

#include "engine/act.h"
#include "engine/gsq.h"

namespace kyr::tac {

// The frame period sub-op 6 sets from its kind and value, -1 for a kind that leaves it.
int CRPperiodFor(int kind, int value, const uint8_t* options);

// Shared by the commands: the 4-byte instruction at the task's ip and its bytes (null
// after the interpreter's fault when it does not lie in the script space).
struct CrpInstr {
  const uint8_t* p;
  uint32_t ip;
  uint8_t b(int k) const { return p[k]; }
  uint32_t w(int k) const { return LEget32(p + 4 * k); }
};
bool CRPinstr(ActTask* task, uint32_t size, CrpInstr* out);
// Runs entry k of an entry table synchronously on the task; false when the task
// ended meanwhile.
bool CRPrunEntry(ActTask* task, uint32_t table, int k);

}  // namespace kyr::tac
