#pragma once
// The MIDI stream device: buffers of timed events queued on a stream, played by the
// device on a thread of its own, which calls the owner back as each buffer is done
// (as the Windows MIDI stream does). The real backend renders through FluidSynth
// with a General MIDI sound font into the sound output; the headless one plays by
// the virtual clock and records what it played.
#include <cstdint>
#include <vector>

#include "platform/mmsys.h"

namespace plat {

// Messages to the callback.
enum : uint32_t { MOM_OPEN = 0x3C7, MOM_CLOSE = 0x3C8, MOM_DONE = 0x3C9 };
constexpr int MIDI_MAPPER = -1;

// Header flags.
enum : uint32_t { MHDR_DONE = 1, MHDR_PREPARED = 2, MHDR_INQUEUE = 4 };

// A buffer of stream events: 12 bytes each (u32 delta ticks, u32 stream id, u32
// event: a short message in the low 24 bits with type 0 in the top byte, or
// 0x01000000 | tempo in microseconds per quarter note).
struct MidiHdr {
  uint8_t* data = nullptr;
  uint32_t bufferLength = 0;
  uint32_t bytesRecorded = 0;
  uintptr_t user = 0;
  uint32_t flags = 0;
};

struct MidiStream;
// Called on the device's thread; it may queue buffers and send short messages but
// must not reset, pause or close the stream.
using MidiCallback = void (*)(MidiStream* s, uint32_t msg, uintptr_t instance, MidiHdr* hdr);

// One stream at a time; it starts paused.
uint32_t midiStreamOpen(MidiStream** out, int deviceId, MidiCallback cb, uintptr_t instance);
// Fails with MIDIERR_STILLPLAYING while buffers are queued.
uint32_t midiStreamClose(MidiStream* s);
uint32_t midiStreamTimeDiv(MidiStream* s, uint32_t division);
uint32_t midiOutPrepareHeader(MidiStream* s, MidiHdr* h);
uint32_t midiOutUnprepareHeader(MidiStream* s, MidiHdr* h);
uint32_t midiStreamOut(MidiStream* s, MidiHdr* h);
uint32_t midiStreamRestart(MidiStream* s);
uint32_t midiStreamPause(MidiStream* s);
// Silences every channel and hands every queued buffer back (done) before it returns.
uint32_t midiOutReset(MidiStream* s);
uint32_t midiOutShortMsg(MidiStream* s, uint32_t msg);
// Two 16-bit halves, left in the low half.
uint32_t midiOutGetVolume(MidiStream* s, uint32_t* volume);
uint32_t midiOutSetVolume(MidiStream* s, uint32_t volume);

// Ends the open stream, if any, whatever its owner left queued on it: its buffers
// are handed back and its thread is joined. The platform's shutdown calls it before
// the sound output (and the synthesizer the device plays into) goes.
void midiShutdown();

namespace headless {
struct MidiEvent {
  uint32_t timeMs;  // virtual time at which the device played it
  uint32_t event;   // short message, or 0x01000000 | tempo
};
// The device plays what is due by the virtual clock and makes its callbacks; returns
// when it has caught up.
void midiSync();
// A copy: the device may be playing while the program reads.
std::vector<MidiEvent> midiEvents();
void clearMidiEvents();
// The device volume as last set.
uint32_t midiVolume();
void resetMidi();
}  // namespace headless

}  // namespace plat
