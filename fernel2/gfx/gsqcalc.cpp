/*
 * Runs one expression instruction at the actor's pc against the shared registers GsqRegs, then
 * moves the pc past it. GSQ_calc reads the operands that the group's layout names and passes them
 * to GSQcalc for a value or to tableStore for a write. Register numbers are checked before a
 * register is used, and table addresses go through SPCpeek, so a bad one is logged instead of
 * followed.
 */
#include "fernel2/gfx/gsqcalc.h"

#include <climits>

#include "engine/gsq.h"
#include "engine/spc.h"
#include "fernel2/gfx/gsqexec.h"
#include "fernel2/gfx/gsqslot.h"
#include "platform/debug.h"

namespace {

// Bytes of each group's instruction.
constexpr uint32_t kSize[16] = {4, 8, 8, 12, 12, 12, 8, 8, 8, 12, 12, 12, 8, 4, 4, 4};

// Unsigned arithmetic lets a negative index step back without signed overflow: a = 0x1000 with b =
// -1 gives 0x0FFC.
uint32_t tableAddr(int32_t a, int32_t b) { return uint32_t(a) + 4 * uint32_t(b); }

// The table store of groups 9-12.
void tableStore(uint32_t k, int32_t a, int32_t b, int32_t value) {
  if (k != 30) GSQfatal("Calculation error");
  uint8_t* p = SPCpeek(tableAddr(a, b), 4);
  if (!p) {
    plat::debugPrintf("GSQcalc : no table word at %08X\n", tableAddr(a, b));
    return;
  }
  uint32_t v = uint32_t(value);
  // Stored byte by byte, low byte first, to match LEget32 in operator 30 whatever the address's
  // alignment.
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

int32_t GSQcalc(uint32_t k, int32_t a, int32_t b) {
  uint32_t ua = uint32_t(a), ub = uint32_t(b);
  switch (k) {
    case 2: return int32_t(ua * ub);
    case 3:
      if (b == 0) GSQfatal("Division by 0");
      // This quotient does not fit in 32 bits, and the plain division would be undefined
      // behaviour.
      if (a == INT_MIN && b == -1) return INT_MIN;
      return a / b;
    case 4: return int32_t(ua + ub);
    case 5: return int32_t(ua - ub);
    // Only the low five bits of the count are used, so a shift by 33 shifts by 1.
    case 6: return int32_t(ua << (ub & 31));
    case 7: return a >> (ub & 31);
    case 8: return a < b;
    case 9: return a <= b;
    case 10: return a > b;
    case 11: return a >= b;
    case 12: return a == b;
    case 13: return a != b;
    case 14: return int32_t(ua & ub);
    case 15: return int32_t(ua ^ ub);
    case 16: return int32_t(ua | ub);
    case 30: {
      const uint8_t* p = SPCpeek(tableAddr(a, b), 4);
      if (!p) {
        plat::debugPrintf("GSQcalc : no table word at %08X\n", tableAddr(a, b));
        return 0;
      }
      return int32_t(LEget32(p));
    }
    case 31: {
      uint32_t l = GSQgetLabel(a, ub);
      if (!l) plat::debugPrintf("GSQcalc : no label %u in data slot %d\n", ub, a);
      return int32_t(l);
    }
    default:
      GSQfatal("Calculation error");
  }
}

void GSQ_calc(ActRecord* a) {
  // Four bytes are enough to learn the group; the second fetch covers its full length.
  const uint8_t* w = GSQexecInstr(a, 4);
  if (!w) return;
  uint8_t g = w[0] & 15;
  uint32_t size = kSize[g];
  const uint8_t* p = GSQexecInstr(a, size);
  if (!p) return;
  if (g >= 13) {
    a->pc += 4;
    return;
  }
  uint32_t k = p[1];
  uint16_t d = LEget16(p + 2);
  // Register operands by layout: A at byte 4, B at byte 6 (groups 6 and 12) or 8.
  bool hasA = g == 2 || g == 3 || g == 6 || g == 8 || g == 9 || g == 12;
  int bAt = (g == 6 || g == 12) ? 6 : (g == 5 || g == 11) ? 8 : 0;
  // An operand the layout lacks counts as register 0, which passes the range check below.
  uint16_t ra = hasA ? LEget16(p + 4) : 0, rb = bAt ? LEget16(p + bAt) : 0;
  if (d >= GSQ_REGS || ra >= GSQ_REGS || rb >= GSQ_REGS) {
    GSQexecFault(a, "register out of range", size);
    return;
  }
  int32_t* R = GsqRegs;
  int32_t i4 = size >= 8 ? int32_t(LEget32(p + 4)) : 0, i8 = size >= 12 ? int32_t(LEget32(p + 8)) : 0;
  switch (g) {
    case 0: R[d] = GSQgetInput(k); break;
    case 1: R[d] = GSQgetOperand(a, k, i4); break;
    case 2: R[d] = GSQgetOperand(a, k, R[ra]); break;
    case 3: R[d] = GSQcalc(k, R[ra], i8); break;
    case 4: R[d] = GSQcalc(k, i4, i8); break;
    case 5: R[d] = GSQcalc(k, i4, R[rb]); break;
    case 6: R[d] = GSQcalc(k, R[ra], R[rb]); break;
    case 7: GSQsetOperand(a, k, i4, R[d]); break;
    case 8: GSQsetOperand(a, k, R[ra], R[d]); break;
    case 9: tableStore(k, R[ra], i8, R[d]); break;
    case 10: tableStore(k, i4, i8, R[d]); break;
    case 11: tableStore(k, i4, R[rb], R[d]); break;
    case 12: tableStore(k, R[ra], R[rb], R[d]); break;
  }
  a->pc += size;
}
