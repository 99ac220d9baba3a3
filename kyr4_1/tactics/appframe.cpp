/*
 * Starts the program, turns clock time into logic frames and shuts it down. Start-up brings up
 * sound, display, input, scripts and tables, and sets the clock running as its last step. Each
 * tick then works out how many logic frames are due and runs them as a batch: pads, tasks and
 * events every frame, one draw at the end. Shutdown clears the running flag, and a batch under way
 * stops on it before drawing.
 */
#include "kyr4_1/tactics/appframe.h"

#include <cstring>

#include "engine/fld.h"
#include "engine/gsq.h"
#include "engine/gsqsnd.h"
#include "engine/gsqsys.h"
#include "engine/inp.h"
#include "engine/kyrtactics.h"
#include "engine/snd.h"
#include "engine/spc.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/tactics/apparts.h"
#include "kyr4_1/tactics/appstate.h"
#include "kyr4_1/tactics/crp.h"
#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/msgbox.h"
#include "services/sound.h"

namespace kyr::tac {

AppClock appClock = {0, 0, {}, 0, 0, 1};
PadState appPads[2];
void (*appTickHook)(int frames);
uint32_t appOptions;

namespace {

bool gTermDone = true;  // nothing to shut down before start-up

// The half-width glyph list of the small font.
const char kHalfGlyphs[] =
    "##_ _0_1_2_3_4_5_6_7_8_9_A_B_C_D_E_F_G_H_I_J_K_L_M_N_O_P_Q_R_S_T_U_V_W_X_Y_Z_a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_"
    "p_q_r_s_t_u_v_w_x_y_z";
// The full-width glyph list of the large font belongs with the text layer's tables;
// its stand-in takes none.
const char kFullGlyphs[] = "";

uint8_t* options() { return SPCpeek(appOptions, kOptionsSize); }

// APPrunFrames calls this at each draw, so a changed option works from the next one. Without the
// block the flag is 1, as APPstartOptions sets it.
void readPresentOptions(int32_t* x, int32_t* y, uint32_t* flags) {
  uint8_t* o = options();
  if (!o) {
    *x = 0, *y = 0, *flags = 1;
    return;
  }
  std::memcpy(x, o + 32, 4);
  std::memcpy(y, o + 36, 4);
  std::memcpy(flags, o + 40, 4);
}

bool loadTables() {
  uint32_t entries = 0;
  if (!GSQloadBank("seq\\seq_dat.cfs", &entries, 2)) {
    plat::debugOut("APPinit : seq\\seq_dat.cfs cannot be loaded\n");
    return false;
  }
  return APPtakeTables(entries);
}

}  // namespace

void APPstartOptions() {
  // The options block opens the region of the tactical records.
  appOptions = CRPmapRecords() ? CRP_OPTIONS : 0;
  uint8_t* o = options();
  if (!o) return;
  uint32_t one = 1;
  std::memcpy(o + 40, &one, 4);
  o[54] = 1;
  o[58] = o[59] = o[60] = 2;
  o[61] = 0x44;
  o[63] = 1;
  o[64] = 1;
  o[67] = 1;
}

// `entries` points 16 bytes into the image, so 17 words end at 16 + 17 * 4 = 84; an image end
// below that is refused before appTables changes.
int APPtakeTables(uint32_t entries) {
  // The ninth table is entry 16: the image proper (up to its relocations, the word
  // at 4 of its header) must hold at least 17 entries.
  uint32_t image = entries - 16, imageEnd = SPCread32(image + 4);
  if (imageEnd < 16 + 17 * 4 || !SPCpeek(entries, 17 * 4)) {
    plat::debugOut("APPinit : seq\\seq_dat.cfs holds fewer than 17 entries\n");
    FLDreportBad("seq\\seq_dat.cfs", plat::FileFault::NotItsKind);
    return 0;
  }
  static const int kEntries[9] = {0, 1, 2, 3, 4, 5, 6, 7, 16};
  for (int i = 0; i < 9; i++) appTables[i] = SPCread32(entries + 4 * uint32_t(kEntries[i]));
  CRPsetMemberTable(appTables[3], image + imageEnd);
  return 1;
}

// Returns 0 at the first checked step that fails. gTermDone is cleared before any of them, so
// APPterm can take down a partial start. A font that fails to load does not stop the start-up, as
// its result is not looked at.
int APPinit() {
  const AppParts& parts = APPparts();
  gTermDone = false;
  APPstartOptions();
  appClock.period = 32;
  uint8_t* o = options();
  uint8_t sound = o ? o[61] : 0x44;
  SNDinit(uintptr_t(app.window), 3);
  SFXenableBgm(sound != 0);
  SNDenable(sound != 0);
  dgl::DGLsetPresentOptions(readPresentOptions);
  if (!parts.rdrInitDisplay(app.window, 640, 480, app.displayFlags)) return 0;
  parts.rdrInitBatch(0);
  if (!INPinit(nullptr, app.window, 7, 0)) {
    plat::messageBox("Kyrmarch4First", "DirectInput Init FAILED", plat::MB_OK | plat::MB_ICONHAND);
    return 0;
  }
  INPactiveMouse(app.inputActive);
  INPactiveKeyboard(app.inputActive);
  INPactiveJoystick(app.inputActive);
  if (!GSQstart("seq\\startup.cfs", 1, 0)) {
    plat::debugOut("APPinit : seq\\startup.cfs cannot be loaded\n");
    return 0;
  }
  GSQclearVars();
  parts.msqInit(33, 640, 960);
  parts.msqLoadFont(0, 35, "grp\\font00.cnx", 20, 20, kFullGlyphs);
  parts.msqLoadFont(1, 36, "grp\\font01.cnx", 10, 20, kHalfGlyphs);
  if (!loadTables()) return 0;
  parts.rdrSetFov(0.25f);
  parts.rdrSetBackColor(0, 0, 0);
  const float pi = 3.14159265358979f;
  parts.camSetOrbit(0, 0, 0, pi / 6, pi / 4, 0, 20);
  parts.lgtSetDefault();
  parts.lgtSetDirection(0.3f, -0.5f, 0.3f);
  appClock.running = 1;
  return 1;
}

// Call it before ticking resumes after a wait, or the wait counts as lateness and is made up in
// extra frames.
void APPresetClock() {
  appClock.lastTick = plat::clockMs();
  std::memset(appClock.lateness, 0, sizeof appClock.lateness);
}

uint32_t APPnextTickTime() { return appClock.lastTick + uint32_t(appClock.period < 1 ? 1 : appClock.period); }

// Lateness over the last eight ticks is summed, and a full period of it buys extra frames. With a
// period of 32 and ticks 42 ms apart, the sums run 10, 20, 30, 40; the fourth tick gives (40 + 16)
// / 32 + 1 = 2 frames, and the ring keeps only 40 % 32 = 8.
void APPtick() {
  // Scripts may write the period; a logic frame lasts at least a millisecond.
  if (appClock.period < 1) appClock.period = 1;
  int32_t period = appClock.period;
  uint32_t now = plat::clockMs();
  int32_t elapsed = int32_t(now - appClock.lastTick);
  if (elapsed < period) return;
  appClock.lastTick = now;
  int pos = appClock.position & 7;
  appClock.lateness[pos] = elapsed - period;
  int64_t sum = 0;
  for (int32_t l : appClock.lateness) sum += l;
  int64_t n = 1;
  if (sum >= period) {
    std::memset(appClock.lateness, 0, sizeof appClock.lateness);
    appClock.lateness[pos] = int32_t(sum % period);
    n = (sum + period / 2) / period + 1;
  }
  appClock.position = (pos + 1) & 7;
  // After a long stall the rest is dropped: 5000 ms at period 32, from an empty ring, asks for 156
  // frames and gets 32.
  if (n > 32) n = 32;
  if (appClock.running) {
    if (appTickHook) appTickHook(int(n));
    APPrunFrames(int(n));
  }
  appClock.tickSign = -appClock.tickSign;
}

void APPrunFrames(int n) {
  const AppParts& parts = APPparts();
  for (int i = 0; i < n; i++) {
    APPreadPads();
    ACTexecAll();
    GSQrunEvents();
    if (!appClock.running) return;
    if (gsqQuit) {
      // The destruction runs the shutdown at once, before anything is drawn.
      plat::destroyWindow(app.window);
      return;
    }
  }
  SFXtickGuards();
  parts.dglDrawBackList();
  parts.scnDrawScene();
  parts.dglDrawFrontList();
  int32_t x, y;
  uint32_t flags;
  readPresentOptions(&x, &y, &flags);
  dgl::DGLbltPrimary(x, y, flags);
}

void APPreadPads() {
  INPscan();
  appPads[0].raw = INPgetPad(0);
  appPads[1].raw = INPgetPad(1);
  APPpadRepeat(appPads[0]);
  APPpadRepeat(appPads[1]);
}

// Bits 0x1 and 0x2 held together count as neither. Held alone, either repeats on frames 1, 9, 11
// and every one after; 0x4 and 0x8 on 1, 9 and every one after. The caps keep the 8-bit counts
// from wrapping to 0 during a long hold.
void APPpadRepeat(PadState& p) {
  if ((p.raw & 0x3) == 0x3) p.raw &= uint16_t(~0x3);
  p.pressed = uint16_t(p.raw & ~p.held);
  p.held = p.raw;
  static const uint16_t kBits[5] = {0x2, 0x1, 0x4, 0x8, 0x700};
  for (int i = 0; i < 5; i++) p.count[i] = (p.raw & kBits[i]) ? uint8_t(p.count[i] + 1) : 0;
  p.repeat = 0;
  for (int i = 0; i < 2; i++) {
    uint8_t& c = p.count[i];
    if (c == 1 || c == 9 || c >= 11) p.repeat |= kBits[i];
    if (c > 12) c = 12;
  }
  for (int i = 2; i < 4; i++) {
    uint8_t& c = p.count[i];
    if (c == 1 || c > 8) p.repeat |= kBits[i];
    if (c > 8) c = 8;
  }
  // The three bits of 0x700 share one count, so pressing a second while holding a first does not
  // restart the delay. Bit 0x40 repeats only along with one of them.
  uint8_t& g = p.count[4];
  if (g == 1 || g > 8) p.repeat |= uint16_t(p.raw & (0x700 | 0x40));
  if (g > 8) g = 8;
}

// Sounds and music stop before their banks are freed, and the device goes last.
void APPterm() {
  // Once, whatever did or did not start.
  if (gTermDone) return;
  gTermDone = true;
  appClock.running = 0;
  APPparts().btlTerm();
  SNDstopAll();
  for (uint32_t b = 0; b < 4; b++) SNDfreeBank(b);
  MIDstop();
  for (uint32_t s = 0; s < 4; s++) MIDunload(s);
  GSQfreeBanks();
  INPterm();
  SNDterm();
  APPparts().rdrReleaseDevice();
}

// Only forgets state and releases nothing: with gTermDone set, a later APPterm does nothing, so a
// started program needs APPterm first.
void APPframeReset() {
  appClock = AppClock{};
  appClock.tickSign = 1;
  std::memset(appPads, 0, sizeof appPads);
  std::memset(appTables, 0, sizeof appTables);
  appOptions = 0;
  tacSaveBlocks = TacSaveBlocks{};
  CRPforgetTables();
  gTermDone = true;
}

}  // namespace kyr::tac
