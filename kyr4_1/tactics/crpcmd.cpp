/*
 * Carries out the script commands of group 0x1F through a table indexed by sub-op, which mixes
 * handlers defined here with ones from neighbouring modules. A handler that takes operands decodes
 * them with CRPinstr, returns at once if that fails, and otherwise acts and moves the task's ip
 * past the words it used. Some results pass on through shared state: hObject leaves an address in
 * t->ext that hPose can use, and hSwitch keeps crpMode and the battle script tables in step.
 * CRPresetCommands puts that mode and those tables back to their starting values.
 */
#include "kyr4_1/tactics/crpcmd.h"

#include <climits>
#include <cstring>

#include "engine/gsqsys.h"
#include "engine/kyrdisplay.h"
#include "engine/kyrtactics.h"
#include "engine/spc.h"
#include "kyr4_1/display/anm.h"
#include "kyr4_1/display/mdl.h"
#include "kyr4_1/display/mtx.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/display/scn.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/btl.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpdisp.h"
#include "kyr4_1/tactics/crpmgmt.h"
#include "kyr4_1/tactics/crpstat.h"
#include "kyr4_1/tactics/crptool.h"
#include "kyr4_1/tactics/tacstandin.h"
#include "kyr4_1/tactics/wndcmd.h"
#include "platform/debug.h"

namespace kyr::tac {

// Starting at neither means that the first switch runs no leaving scripts.
int crpMode = CRP_MODE_NEITHER;

namespace {

void step(ActTask* t, const CrpInstr& in, uint32_t n) { t->ip = in.ip + n; }

void hEmpty(ActTask* t) { t->ip += 4; }

// Sub-ops 0-5: the current object; a kind or number the command does not know
// leaves it as it was.
void hObject(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int kind = in.b(2), n = in.b(3);
  // Starting from the old address makes an unmatched case write back what was there.
  uint32_t obj = t->ext;
  switch (in.b(1)) {
    case 0: obj = ACTaddr(t); break;
    case 1: obj = appOptions; break;
    case 2: obj = CRP_CORPS; break;
    case 3:
      // Kind 1 with number 4 means the current squad, just like kind 0, while numbers 0 to 3 name
      // a squad directly. Without a current squad the object stays.
      if (kind == 0 || (kind == 1 && n == 4)) {
        int s = CRPcurrentSquadNo();
        if (s >= 0) obj = CRPsquadAddr(s);
      } else if (kind == 1 && n <= 3) {
        obj = CRPsquadAddr(n);
      }
      break;
    case 4: {
      int id = -1;
      if (kind == 0) id = t->bytes60[2];
      if (kind == 1 && n <= 3)
        if (Squad* q = CRPcurrentSquad()) id = q->members[n];
      if (kind == 2) id = n;
      // An empty squad position gives id 0 and so selects record 0; an id outside the records
      // changes nothing.
      if (id >= 0 && id < CRP_MEMBER_RECORDS && CRPmemberAddr(id)) obj = CRPmemberAddr(id);
      break;
    }
    case 5: {
      int slot = kind == 0 || kind == 16 ? t->bytes60[2] : n;
      // The mask lets through kinds 0, 1, 16 and 17 alone: bit 0 takes the slot from the operand,
      // bit 4 picks the task registered at 32 + slot.
      if ((kind & ~0x11) || slot >= BTL_SLOTS) break;
      if (kind & 0x10)
        obj = ACTaddr(GSQslotTask(32 + slot));
      else
        obj = btlCombatants[slot] ? SPCaddr(btlCombatants[slot]) : 0;
      break;
    }
  }
  t->ext = obj;
  step(t, in, 4);
}

void hPeriod(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int p = CRPperiodFor(in.b(2), in.b(3), SPCpeek(appOptions, kOptionsSize));
  // A negative result keeps the current period, and 0 is raised to 1.
  if (p >= 0) appClock.period = p < 1 ? 1 : p;
  step(t, in, 4);
}

void hOption69(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  if (uint8_t* o = SPCpeek(appOptions, kOptionsSize)) o[69] = in.b(2);
  step(t, in, 4);
}

// Sub-op 9: the render position from the stage position, then nearer the eye or onto
// the screen.
void hPlace(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int flags = in.b(2);
  // Has to come first, because the code below reads t->pos as this call leaves it.
  BTLstageToRender(t);
  rdr::RenderRecord* r = rdr::RDRtaskRecord(t);
  if (flags & 0x03) {
    mtx::Vec3 p{t->pos[0] / 65536.0f, t->pos[1] / 65536.0f, t->pos[2] / 65536.0f};
    if (flags & 0x01) {
      const float* inv = rdr::rdrView.cameraInverse.m;
      p = {p.x - 0.5f * inv[2], p.y - 0.5f * inv[6], p.z - 0.5f * inv[10]};
    }
    // Tested second, so flags 3 projects the point already moved towards the eye.
    if (flags & 0x02) {
      mtx::Vec3 cam, pr;
      mtx::MTXtransformPoint(&cam, p, rdr::rdrView.view);
      mtx::MTXprojectPoint(&pr, cam, rdr::rdrState.projection);
      // A projected 0, 0 lands on the screen centre; y is subtracted because screen rows count
      // downwards.
      p = {mtx::mtxScreenCentre.x + mtx::mtxProjScale.x * pr.x * 0.5f,
           mtx::mtxScreenCentre.y - mtx::mtxProjScale.y * pr.y * 0.5f, pr.z};
    }
    for (int i = 0; i < 3; i++) r->pos[i] = (&p.x)[i];
  }
  step(t, in, 4);
}

// Runs entry k of a table; false when the task ended.
bool entry(ActTask* t, uint32_t table, int k) { return CRPrunEntry(t, table, k); }

// Texture slots 41 to 50 and the model and animation slots below 33 are left loaded.
void freeBattleSlots() {
  static const int kTextures[] = {40, 51, 52};
  for (int s : kTextures) kyr::TEXfree(s);
  for (int s = 53; s <= 82; s++) kyr::TEXfree(s);
  for (int s = 33; s <= 767; s++) kyr::MDLfree(s);
  for (int s = 33; s <= 255; s++) kyr::ANMfree(s);
}

// Sub-op 14: the scripts of the mode left and of the mode entered.
void hSwitch(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  int mode = in.b(2), old = crpMode;
  if (mode == old) return step(t, in, 4);
  // The ip moves before any entry runs, because an entry can end the task and t must not be
  // touched after that.
  step(t, in, 4);
  crpMode = mode;
  if (old == CRP_MODE_BATTLE) {
    // The global is cleared before its entry runs, so a script started from here already finds the
    // table gone.
    uint32_t table = btlFieldScripts;
    btlFieldScripts = 0;
    if (!entry(t, table, 1)) return;
    table = btlSubImage;
    btlSubImage = 0;
    if (!entry(t, table, 1)) return;
    // Leaving for neither keeps the battle's slots loaded.
    if (mode == CRP_MODE_FIELD) freeBattleSlots();
  }
  if (old == CRP_MODE_FIELD && !entry(t, DUNfieldScripts(), 3)) return;
  CRPclearStore();
  if (mode == CRP_MODE_FIELD && !entry(t, DUNfieldScripts(), 2)) return;
  if (mode == CRP_MODE_BATTLE) {
    // A table address already set is used as it is. A failed load is logged and the mode still
    // stays battle.
    if (!btlSubImage) {
      uint32_t entries = 0;
      if (GSQloadBank("seq\\btl_sub.cfs", &entries, 45))
        btlSubImage = entries;
      else
        plat::debugOut("CRPswitch : seq\\btl_sub.cfs cannot be loaded\n");
    }
    entry(t, btlSubImage, 0);
  }
}

void hRotation(ActTask* t) {
  scn::SCNsetRotation(t);
  t->ip += 4;
}

// Sub-op 16: the model of the object's cel word, posed by its two animation words.
void hPose(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 4, &in)) return;
  uint32_t obj = in.b(2) == 1 ? t->ext : ACTaddr(t);
  // Asking for 168 bytes covers the model number at 160, the animation at 164 and the frame at
  // 166.
  if (const uint8_t* o = SPCpeek(obj, 168)) {
    int16_t anim;
    std::memcpy(&anim, o + 164, 2);
    int model = LEget16(o + 160);
    if (model < mdl::kSlots) anm::ANMapply(mdl::mdlSlots[model].root, anim, LEget16(o + 166));
  }
  step(t, in, 4);
}

void hOptions(ActTask* t) {
  CrpInstr in;
  if (!CRPinstr(t, 8, &in)) return;
  // The result is dropped: a refused operation still steps over both words.
  if (uint8_t* o = SPCpeek(appOptions, kOptionsSize)) CRPoptionsOp(o, in.b(2), in.b(3), in.w(1));
  step(t, in, 8);
}

}  // namespace

// The low five bits of mode choose the operation, bits 5 and 6 the width, and bit 7 signed
// division. Mode 0x22 is a two-byte subtraction, so 1 - 2 stores 0xFFFF.
int CRPoptionsOp(uint8_t* o, int mode, int offset, uint32_t value) {
  static const int kWidth[4] = {1, 2, 4, 0};
  int width = kWidth[(mode >> 5) & 3];
  // The block is 80 bytes: a target past it is refused.
  if (!width || offset + width > int(kOptionsSize)) return 0;
  bool isSigned = mode & 0x80;
  // Four bytes are a case apart because shifting a 32-bit one by 32 is undefined.
  uint32_t mask = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
  uint32_t t = 0;
  std::memcpy(&t, o + offset, size_t(width));  // little-endian host
  uint32_t v = value & mask;
  // Moves the narrow sign bit up to bit 31 and back down, so the byte 0xFE becomes -2.
  auto sx = [&](uint32_t x) {
    int shift = 32 - 8 * width;
    return int32_t(x << shift) >> shift;
  };
  uint32_t r = t;
  switch (mode & 0x1F) {
    case 0: r = v; break;
    case 1: r = t + v; break;
    case 2: r = t - v; break;
    case 3: r = t * v; break;
    case 4:
    case 5: {
      if (v == 0) break;
      bool div = (mode & 0x1F) == 4;
      if (isSigned) {
        int32_t a = sx(t), d = sx(v);
        // This quotient does not fit 32 bits, so the target stays. In a byte, -128 / -1 gives 128,
        // which is stored as 0x80.
        if (a == INT_MIN && d == -1) break;
        r = uint32_t(div ? a / d : a % d);
      } else {
        r = div ? t / v : t % v;
      }
      break;
    }
    case 6: r = t & v; break;
    case 7: r = t | v; break;
    case 8: r = t ^ v; break;
    case 9: r = ~v; break;
    case 10: r = 0u - v; break;
    case 11: r = t << (v % 32); break;
    case 12: r = t >> (v % 32); break;
    case 16: r = t & ~v; break;
    // Other codes write the target back unchanged and still return 1.
    default: break;
  }
  // Cuts the carry off: 0xF0 + 0x20 in one byte stores 0x10.
  r &= mask;
  std::memcpy(o + offset, &r, size_t(width));
  return 1;
}

// The position in the table is the sub-op number, so entries must keep their order. The first six
// share hObject, which tells them apart by byte 1.
const GsqHandler GSQ_CORPS[CRP_SUBOPS] = {
    hObject, hObject, hObject, hObject, hObject, hObject, hPeriod,     hOption69,   hEmpty,
    hPlace,  hEmpty,  hEmpty,  hEmpty,  hEmpty,  hSwitch, hRotation,   hPose,       WND_panel,
    WND_window, CRP_memberEdit, CRP_squadOps, CRP_missions, CRP_areaGrid, CRP_mapFrame, CRP_colours,
    CRP_weightedPick, CRP_lineWave, CRP_statusDisplay, CRP_colourMath, CRP_copyDisplay, CRP_store, CRP_shop,
    CRP_accounting, CRP_fade, hOptions, CRP_tickWait, CRP_cone};

void CRPinstallGroup() { GSQsetGroup(CRP_GROUP, GSQ_CORPS, CRP_SUBOPS); }

void CRPresetCommands() {
  crpMode = CRP_MODE_NEITHER;
  CRPresetDisplay();
  CRPresetTools();
  btlFieldScripts = 0;
  btlSubImage = 0;
  dunFieldScripts = 0;
}

}  // namespace kyr::tac
