#include "platform/midi.h"

#include <time.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/audio.h"
#include "platform/backend.h"
#include "platform/backendops.h"
#include "platform/clock.h"
#include "platform/lebytes.h"

namespace plat {

struct MidiStream {
  MidiCallback cb = nullptr;
  uintptr_t instance = 0;
  bool headless = true;
  uint32_t division = 96;
  uint32_t tempo = 500000;        // microseconds per quarter note
  std::deque<MidiHdr*> queue;     // in play order; the front is playing
  uint32_t offset = 0;            // next event in the front buffer
  std::deque<MidiHdr*> returned;  // done buffers whose callback is still to come
  bool running = false;           // restarted and not paused
  bool closing = false;
  bool inCallback = false;
  int64_t lastUs = 0;             // device time of the last event played
  int64_t lastDoneUs = INT64_MIN;  // device time at which the last buffer was handed back
  int64_t pausedAt = 0;
  int64_t startUs = 0;            // real backend: monotonic time of the open
  // Headless: the virtual time the device may play up to, and the sync handshake.
  int64_t targetUs = 0;
  uint64_t syncReq = 0, syncAck = 0;
  std::mutex mu;
  std::condition_variable cv;
  std::thread thread;
};

namespace {

MidiStream* gOpen = nullptr;       // the one open stream
uint32_t gVolume = 0xFFFFFFFF;     // the device volume outlives a stream, as a setting does

int64_t monoUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool onDeviceThread(MidiStream* s) { return s->thread.get_id() == std::this_thread::get_id(); }

// Device time. Headless: the device's thread plays up to the time of the last sync,
// and its callbacks happen when their buffer ran out, so that a buffer queued from
// one follows the last event without a gap; the program's thread lives at the
// virtual clock.
int64_t nowUs(MidiStream* s) {
  if (!s->headless) return monoUs() - s->startUs;
  if (onDeviceThread(s)) return s->inCallback ? s->lastUs : s->targetUs;
  return int64_t(clockMs()) * 1000;
}

void sinkPlay(MidiStream*, int64_t atUs, uint32_t ev) {
  backendOps().midiEvent(uint32_t(atUs / 1000), ev);
}

void sinkSilence(MidiStream* s) {
  for (uint32_t ch = 0; ch < 16; ch++) {
    sinkPlay(s, nowUs(s), 0xB0 | ch | (123 << 8));  // all notes off
    sinkPlay(s, nowUs(s), 0xB0 | ch | (120 << 8));  // all sound off
  }
}

void applyVolume(MidiStream*) {
  backendOps().midiVolume(gVolume);
}

// Frames per second of an SMPTE time division (high byte minus the rate), 0 for none.
uint32_t smpteFps(uint32_t division) {
  if (!(division & 0x8000)) return 0;
  uint32_t fps = 256 - (division >> 8);
  return fps == 24 || fps == 25 || fps == 29 || fps == 30 ? fps : 0;
}

// Microseconds of delta ticks: by the tempo for ticks per quarter note, by the frame
// rate (29 meaning 29.97 frames) for an SMPTE division.
int64_t tickUs(MidiStream* s, uint32_t delta) {
  uint32_t fps = smpteFps(s->division);
  if (!fps) return int64_t(delta) * s->tempo / (s->division ? s->division : 1);
  int64_t ticksPerFrame = s->division & 0xFF;
  if (fps == 29) return int64_t(delta) * 1001000000 / (30000 * ticksPerFrame);
  return int64_t(delta) * 1000000 / (fps * ticksPerFrame);
}

// The device's thread: plays the events when they are due and hands the buffers back.
void deviceLoop(MidiStream* s) {
  std::unique_lock<std::mutex> lk(s->mu);
  while (!s->closing) {
    if (!s->returned.empty()) {
      MidiHdr* h = s->returned.front();
      s->returned.pop_front();
      s->inCallback = true;
      lk.unlock();
      if (s->cb) s->cb(s, MOM_DONE, s->instance, h);
      lk.lock();
      s->inCallback = false;
      s->cv.notify_all();
      continue;
    }
    if (s->running && !s->queue.empty()) {
      MidiHdr* h = s->queue.front();
      int64_t now = nowUs(s);
      int64_t due;
      if (s->offset + 12 > h->bytesRecorded) {
        // The buffer is played out. It is handed back no sooner than a millisecond after
        // the one before it: a loop that takes no time would otherwise come round again
        // at once, for ever, and the device would never catch up.
        due = s->lastUs > s->lastDoneUs + 1000 ? s->lastUs : s->lastDoneUs + 1000;
        if (due <= now) {
          s->queue.pop_front();
          s->offset = 0;
          s->lastUs = s->lastDoneUs = due;
          h->flags = (h->flags & ~MHDR_INQUEUE) | MHDR_DONE;
          s->returned.push_back(h);
          continue;
        }
      } else {
        const uint8_t* p = h->data + s->offset;
        uint32_t delta = LEget32(p);
        uint32_t ev = LEget32(p + 8);
        due = s->lastUs + tickUs(s, delta);
        if (due <= now) {
          s->offset += 12;
          s->lastUs = due;
          if ((ev >> 24) == 1) s->tempo = ev & 0xFFFFFF;
          if ((ev >> 24) <= 1) sinkPlay(s, due, ev);
          continue;
        }
      }
      if (!s->headless) {
        int64_t wait = due - now;
        if (wait > 20000) wait = 20000;
        s->cv.wait_for(lk, std::chrono::microseconds(wait));
        continue;
      }
    }
    // Nothing due: a headless device has caught up with the virtual clock.
    if (s->headless && s->syncAck != s->syncReq) {
      s->syncAck = s->syncReq;
      s->cv.notify_all();
    }
    if (s->headless || !s->running || s->queue.empty())
      s->cv.wait(lk);
  }
}

bool valid(MidiStream* s) { return s && s == gOpen; }

// The last of a closing stream: its thread joined, the channels silenced.
void endStream(MidiStream* s) {
  s->thread.join();
  sinkSilence(s);
  gOpen = nullptr;
  delete s;
}

}  // namespace

uint32_t midiStreamOpen(MidiStream** out, int deviceId, MidiCallback cb, uintptr_t instance) {
  if (!out) return MMSYSERR_INVALPARAM;
  *out = nullptr;
  if (deviceId != MIDI_MAPPER && deviceId != 0) return MMSYSERR_BADDEVICEID;
  if (gOpen) return MMSYSERR_ALLOCATED;
  bool hl = backendOps().virtualClock;
  if (!backendOps().midiOpen()) return MMSYSERR_NODRIVER;
  auto* s = new MidiStream;
  s->cb = cb;
  s->instance = instance;
  s->headless = hl;
  s->startUs = monoUs();
  s->targetUs = hl ? int64_t(clockMs()) * 1000 : 0;
  s->lastUs = nowUs(s);
  s->pausedAt = s->lastUs;
  gOpen = s;
  applyVolume(s);
  s->thread = std::thread(deviceLoop, s);
  *out = s;
  return MMSYSERR_NOERROR;
}

uint32_t midiStreamClose(MidiStream* s) {
  if (!valid(s)) return MMSYSERR_INVALHANDLE;
  if (onDeviceThread(s)) return MMSYSERR_ERROR;  // never from the stream's own callback
  {
    std::lock_guard<std::mutex> lk(s->mu);
    if (!s->queue.empty() || !s->returned.empty()) return MIDIERR_STILLPLAYING;
    s->closing = true;
    s->cv.notify_all();
  }
  endStream(s);
  return MMSYSERR_NOERROR;
}

uint32_t midiStreamTimeDiv(MidiStream* s, uint32_t division) {
  if (!valid(s)) return MMSYSERR_INVALHANDLE;
  bool smpte = division & 0x8000;
  if (division > 0xFFFF || (division & (smpte ? 0xFF : 0x7FFF)) == 0 || (smpte && !smpteFps(division)))
    return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lk(s->mu);
  s->division = division;
  return MMSYSERR_NOERROR;
}

uint32_t midiOutPrepareHeader(MidiStream* s, MidiHdr* h) {
  if (!valid(s)) return MMSYSERR_INVALHANDLE;
  if (!h || !h->data) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lk(s->mu);
  h->flags = (h->flags | MHDR_PREPARED) & ~(MHDR_DONE | MHDR_INQUEUE);
  return MMSYSERR_NOERROR;
}

uint32_t midiOutUnprepareHeader(MidiStream* s, MidiHdr* h) {
  if (!valid(s)) return MMSYSERR_INVALHANDLE;
  if (!h) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lk(s->mu);
  if (h->flags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  h->flags &= ~MHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

uint32_t midiStreamOut(MidiStream* s, MidiHdr* h) {
  if (!valid(s)) return MMSYSERR_INVALHANDLE;
  if (!h || h->bytesRecorded > h->bufferLength || h->bytesRecorded % 12 != 0) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lk(s->mu);
  if (!(h->flags & MHDR_PREPARED)) return MIDIERR_UNPREPARED;
  if (h->flags & MHDR_INQUEUE) return MIDIERR_STILLPLAYING;
  // A buffer queued on an idle running stream starts counting from now.
  if (s->queue.empty() && s->running) {
    int64_t now = nowUs(s);
    if (s->lastUs < now) s->lastUs = now;
  }
  h->flags = (h->flags | MHDR_INQUEUE) & ~MHDR_DONE;
  s->queue.push_back(h);
  s->cv.notify_all();
  return MMSYSERR_NOERROR;
}

uint32_t midiStreamRestart(MidiStream* s) {
  if (!valid(s)) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lk(s->mu);
  if (!s->running) {
    // The pause does not count as time between two events.
    int64_t now = nowUs(s);
    s->lastUs += now - s->pausedAt;
    if (s->queue.empty() && s->lastUs < now) s->lastUs = now;
    s->running = true;
    s->cv.notify_all();
  }
  return MMSYSERR_NOERROR;
}

uint32_t midiStreamPause(MidiStream* s) {
  if (!valid(s)) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lk(s->mu);
  if (s->running) {
    s->running = false;
    s->pausedAt = nowUs(s);
    sinkSilence(s);
  }
  return MMSYSERR_NOERROR;
}

uint32_t midiOutReset(MidiStream* s) {
  if (!valid(s)) return MMSYSERR_INVALHANDLE;
  std::unique_lock<std::mutex> lk(s->mu);
  // A callback under way may still queue; take the queue after it has returned.
  if (!onDeviceThread(s)) s->cv.wait(lk, [s] { return !s->inCallback; });
  for (MidiHdr* h : s->queue) {
    h->flags = (h->flags & ~MHDR_INQUEUE) | MHDR_DONE;
    s->returned.push_back(h);
  }
  s->queue.clear();
  s->offset = 0;
  s->running = false;
  s->pausedAt = nowUs(s);
  sinkSilence(s);
  s->cv.notify_all();
  // Every buffer is back with its owner when the reset returns.
  if (!onDeviceThread(s))
    s->cv.wait(lk, [s] { return s->returned.empty() && !s->inCallback; });
  return MMSYSERR_NOERROR;
}

uint32_t midiOutShortMsg(MidiStream* s, uint32_t msg) {
  if (!valid(s)) return MMSYSERR_INVALHANDLE;
  if ((msg & 0x80) == 0) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lk(s->mu);
  sinkPlay(s, nowUs(s), msg & 0xFFFFFF);
  return MMSYSERR_NOERROR;
}

uint32_t midiOutGetVolume(MidiStream* s, uint32_t* volume) {
  if (!valid(s)) return MMSYSERR_INVALHANDLE;
  if (!volume) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> lk(s->mu);
  *volume = gVolume;
  return MMSYSERR_NOERROR;
}

uint32_t midiOutSetVolume(MidiStream* s, uint32_t volume) {
  if (!valid(s)) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> lk(s->mu);
  gVolume = volume;
  applyVolume(s);
  return MMSYSERR_NOERROR;
}

void midiShutdown() {
  MidiStream* s = gOpen;
  if (!s || onDeviceThread(s)) return;
  midiOutReset(s);
  {
    // A callback during the reset may have queued again: nothing more is played.
    std::lock_guard<std::mutex> lk(s->mu);
    for (MidiHdr* h : s->queue) h->flags = (h->flags & ~MHDR_INQUEUE) | MHDR_DONE;
    s->queue.clear();
    s->returned.clear();
    s->closing = true;
    s->cv.notify_all();
  }
  endStream(s);
}

void midiCatchUp() {
  MidiStream* s = gOpen;
  if (!s || !s->headless) return;
  std::unique_lock<std::mutex> lk(s->mu);
  s->targetUs = int64_t(clockMs()) * 1000;
  uint64_t req = ++s->syncReq;
  s->cv.notify_all();
  s->cv.wait(lk, [s, req] { return s->syncAck >= req; });
}

void resetMidiVolume() { gVolume = 0xFFFFFFFF; }

}  // namespace plat
