/*
 * Runs the sound instructions of two games through one table of handlers indexed by sub-op.
 * GSQ_snd and GSQsnd2D each describe the instruction and the registers it may touch in an SndCall,
 * call the table entry, then turn the stay flag into a word that is not stepped over. The fades,
 * the two remembered songs and the repeat guards are state of the whole file, shared by every
 * task, and GSQsndReset clears them together. GSQsndLength has to be asked before a handler runs,
 * because handlers read their operands without checking how many bytes there are.
 */
#include "engine/gsqsnd.h"

#include <cstring>

#include "engine/gsq.h"
#include "engine/snd.h"
#include "engine/spc.h"
#include "platform/debug.h"
#include "services/sound.h"

namespace {

constexpr uint32_t kPath = 260;
constexpr int kSubOps = 80;

// One sound instruction as the handlers see it, whichever game runs it.
struct SndCall {
  uint8_t sub = 0;
  const uint8_t* ins = nullptr;  // GSQsndLength(sub, mode) bytes
  int32_t* arg = nullptr;        // the argument register
  // In the 3D game this is the same word as arg, so a query overwrites its operand. In the 2D game
  // it is the same word as step, so a script has to load a fade step after its last query.
  int32_t* out = nullptr;        // where query results go
  int32_t* step = nullptr;       // the fade step
  uint32_t* handle = nullptr;    // the task's voice
  ActTask* task = nullptr;       // 3D game only
  uint8_t* rec = nullptr;        // 2D game only
  const char* (*label)(uint8_t* rec, uint16_t n) = nullptr;
  bool stay = false;             // end the turn with the word not stepped over
  // Only GSQ_effect and GSQ_bgm set this, and the 2D build reaches neither, so GSQsnd2D does not
  // look at it.
  bool bad = false;              // a mode that does not exist
};

// Asked anew at each use, so lengths and handlers follow the build configured at that moment.
bool fernel() { return SNDgetProgram() == SND_FERNEL2; }

uint16_t u16(const SndCall& c) { return LEget16(c.ins + 2); }
int32_t r(const SndCall& c) { return *c.arg; }
void put(SndCall& c, int32_t v) { *c.out = v; }

// The voice that play instructions keep: the 2D game's by-handle operations take
// only the voice number, so its build keeps that.
void keepHandle(SndCall& c, uint32_t h) { *c.handle = fernel() ? (h & 0xFFFF) : h; }

// The file name of the 8-byte load instructions: the text at the address in bytes
// 4-7 (3D), the label of the actor's slot named by bytes 4-5 (2D). "" when none.
const char* pathOf(SndCall& c, char* buf) {
  buf[0] = 0;
  if (fernel()) {
    const char* p = c.label ? c.label(c.rec, LEget16(c.ins + 4)) : nullptr;
    if (p) {
      std::strncpy(buf, p, kPath - 1);
      // strncpy leaves no terminator when the name fills the buffer; longer names are cut to 259
      // characters.
      buf[kPath - 1] = 0;
    }
  } else if (!SPCtext(LEget32(c.ins + 4), buf, kPath)) {
    buf[0] = 0;
  }
  return buf;
}

// ---- fades ------------------------------------------------------------------------

struct Fade {
  int32_t step = 0;  // 0: no fade runs
  // Levels here are 16.16 fixed point, which lets a step be a fraction of a level: 0x8000 moves
  // one level every two frames.
  int32_t current = 0;
  int32_t target = 0;
};
// One state for the waves and one for the music, not one per task: a fade word that finds step
// non-zero carries on with the target already stored and does not read its own.
Fade sndFade, midFade;

// One frame of a fade toward level r: the volume moves by the task's step; the word
// runs again next frame until the target is reached or the volume cannot be set.
void fadeFrame(SndCall& c, Fade& f, int32_t present, int (*set)(SndCall&, int32_t)) {
  // Start of a fade. From level 127 toward 0 with step 0x80000 (8 levels) the frames set 119, 111
  // and so on to 7, then 0: sixteen turns end on the word, and the seventeenth finds the target
  // reached and goes on.
  if (f.step == 0) {
    f.current = present << 16;
    f.target = r(c) << 16;
    // f.step is still 0 here, so returning leaves no fade running.
    if (*c.step <= 0) {
      // A step that goes nowhere reaches the target at once.
      set(c, r(c));
      return;
    }
    f.step = *c.step;
  }
  // Arrival is noticed one frame after the target was set, so the last level is heard for a turn
  // before the script continues.
  if (f.current == f.target) {
    set(c, f.target >> 16);
    f.step = 0;
    return;
  }
  // The gap of a script's far-off target does not fit 32 bits.
  int64_t gap = int64_t(f.target) - f.current;
  // A gap no larger than the step lands exactly on the target; overshooting would make the
  // equality test above miss it.
  if (gap > 0)
    f.current = gap > f.step ? f.current + f.step : f.target;
  else
    f.current = -gap > f.step ? f.current - f.step : f.target;
  // A setter result of 1 means the volume was taken. Anything else, such as a stopped voice, drops
  // the fade and lets the script go on.
  if (set(c, f.current >> 16) == 1) {
    c.stay = true;
    return;
  }
  f.step = 0;
}

int setWave(SndCall& c, int32_t level) { return SNDsetVolume(*c.handle, level); }
int setMidi(SndCall&, int32_t level) { return MIDsetVolume(level); }

// ---- guards -----------------------------------------------------------------------

struct SeGuard {
  // frames counts down by ticks, and 0 marks the slot as free.
  uint32_t bank, entry, frames;
};
SeGuard sfxGuards[SFX_GUARDS];

int SFXfreeGuard() {
  for (int i = 0; i < SFX_GUARDS; i++)
    if (sfxGuards[i].frames == 0) return i;
  return -1;
}

// Finding no guard is fine: the sound may have been started without one, or its ticks may have run
// out.
void releaseGuard(uint32_t bank, uint32_t entry) {
  int g = SFXfindGuard(bank, entry);
  if (g >= 0) sfxGuards[g] = SeGuard{};
}

// ---- music ------------------------------------------------------------------------

struct Song {
  // Non-zero also serves as the test for whether a song is set at all.
  uint32_t path = 0;  // script address of the library's name; 0: none
  uint32_t slot = 0, number = 0;
  bool keep = false;
};
// bgmSong takes precedence: while it is set, resumeSong is only remembered, and mode 18 of GSQ_bgm
// goes back to it.
Song resumeSong, bgmSong;

// A song without keep never counts as current, so asking for it again starts it from the
// beginning.
bool alreadyCurrent(const Song& s) { return s.keep && MIDgetSongNo() == s.number; }

void playSong(const Song& s) {
  char path[kPath];
  if (!SPCtext(s.path, path, kPath)) path[0] = 0;
  // Stopped before loading, since the load may go into the very slot that is playing.
  MIDstop();
  MIDload(s.slot, path, s.number);
  MIDplay(s.slot);
}

// The song number operand of the 12-byte music modes.
uint32_t songNumber(const SndCall& c) {
  // Byte 6 picks where the number comes from and byte 7 is the number itself, a variable index or
  // a byte offset. Kinds 2 and 3 sign-extend: a stored 0xFF gives 0xFFFFFFFF, while a literal 0xFF
  // stays 255.
  uint8_t kind = c.ins[6], b = c.ins[7];
  switch (kind) {
    case 0: return b;
    case 1: return uint32_t(GSQgetVar(b));
    case 2: return uint32_t(int32_t(reinterpret_cast<const int8_t*>(c.task)[b]));
    case 3: return uint32_t(int32_t(int8_t(SPCread8(c.task->ext + b))));
    default:
      plat::debugPrintf("GSQ_bgm : song number kind %u\n", kind);
      return 0;
  }
}

// Reads up to byte 11, so it may be called only for the modes that GSQsndLength gives 12 bytes.
Song songOf(const SndCall& c, bool keep) {
  Song s;
  s.slot = LEget16(c.ins + 4);
  s.number = songNumber(c);
  s.path = LEget32(c.ins + 8);
  s.keep = keep;
  return s;
}

void GSQ_effect(SndCall& c) {
  uint8_t mode = c.ins[2];
  switch (mode) {
    case 0: SFXclearGuards(); break;
    case 1: SFXtickGuards(); break;
    // A refused play stores SFX_GUARDED over the old voice, so the task can no longer address the
    // sound that is still running.
    case 16: *c.handle = SFXplay(LEget16(c.ins + 4), uint32_t(r(c)), LEget16(c.ins + 6)); break;
    case 17:
    case 18:
      // The guard is released before the stop because bank and entry are asked from the voice,
      // which no longer knows them once stopped. Mode 18 frees the guard and lets the sound play
      // out.
      releaseGuard(SNDgetBank(*c.handle), SNDgetEntry(*c.handle));
      if (mode == 17) SNDstop(*c.handle);
      break;
    default: c.bad = true;
  }
}

void GSQ_bgm(SndCall& c) {
  uint8_t mode = c.ins[2];
  switch (mode) {
    case 0:
    case 1:
      // Remembered even when a background song keeps it from starting now.
      resumeSong = songOf(c, mode == 1);
      if (!alreadyCurrent(resumeSong) && !bgmSong.path) playSong(resumeSong);
      break;
    case 2:
      // With a background song set, that song is the one sounding, so it is left alone.
      if (resumeSong.path && !bgmSong.path) MIDstop();
      resumeSong = Song{};
      break;
    case 16:
    case 17:
      bgmSong = songOf(c, mode == 17);
      if (!alreadyCurrent(bgmSong)) playSong(bgmSong);
      break;
    case 18:
      // With no background song set there is nothing to leave, and the music stays untouched.
      if (bgmSong.path) {
        if (resumeSong.path) {
          if (!alreadyCurrent(resumeSong)) playSong(resumeSong);
        } else {
          MIDstop();
        }
      }
      bgmSong = Song{};
      break;
    case 32: {
      uint8_t b = c.ins[3];
      // Byte 3: 0 switches off, 255 toggles, any other value switches on.
      bool on = b == 0 ? false : b == 255 ? !MIDisEnabled() : true;
      if (!on) {
        MIDsetEnable(0);
      } else {
        // Switching on restarts the remembered song whatever its keep mark, even if music was
        // already on; SFXenableBgm spares a kept song that is current.
        MIDsetEnable(1);
        if (bgmSong.path)
          playSong(bgmSong);
        else if (resumeSong.path)
          playSong(resumeSong);
      }
      break;
    }
    default: c.bad = true;
  }
}

// ---- the table ----------------------------------------------------------------------

using SndOp = void (*)(SndCall&);

// Sub-ops without an action still need an entry, so that their word is stepped over like any
// other.
void nop(SndCall&) {}

// The position is the sub-op, and entries are called without a null test, so all 80 must be filled
// and stay in order.
const SndOp kSndOps[kSubOps] = {
    /* 0 */ [](SndCall& c) { keepHandle(c, SNDplay(u16(c), uint32_t(r(c)))); },
    /* 1 */ [](SndCall& c) { SNDstop(*c.handle); },
    /* 2 */ [](SndCall& c) { SNDpause(*c.handle); },
    /* 3 */ [](SndCall& c) { SNDresume(*c.handle); },
    /* 4 */ [](SndCall& c) { SNDsetPan(*c.handle, r(c)); },
    /* 5 */ [](SndCall& c) { put(c, SNDgetPan(*c.handle)); },
    /* 6 */ [](SndCall& c) { SNDsetVolume(*c.handle, r(c)); },
    /* 7 */ [](SndCall& c) { put(c, int32_t(SNDgetVolume(*c.handle))); },
    /* 8 */ [](SndCall& c) { SNDsetMasterVolume(uint32_t(r(c))); },
    /* 9 */ [](SndCall& c) { put(c, int32_t(SNDgetMasterVolume())); },
    /* 10 */ [](SndCall& c) { SNDsetLoop(*c.handle, uint32_t(r(c))); },
    /* 11 */ [](SndCall& c) { put(c, int32_t(SNDisLooping(*c.handle))); },
    /* 12 */
    [](SndCall& c) {
      // Sub-ops 12 and 13 differ by build: the enabled query is 12 in the 2D game and 13 in the 3D
      // game.
      if (fernel())
        put(c, int32_t(SNDisEnabled()));  // the 2D game has no wave switch
      else
        SNDenable(r(c) != 0);
    },
    /* 13 */
    [](SndCall& c) {
      if (fernel())
        SNDlastFailed();
      else
        put(c, int32_t(SNDisEnabled()));
    },
    /* 14 */ [](SndCall& c) { put(c, int32_t(SNDgetBank(*c.handle))); },
    /* 15 */ [](SndCall& c) { put(c, int32_t(SNDgetEntry(*c.handle))); },
    /* 16 */
    [](SndCall& c) {
      char path[kPath];
      SNDloadBank(u16(c), pathOf(c, path));
    },
    /* 17 */
    [](SndCall& c) {
      char path[kPath];
      SNDloadEntry(u16(c), pathOf(c, path), uint32_t(r(c)));
    },
    /* 18 */ nop,
    /* 19 */ [](SndCall& c) { MIDunload(u16(c)); },
    /* 20 */ [](SndCall& c) { fadeFrame(c, sndFade, int32_t(SNDgetVolume(*c.handle)), setWave); },
    /* 21-23 */ nop, nop, nop,
    /* 24 */ [](SndCall&) { SNDstopAll(); },
    /* 25 */ [](SndCall&) { SNDpauseAll(); },
    /* 26 */ [](SndCall&) { SNDresumeAll(); },
    /* 27 */ nop,
    /* 28 */ [](SndCall& c) { SNDsetFrequency(*c.handle, uint32_t(r(c))); },
    /* 29 */ [](SndCall& c) { put(c, int32_t(SNDgetFrequency(*c.handle))); },
    /* 30 */ [](SndCall& c) { SNDsetPosition(*c.handle, uint32_t(r(c))); },
    /* 31 */ [](SndCall& c) { put(c, SNDgetPosition(*c.handle)); },
    /* 32 */ [](SndCall& c) { MIDplay(fernel() ? u16(c) : uint32_t(r(c))); },
    /* 33 */
    [](SndCall&) {
      MIDstop();
      // With the resume song forgotten, a later mode 18 of GSQ_bgm stops the music instead of
      // returning to it.
      if (!fernel()) resumeSong = Song{};
    },
    /* 34 */ [](SndCall&) { MIDpause(); },
    /* 35 */ [](SndCall&) { MIDrestart(); },
    /* 36-37 */ nop, nop,
    /* 38 */ [](SndCall& c) { MIDsetVolume(r(c)); },
    /* 39 */ [](SndCall& c) { put(c, MIDgetVolume()); },
    /* 40 */ [](SndCall& c) { MIDsetMasterVolume(uint32_t(r(c))); },
    /* 41 */ [](SndCall& c) { put(c, int32_t(MIDgetMasterVolume())); },
    /* 42 */ [](SndCall& c) { MIDsetLoop(uint32_t(r(c))); },
    /* 43 */ [](SndCall& c) { put(c, MIDgetLoop()); },
    /* 44 */
    [](SndCall& c) {
      // Sub-ops 44 and 45 swap roles between the builds: one sets the music switch and the other
      // reads it.
      if (fernel())
        put(c, MIDisEnabled());
      else
        MIDsetEnable(r(c) != 0);
    },
    /* 45 */
    [](SndCall& c) {
      if (fernel())
        MIDsetEnable(r(c) != 0);
      else
        put(c, MIDisEnabled());
    },
    /* 46 */ [](SndCall& c) { put(c, MIDgetCurrent()); },
    /* 47 */ [](SndCall& c) { put(c, MIDgetSongNo()); },
    /* 48 */
    [](SndCall& c) {
      char path[kPath];
      MIDload(u16(c), pathOf(c, path), uint32_t(r(c)));
    },
    /* 49-50 */ nop, nop,
    /* 51 */ [](SndCall& c) { MIDunload(u16(c)); },
    /* 52 */ [](SndCall& c) { fadeFrame(c, midFade, MIDgetVolume(), setMidi); },
    /* 53 */ [](SndCall& c) { put(c, MIDqueryState()); },
    /* 54-61 */ nop, nop, nop, nop, nop, nop, nop, nop,
    /* 62 */
    [](SndCall& c) {
      if (!fernel()) GSQ_effect(c);  // the 2D game's effects go through its own helpers
    },
    /* 63 */
    [](SndCall& c) {
      if (!fernel()) GSQ_bgm(c);
    },
    /* 64-79 */ nop, nop, nop, nop, nop, nop, nop, nop, nop, nop, nop, nop, nop, nop, nop, nop,
};

// The 3D game's group handler: operands from the task's words.
void GSQ_snd(ActTask* t) {
  // Two lookups: the first four bytes hold the sub-op and mode that give the length, and only then
  // can the whole instruction be requested.
  const uint8_t* head = GSQinstr(t, 4);
  if (!head) return;
  uint32_t len = GSQsndLength(head[1], head[2]);
  const uint8_t* ins = GSQinstr(t, len);
  if (!ins) return;
  SndCall c;
  c.sub = ins[1];
  c.ins = ins;
  c.arg = c.out = &t->result;
  c.step = reinterpret_cast<int32_t*>(&t->word36);
  c.handle = &t->word52;
  c.task = t;
  kSndOps[c.sub](c);
  if (c.bad) {
    GSQfault(t, "sound instruction mode that does not exist");
    return;
  }
  if (c.stay) {
    // ip stays on the word, so the next turn runs it again and moves the fade one more frame.
    gsqYield = 1;
    return;
  }
  t->ip += len;
}

}  // namespace

uint32_t GSQsndLength(uint8_t sub, uint8_t mode) {
  if (sub == 16 || sub == 17 || sub == 48) return 8;
  // Must come before the mode tests: sub-op 62 with mode 16 takes 8 bytes in the 3D game but 4 in
  // the 2D game.
  if (fernel()) return 4;
  if (sub == 62 && mode == 16) return 8;
  if (sub == 63 && (mode == 0 || mode == 1 || mode == 16 || mode == 17)) return 12;
  return 4;
}

void GSQinstallSoundGroup() {
  // The interpreter keeps the table itself.
  static GsqHandler table[kSubOps];
  // Each sub-op enters through GSQ_snd, which picks the real handler from kSndOps itself.
  for (auto& h : table) h = GSQ_snd;
  GSQsetGroup(GSQ_SND, table, kSubOps);
}

uint32_t GSQsnd2D(uint8_t* rec, const uint8_t* ins, size_t avail, const char* (*label)(uint8_t* rec, uint16_t n)) {
  // Bytes 1 and 2 could not be read. This and the other refusals return 4, not 0, so that the
  // actor moves on instead of repeating the word.
  if (avail < 4) return 4;
  uint32_t len = GSQsndLength(ins[1], ins[2]);
  if (ins[1] >= kSubOps) {
    plat::debugPrintf("GSQ_snd : sub-op %u does not exist\n", ins[1]);
    return 4;
  }
  if (avail < len) {
    plat::debugPrintf("GSQ_snd : instruction runs outside its script\n");
    return 4;
  }
  SndCall c;
  c.sub = ins[1];
  c.ins = ins;
  c.arg = reinterpret_cast<int32_t*>(rec + 144);
  c.out = c.step = reinterpret_cast<int32_t*>(rec + 148);
  c.handle = reinterpret_cast<uint32_t*>(rec + 368);
  c.rec = rec;
  c.label = label;
  kSndOps[c.sub](c);
  return c.stay ? 0 : len;
}

void SFXclearGuards() {
  for (auto& g : sfxGuards) g = SeGuard{};
}

void SFXtickGuards() {
  // The test for non-zero comes first so that a free slot does not wrap around. A guard of 3
  // refuses plays until the third tick.
  for (auto& g : sfxGuards)
    if (g.frames && --g.frames == 0) g = SeGuard{};
}

int SFXfindGuard(uint32_t bank, uint32_t entry) {
  // frames is tested because a cleared slot would otherwise match bank 0, entry 0.
  for (int i = 0; i < SFX_GUARDS; i++)
    if (sfxGuards[i].frames && sfxGuards[i].bank == bank && sfxGuards[i].entry == entry) return i;
  return -1;
}

uint32_t SFXplay(uint32_t bank, uint32_t entry, uint32_t frames) {
  if (SFXfindGuard(bank, entry) >= 0) return SFX_GUARDED;
  uint32_t h = SNDplay(bank, entry);
  // Results from 0xFFFF0000 up are not voices, and a play that failed must not block the next try.
  if (h >= 0xFFFF0000 || frames == 0) return h;
  int g = SFXfreeGuard();
  // With all guards taken the sound still plays, only without a guard.
  if (g >= 0) sfxGuards[g] = SeGuard{bank, entry, frames};
  return h;
}

void SFXenableBgm(int on) {
  if (!on) {
    if (MIDisEnabled()) MIDsetEnable(0);
    return;
  }
  if (!MIDisEnabled()) MIDsetEnable(1);
  // Runs even when music was already on, so a song without keep starts over.
  if (bgmSong.path && !alreadyCurrent(bgmSong))
    playSong(bgmSong);
  else if (!bgmSong.path && resumeSong.path && !alreadyCurrent(resumeSong))
    playSong(resumeSong);
}

void GSQsndReset() {
  sndFade = midFade = Fade{};
  resumeSong = bgmSong = Song{};
  SFXclearGuards();
}
