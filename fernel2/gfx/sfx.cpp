#include "fernel2/gfx/sfx.h"

#include "engine/act.h"
#include "engine/snd.h"
#include "fernel2/gfx/gm.h"
#include "fernel2/gfx/scr.h"
#include "fernel2/gfx/utl.h"
#include "fernel2/gfx/utltrace.h"
#include "services/sound.h"

SeGuard sfxSeGuards[SFX_GUARDED_IDS];
int32_t bgmSong = -1;
int32_t bgmFadeLevel;

namespace {
void startSong(int32_t song) {
  MIDstop();
  MIDplay(uint32_t(song));
  MIDsetVolume(gmBgmVolume);
  bgmFadeLevel = 127;
}
void applyLevel() { MIDsetVolume(int32_t(int64_t(bgmFadeLevel) * gmBgmVolume / 127)); }
}  // namespace

int32_t SFXplaySE(uint32_t id) {
  if (!gmSeOn) return 0;
  // Ids past the table have no guard: they play every time.
  SeGuard* g = id < SFX_GUARDED_IDS ? &sfxSeGuards[id] : nullptr;
  if (g && g->frames) return -1;
  // A failed play gives voice 255, which every by-voice operation refuses.
  uint32_t voice = SNDplay(id >> 8, id & 0xFF) & 0xFFFF;
  SNDsetVolume(voice, gmSeVolume);
  if (g) *g = SeGuard{SFX_GUARD_FRAMES, voice};
  UTLtrace("SFXplaySE", nullptr, {int32_t(id), int32_t(voice)});
  return int32_t(voice);
}

void SFXtickSE() {
  for (SeGuard& g : sfxSeGuards)
    if (g.frames && --g.frames == 0) g.voice = 0;
}

int32_t SFXplayBgm(int32_t song, int32_t keep) {
  if (gmBgmOn && !(keep && bgmSong == song)) startSong(song);
  // Known also while the music is off, for a later resume.
  bgmSong = song;
  return 0;
}

int32_t SFXresumeBgm() {
  // The switch is not read: the options resume the music through here.
  if (bgmSong != -1) startSong(bgmSong);
  return bgmFadeLevel;
}

void SFXstopBgm() {
  bgmFadeLevel = 0;
  bgmSong = -1;
  MIDstop();
}

ActRecord* SFXfadeBgm(int32_t target, int32_t frames) {
  ActRecord* a = ACTcreate(SFXfadeBgmExec, 5);
  if (!a) return nullptr;
  a->flags = ACT_RUNPAUSED;
  a->attr = 0;
  a->chr = 0;
  a->kind = 0;
  for (int n = 296 / 4; n < 308 / 4; n++) ACTwordRef(a, n) = 0;
  ACTwordRef(a, SFXF_START / 4) = bgmFadeLevel;
  ACTwordRef(a, SFXF_TARGET / 4) = target;
  ACTwordRef(a, SFXF_COUNT / 4) = frames < 0 ? 0 : frames;
  ACTwordRef(a, SFXF_DONE / 4) = 0;
  return a;
}

void SFXfadeBgmExec(ActRecord* a) {
  int32_t start = ACTwordRef(a, SFXF_START / 4), target = ACTwordRef(a, SFXF_TARGET / 4);
  int32_t count = ACTwordRef(a, SFXF_COUNT / 4);
  int32_t& done = ACTwordRef(a, SFXF_DONE / 4);
  // The last step stops one short of the target (a fade to 0 stops the music).
  if (done != count && count != 0) {
    bgmFadeLevel = int32_t((int64_t(target) - start) * done / count + start);
    done = int32_t(uint32_t(done) + 1);
    applyLevel();
    UTLprintHex8(512, 424, uint32_t(done));
    return;
  }
  applyLevel();
  if (target == 0) SFXstopBgm();
  ACTdelete(a);
}
