/*
 * Carries the extra options of a script run from the command line to the printed report.
 * dtGsqRunOption collects them in a GsqRunExtras; dtGsqPoke later writes the pokes into the live
 * records, dtGsqRunFrames steps the engine, and dtGsqReport prints what is left. Options are
 * checked by name and size alone, but poking and dumping need the records mapped, so pokes belong
 * after the data is loaded and before the frames they should affect. The state itself lives in the
 * engine's globals, which these functions read and change directly.
 */
#include "tools/disctool/dtgsqrun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/act.h"
#include "engine/bld.h"
#include "engine/gsq.h"
#include "engine/gsqsys.h"
#include "engine/inp.h"
#include "engine/kyrtactics.h"
#include "engine/spc.h"
#include "kyr4_1/display/anm.h"
#include "kyr4_1/display/cam.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/dglload.h"
#include "kyr4_1/display/mdl.h"
#include "kyr4_1/display/msq.h"
#include "kyr4_1/display/rdrpass.h"
#include "kyr4_1/display/tex.h"
#include "kyr4_1/tactics/apparts.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/btlturn.h"
#include "kyr4_1/tactics/crp.h"
#include "kyr4_1/tactics/crpdisp.h"
#include "kyr4_1/tactics/crptool.h"
#include "kyr4_1/tactics/wnd.h"
#include "kyr4_1/tactics/wndgauge.h"
#include "platform/clock.h"
#include "platform/d3d.h"

using namespace kyr;

namespace {

// A block of the records by name: its size and, with resolve, its script address (0
// when it is not mapped); false for a name that names no block.
bool block(const std::string& name, uint32_t* addr, uint32_t* size, bool resolve = true) {
  using namespace kyr::tac;
  // Matches a prefix followed by one or two characters that form a number below limit. "squad3"
  // gives 3, while "squad", "squad4" (limit 4) and "squad1x" are refused.
  auto numbered = [&](const char* prefix, int limit, int* n) {
    size_t len = std::strlen(prefix);
    if (name.compare(0, len, prefix) != 0 || name.size() == len || name.size() > len + 2) return false;
    char* end = nullptr;
    long v = std::strtol(name.c_str() + len, &end, 10);
    if (*end || v < 0 || v >= limit) return false;
    *n = int(v);
    return true;
  };
  int n = 0;
  *addr = 0;
  // The fixed blocks get their address in either mode. Only squads and members are looked up
  // through the records, which is what resolve = false avoids.
  if (name == "options") *addr = appOptions, *size = kOptionsSize;
  else if (name == "corps") *addr = CRP_CORPS, *size = sizeof(CorpsBlock);
  else if (name == "automap") *addr = CRP_AUTOMAP, *size = TAC_AUTOMAP_SIZE;
  else if (name == "var") *addr = SPCaddr(gsqVars), *size = sizeof gsqVars;
  else if (numbered("squad", 4, &n)) *addr = resolve ? CRPsquadAddr(n) : 0, *size = sizeof(Squad);
  else if (numbered("member", CRP_MEMBER_RECORDS, &n)) *addr = resolve ? CRPmemberAddr(n) : 0, *size = sizeof(Member);
  else return false;
  return true;
}

// Host memory of a block (the variables are no script memory), null when unmapped.
uint8_t* blockBytes(const std::string& name, uint32_t* size) {
  uint32_t addr;
  if (!block(name, &addr, size)) return nullptr;
  if (name == "var") return reinterpret_cast<uint8_t*>(gsqVars);
  // Address 0 stands for unmapped and must not reach SPCpeek.
  return addr ? SPCpeek(addr, *size) : nullptr;
}

// Turns the function id in a task's exec field into a readable name. Null means the function is
// not in the table; dtGsqReport then prints the bare id, so a new task function still shows up
// before it is added here.
const char* execName(uint32_t id) {
  using namespace kyr::tac;
  struct Named {
    uint32_t id;
    const char* name;
  };
  const Named names[] = {{SPCfuncId(&GSQrun), "GSQrun"},
                         {SPCfuncId(&ACTnop), "ACTnop"},
                         {SPCfuncId(&WNDgaugeExec), "WNDgaugeExec"},
                         {SPCfuncId(&CRPfollowerTask), "CRPfollowerTask"},
                         {SPCfuncId(&CRPdigitTask), "CRPdigitTask"},
                         {SPCfuncId(&CRPmoraleIconTask), "CRPmoraleIconTask"},
                         {SPCfuncId(&CRPstatusRootTask), "CRPstatusRootTask"},
                         {SPCfuncId(&CRPslidePanels), "CRPslidePanels"},
                         {SPCfuncId(&CRPscrollTask), "CRPscrollTask"},
                         {SPCfuncId(&CRPcornerTask), "CRPcornerTask"},
                         {SPCfuncId(&CRPfadeExec), "CRPfadeExec"},
                         {SPCfuncId(&msq::MSQrun), "MSQrun"},
                         {SPCfuncId(&cam::CAMtask), "CAMtask"},
                         {SPCfuncId(&BTLdirectorTask), "BTLdirectorTask"},
                         {SPCfuncId(&BTLdisplayTask), "BTLdisplayTask"}};
  for (const Named& n : names)
    if (n.id == id) return n.name;
  return nullptr;
}

// Base 0 takes decimal, 0x hex and octal with a leading 0. The limit applies to the digits before
// the sign, and a minus then wraps: -7 becomes 2^64 - 7, whose low 32 bits, 0xFFFFFFF9, are what a
// poke stores.
bool number(const std::string& s, uint64_t max, uint64_t* out) {
  char* end = nullptr;
  bool neg = !s.empty() && s[0] == '-';
  unsigned long long v = std::strtoull(s.c_str() + (neg ? 1 : 0), &end, 0);
  if (s.empty() || *end || v > max) return false;
  *out = neg ? uint64_t(0) - v : v;
  return true;
}

// Each window in use with its cursor positions, each list record in use, each state
// record in use with its non-zero values, and the window stack from the bottom.
void printWindows() {
  using namespace kyr::tac;
  for (const WndWindow& w : wndWindows) {
    if (w.id < 0) continue;
    std::printf("window %d kind %d sub %d flags %04X pos %d,%d step %d,%d cell %d,%d cols %d rows %d cursors", w.id,
                w.kind, w.sub, w.flags, w.x, w.y, w.stepX, w.stepY, w.cellW, w.cellH, w.cols, w.rows);
    int n = 0;
    // Cursors are asked for by number until null comes back, so n ends as their count and selects
    // the " none" ending when there are none.
    for (const WndCursor* c; (c = WNDgetCursor(w.id, n)) != nullptr; n++) std::printf(" %d", c->position);
    std::printf(n ? "\n" : " none\n");
  }
  for (int k = 0; k < WND_LISTS; k++) {
    const WndList& l = wndLists[k];
    // Both ids at -1 mark a free list record; a single -1 is still printed.
    if (l.lo == -1 && l.hi == -1) continue;
    std::printf("list %d ids %d,%d flags %04X extra %d pairs", k, l.hi, l.lo, l.flags, l.extra);
    for (const auto& p : l.pairs) std::printf(" %d,%d", p[0], p[1]);
    std::printf("\n");
  }
  for (const WndState& s : wndStates) {
    if (s.id < 0) continue;
    std::printf("state %d", s.id);
    for (int n = 0; n < WND_STATE_VALUES; n++)
      if (s.v[n]) std::printf(" %d=%d", n, s.v[n]);
    std::printf("\n");
  }
  std::printf("stack");
  // The second bound keeps the loop inside the array even if the count is larger than WND_STACK.
  for (uint32_t k = 0; k < wndStackCount && k < uint32_t(WND_STACK); k++) std::printf(" %u", unsigned(wndStack[k]));
  std::printf("\n");
}

}  // namespace

// True means the option was taken, with *i left on its last word. False with err empty means the
// option is not one of these, so the caller can try its own; false with a message means it was
// recognised but its value is bad. Clearing err first is what keeps the two apart.
bool dtGsqRunOption(const DtArgs& args, size_t* i, GsqRunExtras* x, std::string* err) {
  err->clear();
  const std::string& a = args[*i];
  if (a == "--gauges" || a == "--windows") {
    (a == "--gauges" ? x->gauges : x->windows) = true;
    return true;
  }
  if (a != "--poke" && a != "--dump" && a != "--tasks") return false;
  if (*i + 1 >= args.size()) return *err = a + " takes a value", false;
  const std::string& v = args[++*i];
  uint32_t addr, size;
  if (a == "--dump") {
    // Only the name is checked, because the records need not be mapped while options are being
    // read.
    if (!block(v, &addr, &size, false)) return *err = "--dump takes a block, not " + v, false;
    x->dumps.push_back(v);
    return true;
  }
  uint64_t n = 0;
  if (a == "--tasks") {
    if (!number(v, 31, &n)) return *err = "--tasks takes a run list 0-31, not " + v, false;
    x->taskLists.push_back(int(n));
    return true;
  }
  // BLOCK:OFFSET:WIDTH=VALUE
  size_t c1 = v.find(':'), c2 = v.find(':', c1 == std::string::npos ? c1 : c1 + 1), eq = v.find('=');
  GsqRunExtras::Poke p;
  uint64_t off = 0, width = 0, value = 0;
  // For "var:400:4=-7" the separators are at 3, 7 and 9, giving "var", "400", "4" and "-7". The
  // position tests come first because the substr calls count on them: with eq before c2 the
  // width's length would wrap. Whether the offset fits the block is left to dtGsqPoke.
  if (c1 == std::string::npos || c2 == std::string::npos || eq == std::string::npos || eq < c2 ||
      !block(v.substr(0, c1), &addr, &size, false) || !number(v.substr(c1 + 1, c2 - c1 - 1), 0xFFFF, &off) ||
      !number(v.substr(c2 + 1, eq - c2 - 1), 4, &width) || (width != 1 && width != 2 && width != 4) ||
      !number(v.substr(eq + 1), 0xFFFFFFFFull, &value))
    return *err = "--poke takes BLOCK:OFFSET:WIDTH=VALUE (WIDTH 1, 2 or 4), not " + v, false;
  p.block = v.substr(0, c1);
  p.offset = uint32_t(off), p.width = uint32_t(width), p.value = uint32_t(value);
  x->pokes.push_back(p);
  return true;
}

// Brings the display up at 640 x 480 without a window. False comes from that first step, before
// the batch, modules and fonts are set up.
bool dtGsqStartDisplay() {
  const tac::AppParts& parts = tac::APPparts();
  plat::d3dResetDevices();
  if (!parts.rdrInitDisplay(plat::Hwnd::None, 640, 480, dgl::DGL_FULLSCREEN | dgl::DGL_3DDEVICE)) return false;
  parts.rdrInitBatch(0);
  dgl::DGLregister();
  tex::TEXregister();
  mdl::MDLregister();
  anm::ANMregister();
  msq::MSQresetSlots();
  msq::MSQregister();
  tac::CRPregisterMessageQueries();
  KYRsetTactics(KyrTactics{tac::APPresetClock});
  parts.msqInit(33, 640, 960);
  // The fonts come from the game's folder; a run outside one has none.
  parts.msqLoadFont(0, 35, "grp\\font00.cnx", 20, 20, "");
  // Neither font load has its result looked at, so a missing font does not fail the start.
  parts.msqLoadFont(1, 36, "grp\\font01.cnx", 10, 20, "");
  parts.rdrSetFov(0.25f);
  parts.rdrSetBackColor(0, 0, 0);
  parts.lgtSetDefault();
  parts.lgtSetDirection(0.3f, -0.5f, 0.3f);
  return true;
}

// Pokes are applied in the order given, so a later one wins where they overlap. The first failure
// stops the loop and leaves the earlier ones in place.
bool dtGsqPoke(const GsqRunExtras& x, std::string* err) {
  for (const GsqRunExtras::Poke& p : x.pokes) {
    uint32_t size = 0;
    uint8_t* b = blockBytes(p.block, &size);
    if (!b) return *err = p.block + " is not mapped (members need --data or --game)", false;
    // Both ends count: at offset size - 1 a width of 1 fits and a width of 2 is refused.
    if (p.offset + p.width > size) return *err = "--poke past the end of " + p.block, false;
    // The low bytes come first, so width 1 of 0x1234 writes 0x34. Copying bytes also allows
    // offsets that are not aligned.
    std::memcpy(b + p.offset, &p.value, p.width);  // little-endian host
  }
  return true;
}

// The build is selected before INPinit. The three devices are then switched on one by one, and
// false means INPinit failed and none was.
bool dtGsqStartInput() {
  BLDselect(BLD_KYR4_1, BLD_INPUT);
  if (!INPinit(nullptr, plat::Hwnd::None, INP_DEV_MOUSE | INP_DEV_KEYBOARD | INP_DEV_JOYSTICK, 0)) return false;
  INPactiveMouse(1);
  INPactiveKeyboard(1);
  INPactiveJoystick(1);
  return true;
}

// The quit flag is looked at between frames, so a frame in which it is set still runs to its end.
void dtGsqRunFrames(long frames, bool untilQuit, bool scanPads) {
  for (long f = 0; f < frames && !(untilQuit && gsqQuit); f++) {
    // Pads are read ahead of the tasks so that scripts see this frame's input, not the last one's.
    if (scanPads) tac::APPreadPads();
    ACTexecAll();
    GSQrunEvents();
    tac::appClock.tickSign = -tac::appClock.tickSign;
    // The clock moves by the period, such as 18, and by at least 1, so time passes even when the
    // period is 0 or negative.
    plat::headless::advanceClock(uint32_t(tac::appClock.period < 1 ? 1 : tac::appClock.period));
  }
}

void dtGsqReport(const GsqRunExtras& x) {
  for (const std::string& name : x.dumps) {
    uint32_t size = 0;
    const uint8_t* b = blockBytes(name, &size);
    // An unmapped block gets a line of its own and the remaining dumps still follow.
    if (!b) {
      std::printf("%s not mapped\n", name.c_str());
      continue;
    }
    for (uint32_t at = 0; at < size; at += 16) {
      std::printf("%s %04X:", name.c_str(), at);
      // The second bound ends the last row at the block's end: 40 bytes give two full rows and one
      // of 8.
      for (uint32_t k = at; k < at + 16 && k < size; k++) std::printf(" %02X", b[k]);
      std::printf("\n");
    }
  }
  for (int list : x.taskLists) {
    int w = ACTwalkBegin(list);
    while (ActTask* t = static_cast<ActTask*>(ACTwalkNext(w))) {
      const char* name = execName(t->exec);
      std::string exec = name ? name : "id" + std::to_string(t->exec);
      const rdr::RenderRecord* r = rdr::RDRtaskRecord(t);
      // Task positions are fixed point with 16 fraction bits, so 22282240 prints as 340.0000. The
      // part position comes from the render record and is already floating point.
      std::printf("task %u 0x%08X %s flags 0x%08X cel 0x%08X pos %.4f,%.4f,%.4f part %g,%g,%g priority %d\n",
                  unsigned(list), ACTaddr(t), exec.c_str(), t->flags, t->cel, t->pos[0] / 65536.0,
                  t->pos[1] / 65536.0, t->pos[2] / 65536.0, double(r->pos[0]), double(r->pos[1]),
                  double(r->pos[2]), int(tac::CRPpriority(t)));
    }
    // Each walk begun is ended, here after the list has run out.
    ACTwalkEnd(w);
  }
  if (x.windows) printWindows();
  if (!x.gauges) return;
  for (int n = 0; n < tac::WND_GAUGES; n++) {
    // A gauge without a task is not in use, so its record is skipped.
    if (!tac::WNDgaugeTask(n)) continue;
    const tac::WndGauge& g = tac::wndGauges[n];
    std::printf("gauge %d points", n);
    for (const auto& p : g.points) std::printf(" %d,%d", p[0], p[1]);
    std::printf(" empty");
    for (uint32_t c : g.empty) std::printf(" %08X", c);
    std::printf(" full");
    for (uint32_t c : g.full) std::printf(" %08X", c);
    for (int c = 0; c < 2; c++)
      std::printf(" ch%d %d %d %d 0x%08X", c, int(g.ch[c].max), int(g.ch[c].cur), int(g.ch[c].target),
                  unsigned(g.ch[c].mode));
    std::printf("\n");
  }
}
