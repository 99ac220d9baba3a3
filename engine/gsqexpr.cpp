/*
 * Runs script expression instructions against one task, gsqVars and the task's extension memory.
 * Each handler fetches its instruction at t->ip, gathers operands as raw 32-bit patterns, computes
 * or compares them, then moves t->ip to the next instruction or a branch target. The width decides
 * whether a pattern is treated as integer or float. t->ip must stay put until the work is
 * finished, because immediates, branch words and log lines are located from it. GSQexprInstall
 * connects the handlers to the interpreter, which has to happen before scripts use these groups.
 */
#include "engine/gsqexpr.h"

#include <cmath>
#include <cstring>

#include "engine/gsq.h"
#include "engine/mth.h"
#include "platform/debug.h"
#include "platform/lebytes.h"

namespace {

// The values match the top two bits of a list item and the group number minus its family's first
// group, so their order is fixed. WFLOAT follows W32, which lets width >= W32 cover both four-byte
// kinds.
enum { W8, W16, W32, WFLOAT };
// The values are the two-bit space fields of the mode byte. Zero means an immediate as a source,
// but no operand as a destination or left side.
enum { SP_IMM, SP_VARS, SP_TASK, SP_EXT };

float asFloat(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
uint32_t asBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

uint32_t bytesOf(int width) { return width == W8 ? 1 : width == W16 ? 2 : 4; }

// Null means no addressable bytes: immediates and variables get it by design, extension memory
// when SPCptr cannot supply the operand's full width.
uint8_t* spacePtr(ActTask* t, int space, uint32_t index, int width) {
  if (space == SP_TASK) return reinterpret_cast<uint8_t*>(t) + index;  // index <= 255
  if (space == SP_EXT) return SPCptr(t->ext + index, bytesOf(width));
  return nullptr;
}

// A value of the width; 8- and 16-bit record values are sign-extended, a variable is
// read whole.
uint32_t readSpace(ActTask* t, int space, uint32_t index, int width) {
  if (space == SP_VARS) return uint32_t(gsqVars[index & 0xFF]);
  uint8_t* p = spacePtr(t, space, index, width);
  if (!p) {
    if (space != SP_EXT) plat::debugPrintf("GSQrun : operand space %d has no storage\n", space);
    return 0;
  }
  switch (width) {
    // Byte 0xFE becomes 0xFFFFFFFE, so signed comparisons and wider arithmetic see -2.
    case W8: return uint32_t(int32_t(int8_t(p[0])));
    case W16: return uint32_t(int32_t(LEgetI16(p)));
    default: return LEget32(p);
  }
}

// A variable keeps the low 8 or 16 bits of a narrow result, zero-extended, unless it
// takes the whole result (the assignment lists).
void writeSpace(ActTask* t, int space, uint32_t index, int width, uint32_t v, bool wholeVar = false) {
  if (space == SP_VARS) {
    // Adding -1 to a variable holding 0 at W8 gives 0xFFFFFFFF; 0xFF is stored, or all 32 bits
    // when wholeVar is set.
    gsqVars[index & 0xFF] = int32_t(wholeVar || width >= W32 ? v : width == W8 ? v & 0xFF : v & 0xFFFF);
    return;
  }
  uint8_t* p = spacePtr(t, space, index, width);
  if (!p) return;
  // The index may be odd, so bytes are copied instead of storing through a wider pointer.
  // Neighbouring bytes beyond the width keep their values.
  std::memcpy(p, &v, bytesOf(width));
}

int32_t i16At(ActTask* t, uint32_t index) { return int32_t(readSpace(t, SP_TASK, index, W16)); }
int32_t i32At(ActTask* t, uint32_t index) { return int32_t(readSpace(t, SP_TASK, index, W32)); }
float fAt(ActTask* t, uint32_t index) { return asFloat(readSpace(t, SP_TASK, index, W32)); }
void setTask(ActTask* t, uint32_t index, int width, uint32_t v) { writeSpace(t, SP_TASK, index, width, v); }

// Applies the operator of the width and stores the result; a fault stores nothing.
void apply(ActTask* t, int space, uint32_t index, int width, int op, uint32_t right, bool wholeVar = false) {
  // The old value is read even for plain assignment, since the operator is not examined until
  // later.
  uint32_t left = readSpace(t, space, index, width), r;
  if (width == WFLOAT) {
    r = GSQfloatOp(op, left, right);
  } else if (!GSQintOp(op, left, right, &r)) {
    // As with a bad word, the task's turn ends here: a loop that faults would
    // otherwise fault all through the turn's budget, every frame.
    plat::debugPrintfCounted("GSQrun : division fault at %08X\n", t->ip);
    // The caller still advances t->ip, so the next turn resumes after this instruction. In an
    // assignment list the remaining items are still applied first.
    gsqYield = 1;
    return;
  }
  writeSpace(t, space, index, width, r, wholeVar);
}

int compare(int width, int op, uint32_t a, uint32_t b) {
  return width == WFLOAT ? GSQfloatCompare(op, a, b) : GSQintCompare(op, a, b);
}

// Special sources of the assignment and condition lists.
uint32_t special(int s) {
  // Codes 48-51 put a mouse coordinate in the upper half, so 10 becomes 0xA0000. Code 52 packs
  // both: x = 3, y = 2 gives 0x00020003. Callers pass only 48-55, which leaves 55 for the default.
  switch (s) {
    case 48: case 50: return uint32_t(gsqMouseX) << 16;
    case 49: case 51: return uint32_t(gsqMouseY) << 16;
    case 52: return uint32_t(gsqMouseY) << 16 | (uint32_t(gsqMouseX) & 0xFFFF);
    case 53: return gsqPadPressed;
    case 54: return gsqPadHeld;
    default: return gsqPadRepeat;
  }
}

// Walks the items of a list from addr to its 0xFF word; calls item for each. false
// when the list runs out of the script space.
template <class F>
bool eachItem(uint32_t& addr, int source, F item) {
  for (;;) {
    const uint8_t* p = SPCptr(addr, 4);
    if (!p) return false;
    // The terminator is tested before the width is decoded, because 0xFF would otherwise read as a
    // float item.
    if (p[0] == 0xFF) {
      addr += 4;
      return true;
    }
    int width = p[0] >> 6;
    // Only a 32-bit or float immediate needs a second word. Special sources follow the same rule,
    // so their items are also 8 bytes in an immediate list of those widths.
    uint32_t size = (source == SP_IMM && width >= W32) ? 8 : 4;
    p = SPCptr(addr, size);
    if (!p) return false;
    // Items take effect as they are reached; if the list later runs out, earlier assignments
    // remain.
    item(p, width);
    addr += size;
  }
}

uint32_t itemRight(ActTask* t, const uint8_t* p, int width, int source) {
  switch (source) {
    case SP_IMM:
      if (width == W8) return uint32_t(int32_t(int8_t(p[2])));
      if (width == W16) return uint32_t(int32_t(int16_t(LEget16(p + 2))));
      return LEget32(p + 4);
    case SP_VARS: case SP_TASK: case SP_EXT: return readSpace(t, source, p[2], width);
    default: return 0;
  }
}

// Right operand of groups 2-9 and the size of the instruction before any target word.
uint32_t opRight(ActTask* t, const uint8_t* in, int width, int source, bool firstGroup, uint32_t* size) {
  *size = 4;
  if (source != SP_IMM) return readSpace(t, source, in[3], width);
  // Groups 2 and 6 keep the immediate in the instruction's last byte, where 0xFF means -1, so no
  // extra word follows.
  if (firstGroup) return uint32_t(int32_t(int8_t(in[3])));
  *size = 8;
  const uint8_t* w = SPCptr(t->ip + 4, 4);
  if (!w) return 0;
  return width == W16 ? uint32_t(int32_t(int16_t(LEget16(w)))) : LEget32(w);
}

// fm(v, s): the fixed-point product of the motion functions.
int32_t fm(int32_t v, int32_t s) {
  // The low half is taken as signed without raising the high half to compensate. For v = 0x8000
  // and s = 65536 the result is -32768, not 32768. The ellipse and sphere tests depend on this, so
  // a plain 64-bit product is no substitute.
  int64_t hi = int64_t(v >> 16) * s;
  int64_t lo = (int64_t(int16_t(uint16_t(v & 0xFFFF))) * s) >> 16;
  return int32_t(uint32_t(uint64_t(hi + lo)));
}
// These helpers wrap modulo 2^32 through unsigned types, avoiding the undefined behaviour of
// signed overflow.
int32_t mul(int64_t a, int64_t b) { return int32_t(uint32_t(uint64_t(a * b))); }
int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

void motion(ActTask* t, int fn, int vecSel, int axes) {
  int32_t* V = vecSel ? t->vecA : t->pos;
  bool absolute = axes & 8;
  // With bit 3 of axes the offset is measured from the centre; without it the offset is added to
  // the current value, so repeated calls accumulate.
  auto base = [&](int i) { return absolute ? t->centre[i] : V[i]; };
  auto sinA = [&](int i) { return MTHsin(t->angle[i]); };
  auto cosA = [&](int i) { return MTHcos(t->angle[i]); };
  switch (fn) {
    case 0:
      for (int i = 0; i < 3; i++) {
        if (!(axes & (1 << i))) continue;
        // Velocity changes before it is applied. With position 100, centre 50 and acceleration 3,
        // a resting axis gets velocity -3 and position 97. Being exactly at the centre counts as
        // above it.
        t->vel[i] = V[i] < t->centre[i] ? add(t->vel[i], t->acc[i]) : sub(t->vel[i], t->acc[i]);
        V[i] = add(V[i], t->vel[i]);
      }
      break;
    case 1: case 2: case 3:
      // Function 1 uses plus sine on each axis, function 2 minus cosine, and function 3 mixes
      // them: sine on x, minus cosine on y and z.
      if (axes & 1)
        V[0] = fn == 2 ? sub(base(0), mul(cosA(0), t->radius[0])) : add(base(0), mul(sinA(0), t->radius[0]));
      for (int i = 1; i < 3; i++) {
        if (!(axes & (1 << i))) continue;
        V[i] = fn == 1 ? add(base(i), mul(sinA(i), t->radius[i])) : sub(base(i), mul(cosA(i), t->radius[i]));
      }
      break;
    case 4: {
      // The signed 16-bit radii become 16.16 values here, because fm removes the trigonometric
      // scale of 65536 again.
      int32_t X = mul(int16_t(t->radius[0]), 65536), Y = mul(int16_t(t->radius[1]), 65536),
              Z = mul(int16_t(t->radius[2]), 65536);
      // Each flag selects a plane: 4 is x-y, 2 is x-z, 1 is y-z. A coordinate shared by two
      // selected planes is scaled twice, and since fm rounds each time, the order of these lines
      // affects the result.
      if (axes & 4) X = fm(X, cosA(2)), Y = fm(Y, sinA(2));
      if (axes & 2) Z = fm(Z, cosA(1)), X = fm(X, -sinA(1));
      if (axes & 1) Y = fm(Y, cosA(0)), Z = fm(Z, sinA(0));
      // A coordinate moves if either plane containing it was selected, hence the two-bit masks 6,
      // 5 and 3.
      if (axes & 6) V[0] = add(base(0), X);
      if (axes & 5) V[1] = add(base(1), Y);
      if (axes & 3) V[2] = add(base(2), Z);
      break;
    }
    case 5: {
      // Only radius[2] counts here, and the three axis bits are ignored. With radius 3 and all
      // angles zero, x moves by 3 * 65536 while y and z stay.
      int32_t r = int16_t(t->radius[2]);
      int32_t a = mul(r, cosA(2)), b = mul(r, sinA(2));
      int32_t X = fm(a, cosA(1)), tt = fm(a, sinA(1));
      int32_t P = fm(b, cosA(0)), Q = fm(tt, cosA(0)), U = fm(tt, sinA(0)), W = fm(b, sinA(0));
      int32_t bx = base(0), by = base(1), bz = base(2);
      V[0] = add(bx, X);
      V[1] = add(add(by, U), P);
      V[2] = sub(add(bz, W), Q);
      break;
    }
    default: break;
  }
}

// Bit n of the bit array at variable first: the variable and the mask; false when the
// word lies outside the variables.
bool bitOf(uint32_t first, int32_t n, int* var, uint32_t* mask) {
  // With first = 10, bit 33 lands in variable 11 with mask 2. The outputs are written only after
  // the range check passes.
  int32_t v = int32_t(first) + n / 32;
  if (v < 0 || v >= GSQ_VARS) {
    plat::debugPrintf("GSQrun : bit %d of the array at variable %u is outside the variables\n", n, first);
    return false;
  }
  *var = v;
  *mask = 1u << ((n % 32) & 31);
  return true;
}

}  // namespace

int32_t GSQfloatToInt(float f) {
  // The lower bound is the nearest float below -2^31, so -2^31 itself is accepted. Negating the
  // whole test also sends NaN to INT32_MIN, as each comparison with NaN is false.
  if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
  return int32_t(f);
}

int GSQintOp(int op, uint32_t a, uint32_t b, uint32_t* r) {
  switch (op & 15) {
    case 0: *r = b; break;
    case 1: *r = a + b; break;
    case 2: *r = a - b; break;
    // Signed and unsigned products share their low 32 bits, so both codes use one multiplication.
    case 3: case 13: *r = a * b; break;
    case 4:
      if (!b) return 0;
      *r = a / b;
      break;
    case 5:
      if (!b) return 0;
      *r = a % b;
      break;
    case 6: *r = a & b; break;
    case 7: *r = a | b; break;
    case 8: *r = a ^ b; break;
    case 9: *r = ~b; break;
    case 10: *r = 0u - b; break;
    // C++ leaves shifts of 32 or more undefined; masking makes a count of 33 shift by 1.
    case 11: *r = a << (b & 31); break;
    case 12: *r = a >> (b & 31); break;
    case 14:
      // INT_MIN / -1 would be 2^31, which does not fit an int32_t, so it is reported like a zero
      // divisor.
      if (!b || (a == 0x80000000u && b == 0xFFFFFFFFu)) return 0;
      *r = uint32_t(int32_t(a) / int32_t(b));
      break;
    // Operator 15 yields the old value, yet the store still narrows a variable: 0x1234 at 8 bits
    // becomes 0x34.
    default: *r = a; break;
  }
  return 1;
}

uint32_t GSQfloatOp(int op, uint32_t a, uint32_t b) {
  float x = asFloat(a), y = asFloat(b);
  switch (op & 15) {
    // The bits of b are passed on untouched. Codes without a float meaning return a the same way,
    // and division by zero follows float rules instead of faulting.
    case 0: return b;
    case 1: return asBits(x + y);
    case 2: return asBits(x - y);
    case 3: case 13: return asBits(x * y);
    case 4: case 14: return asBits(x / y);
    case 10: return asBits(-y);
    default: return a;
  }
}

int GSQintCompare(int op, uint32_t a, uint32_t b) {
  // Codes 2-5 order the operands as unsigned, 10-13 as signed: for -1 against 1, code 3 fails and
  // code 11 holds.
  int32_t sa = int32_t(a), sb = int32_t(b);
  switch (op & 15) {
    case 0: case 8: return a != b;
    case 1: return a == b;
    case 2: return a > b;
    case 3: return a < b;
    case 4: return a >= b;
    case 5: return a <= b;
    case 6: return (a & b) != 0;
    case 7: return a != 0 || b != 0;
    case 9: return a != 0;
    case 10: return sa > sb;
    case 11: return sa < sb;
    case 12: return sa >= sb;
    case 13: return sa <= sb;
    default: return 0;
  }
}

int GSQfloatCompare(int op, uint32_t a, uint32_t b) {
  float x = asFloat(a), y = asFloat(b);
  op &= 15;
  // With a NaN, equality and the less-than forms hold and everything else fails, including "not
  // equal" and "a is non-zero". C++ comparisons would answer differently, so this must come before
  // the switch.
  if (std::isnan(x) || std::isnan(y)) return op == 1 || op == 3 || op == 5 || op == 11 || op == 13;
  switch (op) {
    case 0: return x != y;
    case 1: return x == y;
    case 2: case 10: return x > y;
    case 3: case 11: return x < y;
    case 4: case 12: return x >= y;
    case 5: case 13: return x <= y;
    case 9: return x != 0.0f;
    default: return 0;
  }
}

void GSQ_exprAssign(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 4);
  if (!in) return;
  int dest = in[1], source = in[2];
  if (source > SP_EXT) plat::debugPrintf("GSQrun : assignment source space %d at %08X\n", source, t->ip);
  uint32_t at = t->ip + 4;
  bool ok = eachItem(at, source, [&](const uint8_t* p, int width) {
    int s = p[0] & 63, op = s & 15;
    uint32_t right;
    if (s >= 48 && s <= 55) {
      right = special(s);
      // Special codes overlap the operator bits: 53 & 15 is 5, a modulo. Forcing 0 makes them
      // plain assignments.
      op = 0;
    } else {
      right = itemRight(t, p, width, source);
    }
    // Items run in order, so a later one sees what earlier ones stored. An unusable destination
    // skips the store but not the item.
    if (dest >= SP_VARS && dest <= SP_EXT) apply(t, dest, p[1], width, op, right, true);
  });
  if (!ok) return GSQfault(t, "assignment list runs outside the script space");
  t->ip = at;
}

void GSQ_exprIf(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 8);
  if (!in) return;
  int left = in[1], source = in[2];
  uint32_t target = LEget32(in + 4);
  uint32_t at = t->ip + 8;
  bool all = true;
  bool ok = eachItem(at, source, [&](const uint8_t* p, int width) {
    int s = p[0] & 63, op = s & 15;
    uint32_t right;
    if (s >= 48 && s <= 55) {
      right = special(s);
      // Mouse values are compared for equality; pad values only need a common bit, so 0x30 matches
      // a held pad of 0x10.
      op = s <= 52 ? 1 : 6;
    } else {
      right = itemRight(t, p, width, source);
    }
    uint32_t a = (left >= SP_VARS && left <= SP_EXT) ? readSpace(t, left, p[1], width) : 0;
    // The walk continues after a failed condition, because the fall-through address is known only
    // at the terminator.
    if (!compare(width, op, a, right)) all = false;
  });
  if (!ok) return GSQfault(t, "condition list runs outside the script space");
  // An empty list leaves all true and therefore jumps.
  t->ip = all ? target : at;
}

void GSQ_exprOp(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 4);
  if (!in) return;
  int group = in[0], width = group - 2, mode = in[1];
  // Mode 0x51 splits into destination 1, source 1 and operator 1: add a variable to a variable.
  int source = (mode >> 4) & 3, dest = mode >> 6;
  // An immediate word cut off by the end of the script's memory is no operand: the
  // instruction is stepped over instead of storing 0.
  if (source == SP_IMM && group != 2 && !GSQinstr(t, 8)) return;
  uint32_t size;
  uint32_t right = opRight(t, in, width, source, group == 2, &size);
  if (dest) apply(t, dest, in[2], width, mode & 15, right);
  t->ip += size;
}

void GSQ_exprCompare(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 4);
  if (!in) return;
  int group = in[0], width = group - 6, mode = in[1];
  int source = (mode >> 4) & 3, left = mode >> 6;
  uint32_t size;
  uint32_t right = opRight(t, in, width, source, group == 6, &size);
  if (!left) plat::debugPrintf("GSQrun : comparison without a left operand at %08X\n", t->ip);
  uint32_t a = left ? readSpace(t, left, in[2], width) : 0;
  // The target follows the operand, so a comparison with a 32-bit immediate spans 12 bytes:
  // instruction, immediate, target.
  const uint8_t* w = SPCptr(t->ip + size, 4);
  if (!w) return GSQfault(t, "branch target outside the script space");
  t->ip = compare(width, mode & 15, a, right) ? LEget32(w) : t->ip + size + 4;
}

void GSQ_exprTable(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 8);
  if (!in) return;
  int group = in[0], width = group - 10, mode = in[1];
  int source = (mode >> 4) & 3, dest = mode >> 6;
  int32_t index = 0;
  switch (source) {
    // A variable supplies an unsigned index, 0x101 giving entry 1. Record and extension bytes are
    // signed, so they can reach entries before the table address.
    case SP_VARS: index = gsqVars[in[3]] & 0xFF; break;
    case SP_TASK: case SP_EXT: index = int32_t(readSpace(t, source, in[3], W8)); break;
    default: plat::debugPrintf("GSQrun : table lookup without an index at %08X\n", t->ip); break;
  }
  uint32_t bytes = bytesOf(width);
  // Unsigned wrap-around makes negative indices work: -1 with two-byte entries subtracts 2 from
  // the address.
  uint32_t addr = LEget32(in + 4) + uint32_t(index) * bytes;
  uint32_t right = width == W8 ? SPCread8(addr) : width == W16 ? SPCread16(addr) : SPCread32(addr);
  if (dest) apply(t, dest, in[2], width, mode & 15, right);
  t->ip += 8;
}

void GSQ_exprFunction(ActTask* t) {
  const uint8_t* in = GSQinstr(t, 4);
  if (!in) return;
  int fn = in[1];
  // Unknown functions count as 4 bytes and are simply stepped over. Longer forms are fetched again
  // so that their extra words are covered as well.
  uint32_t size = fn == 6 ? 12 : (fn == 12 || fn == 13 || fn == 16) ? 8 : 4;
  if (size > 4 && !(in = GSQinstr(t, size))) return;
  uint8_t b2 = in[2], b3 = in[3];
  switch (fn) {
    case 0: MTHrandomize(); break;
    case 1: t->result = int32_t(MTHrand(LEget16(in + 2))); break;
    case 2: t->result = int32_t(MTHrand(uint32_t(gsqVars[b2]))); break;
    case 3: t->result = int32_t(MTHrand(readSpace(t, SP_TASK, b2, W16))); break;
    case 4: t->result = int32_t(MTHrand(readSpace(t, SP_EXT, b2, W16))); break;
    // For b2 = 0x13 the low nibble picks motion function 3 and the high nibble selects vecA; b3
    // carries the axis flags.
    case 5: motion(t, b2 & 15, (b2 >> 4) == 1, b3); break;
    case 6: {
      uint16_t a = uint16_t(MTHbearing(int32_t(LEget32(in + 4)), int32_t(LEget32(in + 8))));
      for (int i = 0; i < 3; i++)
        if (b2 & (1 << i)) t->angle[i] = a;
      break;
    }
    case 7: case 8: case 9: {
      int var;
      uint32_t mask;
      if (!bitOf(b3, i32At(t, b2), &var, &mask)) {
        // A test outside the variables must not leave an old result behind. Setting and clearing
        // do not touch the result.
        if (fn == 9) t->result = 0;
        break;
      }
      uint32_t& w = reinterpret_cast<uint32_t&>(gsqVars[var]);
      // The test returns the masked bit itself, not 1, so bit 33 of an array yields 2 when set.
      if (fn == 7) w |= mask;
      else if (fn == 8) w &= ~mask;
      else t->result = int32_t(w & mask);
      break;
    }
    case 10: setTask(t, b2, W32, asBits(float(i32At(t, b2)) / 65536.0f)); break;
    case 11: setTask(t, b2, W32, uint32_t(GSQfloatToInt(fAt(t, b2) * 65536.0f))); break;
    case 12: case 13: {
      // The second word holds the radius index in its first byte and the angle index in its
      // second. Radius 2, angle 0 and base 0x10000 add up to 0x30000, stored as 3.0f.
      uint32_t ang = uint16_t(i16At(t, in[5]));
      int32_t trig = fn == 12 ? MTHcos(ang) : MTHsin(ang);
      int32_t v = add(mul(trig, i16At(t, in[4])), i32At(t, b3));
      setTask(t, b2, W32, asBits(float(v) / 65536.0f));
      break;
    }
    case 14: {
      // A full turn is 65536 units and the angle is signed, so 0x4000 gives about 1.5708 and
      // 0xC000 the negative of that.
      const float k = float(2.0 * 3.14159265358979323846 / 65536.0);
      setTask(t, b2, W32, asBits(float(i16At(t, b3)) * k));
      break;
    }
    case 15: {
      const float k = float(65536.0 / (2.0 * 3.14159265358979323846));
      // The 16-bit store keeps only the low half, so whole turns drop out of the angle.
      setTask(t, b2, W16, uint32_t(GSQfloatToInt(fAt(t, b3) * k)));
      break;
    }
    case 16: {
      // Index 0 means the value zero, not the start of the record, so a script can omit either end
      // of the difference.
      auto v = [&](uint8_t k) { return k ? i32At(t, k) : 0; };
      int32_t x = sub(v(in[4]), v(in[6])), y = sub(v(in[5]), v(in[7]));
      setTask(t, b2, W16, uint32_t(MTHatan2(x, y)));
      break;
    }
    default: break;
  }
  t->ip += size;
}

void GSQ_exprNop(ActTask* t) { t->ip += 4; }

void GSQexprInstall() {
  GSQsetGroupHandler(0, &GSQ_exprAssign);
  GSQsetGroupHandler(1, &GSQ_exprIf);
  // These ranges must agree with the 2, 6 and 10 that the handlers subtract from the group to get
  // the width.
  for (int g = 2; g <= 5; g++) GSQsetGroupHandler(g, &GSQ_exprOp);
  for (int g = 6; g <= 9; g++) GSQsetGroupHandler(g, &GSQ_exprCompare);
  for (int g = 10; g <= 13; g++) GSQsetGroupHandler(g, &GSQ_exprTable);
  GSQsetGroupHandler(14, &GSQ_exprFunction);
  GSQsetGroupHandler(15, &GSQ_exprNop);
}
