/*
 * Plays songs from a library file through the platform's MIDI stream device. MIDload reads one
 * song, merges its tracks into a chain of event buffers and keeps them in a slot; MIDplay opens a
 * stream, queues those buffers and starts it. MIDcallback queues the loop part again or marks the
 * song as ended, and MIDservice later closes the ended stream. One song is current at a time,
 * named by midCurrent and midCurIndex. MIDinit, which takes its program from MIDconfigure, must
 * succeed before songs can be loaded or played. Failures leave their reason in midStatus.
 */
#include "services/sound.h"

#include <cmath>
#include <cstring>
#include <new>

#include "platform/backend.h"
#include "platform/lebytes.h"
#include "platform/midi.h"
#include "services/sysfile.h"

// Holds one of the ST codes below or the device's own result code. It is atomic because
// MIDcallback stores device errors here too.
std::atomic<uint32_t> midStatus{0};
// What a refused call returns: 1 when the player is not started or switched off, 0 when a current
// or open song is lacking. A call made while music is off thus looks like a success.
uint32_t midFailResult = 0;
// Kept as given, even above 100; percentInUse limits it when it is applied.
uint32_t midMaster = 100;
uint32_t midRegistryPercent = 100;

// Indexed by a percentage from 0 to 100. Each halving costs 1000: entry 100 is 0, entry 50 is
// -1000 and entry 25 is -2000. Entry 0 is the floor, which MIDsetVolume turns into volume 0.
const int32_t midDecibels[101] = {
    -10000, -6644, -5644, -5059, -4644, -4322, -4059, -3837, -3644, -3474, -3322, -3184, -3059,
    -2943,  -2837, -2737, -2644, -2556, -2474, -2396, -2322, -2252, -2184, -2120, -2059, -2000,
    -1943,  -1889, -1837, -1786, -1737, -1690, -1644, -1599, -1556, -1515, -1474, -1434, -1396,
    -1358,  -1322, -1286, -1252, -1218, -1184, -1152, -1120, -1089, -1059, -1029, -1000, -971,
    -943,   -916,  -889,  -862,  -837,  -811,  -786,  -761,  -737,  -713,  -690,  -667,  -644,
    -621,   -599,  -578,  -556,  -535,  -515,  -494,  -474,  -454,  -434,  -415,  -396,  -377,
    -358,   -340,  -322,  -304,  -286,  -269,  -252,  -234,  -218,  -201,  -184,  -168,  -152,
    -136,   -120,  -105,  -89,   -74,   -59,   -44,   -29,   -14,   0};

namespace {

// Holds 1365 events of 12 bytes; the last 4 bytes stay unused, since an event is not split between
// buffers.
constexpr uint32_t kBufferSize = 16384;
constexpr uint32_t kHeaderArea = 64;
constexpr uint32_t kEventSize = 12;
// Size of the slot array; midSlotCount says how many of them the program may use.
constexpr uint32_t kMaxSlots = 24;

// Status codes.
enum : uint32_t {
  ST_OK = 0,
  ST_NOT_INIT = 0xFFFF,
  ST_OFF = 0xFFFE,
  ST_NO_CURRENT = 0xFFF0,
  ST_NO_SLOT = 0xFFE0,
  ST_EMPTY_SLOT = 0xFFE1,
  ST_NOT_OPEN = 0xFFE2,
  ST_NOT_LOADED = 0xFF00,
  // This code and the next come with a result of 1: they tell how MIDplay succeeded, not that it
  // failed.
  ST_RESUMED = 0xFF01,
  ST_PLAYING = 0xFF02,
  ST_NO_MEMORY = 0xFF08,
  ST_UNREADABLE = 0xFD00,
  ST_NO_DEVICE = 0xF000,
};

// The requirements of MIDcheck.
enum : uint32_t { REQ_INIT = 1, REQ_ON = 2, REQ_CURRENT = 4, REQ_OPEN = 8 };

// One song in playable form; not to be confused with plat::MidiStream, the open device stream. A
// record must stay at its address once parsed, because each header points back to it and into its
// block.
struct MidiStream {
  uint32_t division = 0;
  uint32_t bufferSize = kBufferSize;
  std::vector<uint8_t> block;  // per buffer: its header area, then its data
  // Null while the song is not open on the device, which is what REQ_OPEN tests.
  plat::MidiStream* handle = nullptr;
  // Tells MIDcallback that buffers are coming back because of a reset, so it must not queue them
  // again.
  std::atomic<bool> stopping{false};
  uint32_t bufferCount = 0;
  // Buffers handed to the device and not yet returned. It is raised before midiStreamOut, as the
  // callback may run before that call returns.
  std::atomic<int32_t> queued{0};
  uint32_t loopFirst = 0;
  // 0 means there is no loop part, and a looping song repeats from its first buffer.
  uint32_t loopCount = 0;
  std::atomic<bool> ended{false};  // the device has played the last buffer of a song that does not loop

  // Buffers lie 64 + 16384 = 16448 bytes apart, so buffer 2 begins at byte 32896.
  plat::MidiHdr* header(uint32_t i) {
    return reinterpret_cast<plat::MidiHdr*>(block.data() + size_t(i) * (kHeaderArea + kBufferSize));
  }
};
// A larger header would run into the event data that starts right behind its area.
static_assert(sizeof(plat::MidiHdr) <= kHeaderArea);

// One slot. A null stream means the slot is empty; bit 0 of flags makes the song loop.
struct MidiSong {
  MidiStream* stream = nullptr;
  uint8_t playing = 0;
  uint8_t level = 0;
  uint8_t flags = 0;
  uint8_t songNo = 0;
  uint8_t loaded = 0;
  uint8_t songCount = 0;
};

MidBuild midBuild;
MidProgram midProgram = MID_KYR4_1;
uint32_t midSlotCount = 16;
MidiSong midSongs[kMaxSlots];
uint8_t midOutputOn = 0;
// Stays set after a stop, so that MIDenable knows what to play again. 0xFF lies beyond any slot
// count and therefore fails the range checks.
uint32_t midCurIndex = 0xFF;
uint32_t midCurrent = 0;  // slot number plus one; 0: no current song
uint32_t midPaused = 0;
uint8_t midResume = 0;  // MIDdisable stopped the current song: MIDenable plays it again
// Atomic because MIDcallback reads it while the program may change it.
std::atomic<uint8_t> midLoop{0};
uint8_t midInited = 0;
uint8_t midLevel = 127;
// The device volume found when the song started, with one channel in each 16-bit half. stopCurrent
// puts it back, and MIDsetVolume lowers it.
uint32_t midSavedVolume = 0x80008000;

void MIDcallback(plat::MidiStream* s, uint32_t msg, uintptr_t instance, plat::MidiHdr* hdr);

// --- reading a song -------------------------------------------------------------

struct TrackState {
  uint32_t flags = 0;  // bit 0: done
  uint32_t length = 0;
  uint32_t remaining = 0;
  uint32_t start = 0;
  uint32_t pos = 0;
  // Absolute tick of the track's next event, with its delta already added; the merge in
  // MIDparseSong compares these.
  uint64_t time = 0;
  // The last channel status, used again when an event starts with a data byte. 0 means there was
  // none yet.
  uint8_t running = 0;
};

struct ChainBuffer {
  std::vector<uint8_t> data;
  uint32_t used = 0;
};

struct SongReader {
  const std::vector<uint8_t>* image = nullptr;
  uint32_t pos = 0;
  std::vector<TrackState> tracks;
  std::vector<ChainBuffer> chain;
  int64_t loopStart = -2;  // index of the buffer being filled at the loop mark; -2: no mark
  // Tick of the last event stored from any track, because a stored delta counts from the previous
  // event of the merged stream.
  uint64_t lastTime = 0;
  bool mark = false;

  // Stops at the end of the track's own data, so a broken event cannot read on into the next
  // track.
  bool byte(TrackState& t, uint8_t& out) {
    if (t.remaining == 0) return false;
    out = (*image)[t.pos++];
    t.remaining--;
    return true;
  }
};

// Seven bits per byte, high part first, with the top bit set on all but the last: 81 48 gives 1 *
// 128 + 72 = 200.
bool MIDreadVarLen(SongReader& r, TrackState& t, uint32_t& out) {
  out = 0;
  for (int i = 0; i < 4; i++) {
    uint8_t b;
    if (!r.byte(t, b)) return false;
    out = (out << 7) | (b & 0x7F);
    if (b < 0x80) return true;
  }
  return false;  // longer than a variable-length number may be
}

bool MIDallocEvent(SongReader& r, uint8_t*& at) {
  int64_t cur = int64_t(r.chain.size()) - 1;
  // A new buffer starts when there is none, when the current one holds the loop mark, or when 12
  // more bytes do not fit. The mark forces a break because only whole buffers can be queued again.
  if (r.chain.empty() || cur == r.loopStart || r.chain.back().used + kEventSize > kBufferSize) {
    r.chain.push_back(ChainBuffer{std::vector<uint8_t>(kBufferSize, 0), 0});
  }
  ChainBuffer& b = r.chain.back();
  at = b.data.data() + b.used;
  b.used += kEventSize;
  return true;
}

void put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Writes three little-endian words: delta, stream id and event. Events at ticks 0, 96 and 96 get
// the deltas 0, 96 and 0. The subtraction cannot go below zero as long as events arrive in time
// order, which the merge ensures.
bool MIDaddEvent(SongReader& r, uint64_t time, uint32_t streamId, uint32_t event) {
  uint8_t* at;
  if (!MIDallocEvent(r, at)) return false;
  put32(at, uint32_t(time - r.lastTime));
  put32(at + 4, streamId);
  put32(at + 8, event);
  r.lastTime = time;
  return true;
}

// The next event opens the buffer after this one, and the loop starts there. A later mark replaces
// an earlier one.
void markLoop(SongReader& r) { r.loopStart = int64_t(r.chain.size()) - 1; }

// One event of the track at its read position; false on a malformed event.
bool MIDreadEvent(SongReader& r, TrackState& t) {
  // Marks the track as done as well, though a false result already ends the whole parse.
  auto fail = [&t] {
    t.flags |= 1;
    return false;
  };
  uint8_t first;
  if (!r.byte(t, first)) return fail();
  uint8_t status = first;
  bool statusPresent = first >= 0x80;
  if (!statusPresent) {
    if (t.running == 0) return fail();
    status = t.running;
  }
  bool endOfTrack = false;
  if (status < 0xF0) {
    // Under running status the byte just read is already the first data byte.
    uint8_t d1 = first, d2 = 0;
    if (statusPresent && !r.byte(t, d1)) return fail();
    // Program change (0xC0) and channel pressure (0xD0) carry one data byte, the other channel
    // messages two.
    bool two = !(status >= 0xC0 && status <= 0xDF);
    if (two && !r.byte(t, d2)) return fail();
    t.running = status;
    // Controller 31 with value 1 marks the loop. The mark is set before the event is stored, so
    // this event is the first of the loop part.
    if ((status & 0xF0) == 0xB0 && d1 == 31 && d2 == 1 && statusPresent) markLoop(r);
    // Note 60 at velocity 100 on channel 0 (90 3C 64) becomes 0x00643C90.
    if (!MIDaddEvent(r, t.time, 0, uint32_t(status) | uint32_t(d1) << 8 | uint32_t(d2) << 16)) return false;
  } else if (status == 0xF0 || status == 0xF7) {
    // System exclusive data is skipped, not sent; its length must still fit in the track.
    uint32_t n;
    if (!MIDreadVarLen(r, t, n)) return fail();
    if (n > t.remaining) return fail();
    t.pos += n;
    t.remaining -= n;
  } else if (status == 0xFF) {
    uint8_t type;
    uint32_t n;
    if (!r.byte(t, type) || !MIDreadVarLen(r, t, n) || n > t.remaining) return fail();
    const uint8_t* d = r.image->data() + t.pos;
    t.pos += n;
    t.remaining -= n;
    if (type == 0x2F) {
      endOfTrack = true;
    } else if ((type == 0x58 || type == 0x59) && n == 2) {
      // A key signature (0x59) has two data bytes and so sets the loop mark; an ordinary time
      // signature (0x58) has four and does not.
      markLoop(r);
    } else if (type == 0x51 && n >= 3) {
      // Microseconds per quarter note: 07 A1 20 is 500000, or 120 beats a minute. The 1 in the top
      // byte of the stored event makes it a tempo change.
      uint32_t tempo = uint32_t(d[0]) << 16 | uint32_t(d[1]) << 8 | d[2];
      if (!MIDaddEvent(r, t.time, 0xFFFFFFFF, 0x01000000 | tempo)) return false;
    }
  } else {
    return fail();
  }
  // No delta follows the end of a track, so this has to return before one is read.
  if (endOfTrack) {
    t.flags |= 1;
    return true;
  }
  uint32_t delta;
  // A track whose data stops without an end-of-track event fails here, and the song with it.
  if (!MIDreadVarLen(r, t, delta)) return fail();
  t.time += delta;
  return true;
}

// Numbers in a MIDI file are big-endian, unlike those in the library's entries.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The song's SMF bytes into the stream record's buffers.
bool MIDparseSong(const std::vector<uint8_t>& img, MidiStream& st) {
  SongReader r;
  r.image = &img;
  size_t size = img.size();
  // Eight bytes of chunk head and at least six of header data. With this known, size - 8 below
  // cannot wrap.
  if (size < 14 || std::memcmp(img.data(), "MThd", 4) != 0) return false;
  uint32_t hlen = be32(&img[4]);
  if (hlen < 6 || hlen > size - 8) return false;
  uint32_t trackCount = uint32_t(img[10]) << 8 | img[11];
  uint32_t division = uint32_t(img[12]) << 8 | img[13];
  // Goes by the stated length, so a longer header is accepted and its extra bytes are skipped.
  size_t pos = 8 + size_t(hlen);
  r.tracks.resize(trackCount);
  for (uint32_t i = 0; i < trackCount; i++) {
    // pos never passes size, because each length is tested before it is added; the subtraction
    // therefore cannot wrap.
    if (size - pos < 8 || std::memcmp(&img[pos], "MTrk", 4) != 0) return false;
    uint32_t len = be32(&img[pos + 4]);
    pos += 8;
    if (len > size - pos) return false;
    TrackState& t = r.tracks[i];
    t.length = t.remaining = len;
    t.start = t.pos = uint32_t(pos);
    pos += len;
    // An empty track has no first delta to read and takes no part in the merge.
    if (len == 0) {
      t.flags |= 1;
    } else {
      uint32_t delta;
      if (!MIDreadVarLen(r, t, delta)) return false;
      t.time = delta;
    }
  }
  // Takes the next event from the unfinished track with the lowest time until all are done. On
  // equal times the earlier track wins, since the comparison is strict.
  for (;;) {
    TrackState* next = nullptr;
    for (auto& t : r.tracks)
      if (!(t.flags & 1) && (!next || t.time < next->time)) next = &t;
    if (!next) break;
    if (!MIDreadEvent(r, *next)) return false;
  }
  uint32_t count = uint32_t(r.chain.size());
  st.loopFirst = 0;
  st.loopCount = 0;
  if (r.loopStart != -2) {
    uint32_t first = uint32_t(r.loopStart + 1);
    // A mark in buffer 0 of three gives first 1 and count 2. If no event followed the mark, there
    // is no such buffer and the whole song loops.
    if (first < count) {
      st.loopFirst = first;
      st.loopCount = count - first;
    }
  }
  // Sized once, before any header is built: a later resize would leave the headers' data pointers
  // dangling.
  st.block.assign(size_t(count) * (kHeaderArea + kBufferSize), 0);
  for (uint32_t i = 0; i < count; i++) {
    plat::MidiHdr* h = new (st.header(i)) plat::MidiHdr;
    uint8_t* data = reinterpret_cast<uint8_t*>(h) + kHeaderArea;
    std::memcpy(data, r.chain[i].data.data(), r.chain[i].used);
    h->data = data;
    h->bufferLength = kBufferSize;
    h->bytesRecorded = r.chain[i].used;
    // This is how MIDcallback finds the song's record.
    h->user = reinterpret_cast<uintptr_t>(&st);
  }
  st.division = division;
  st.bufferSize = kBufferSize;
  st.bufferCount = count;
  return true;
}

// Reads exactly n bytes at an offset of the file.
bool readAt(plat::File* f, uint64_t offset, void* out, size_t n) {
  size_t got = 0;
  return plat::fileSeek(f, offset) && plat::fileRead(f, out, n, &got) && got == n;
}

// The song's bytes of the library; in the 2D game unpacked when CNX-packed.
bool MIDreadFile(plat::File* f, uint32_t offset, uint32_t size, std::vector<uint8_t>& out) {
  // A song too large for memory counts as unreadable instead of ending the program.
  try {
    out.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!readAt(f, offset, out.data(), size)) return false;
  if (midProgram == MID_FERNEL2 && midBuild.unpack) return midBuild.unpack(out);
  return true;
}

bool MIDreadSong(const char* path, MidiStream& st, uint32_t songNo, uint8_t& flags, uint8_t& count) {
  plat::File* f = nullptr;
  if (midBuild.openLibrary)
    f = midBuild.openLibrary(path);
  else
    f = midProgram == MID_GPMENU ? SYSopenFile(path) : plat::fileOpen(path ? path : "");
  if (!f) {
    // Without a hook for a refused file, the menu program ends here; the others only report
    // failure.
    if (midBuild.onOpenRefused)
      midBuild.onOpenRefused();
    else if (midProgram == MID_GPMENU)
      SYSfatalExit(1);
    return false;
  }
  bool ok = false;
  uint8_t entry[9];
  std::vector<uint8_t> song;
  uint64_t fileSize = plat::fileSize(f);
  // Holds until the song's bytes are completely read; after that a failure means the content is
  // not a song.
  plat::FileFault fault = plat::FileFault::CutShort;
  // The library starts with a count byte, then 9 bytes per song: flags, offset and size. Song 2
  // has its entry at byte 1 + 18 = 19.
  bool listed = readAt(f, 0, &count, 1) && count >= 1 && songNo < count;
  if (listed && readAt(f, 1 + 9 * uint64_t(songNo), entry, 9)) {
    flags = entry[0];
    uint32_t off = LEget32(entry + 1), size = LEget32(entry + 5);
    // The entry must lie inside the library.
    if (size != 0xFFFFFFFF && uint64_t(off) + size <= fileSize && MIDreadFile(f, off, size, song)) {
      ok = MIDparseSong(song, st);
      fault = plat::FileFault::NotItsKind;
    }
  }
  plat::fileClose(f);
  // A song number past the library's count is the caller's; anything else is the file.
  if (!ok && (listed || fileSize == 0)) plat::reportBadFile(path ? path : "", fault);
  return ok;
}

// --- the player -----------------------------------------------------------------

int failWith(uint32_t status) {
  midStatus = status;
  return 0;
}

// The song record of a slot; null (with the status) when the slot does not exist
// or holds no song.
MidiSong* heldSong(uint32_t slot) {
  if (slot >= midSlotCount) return failWith(ST_NO_SLOT), nullptr;
  if (!midSongs[slot].stream) return failWith(ST_EMPTY_SLOT), nullptr;
  return &midSongs[slot];
}

// Tests the needs in a fixed order and records the first that fails. Success leaves midStatus
// alone. Callers also use it as a plain question, in which case a failure status may remain until
// they set their own.
int MIDcheck(uint32_t req) {
  auto fail = [](uint32_t status, uint32_t result) {
    midStatus = status;
    midFailResult = result;
    return 0;
  };
  if (!MIDcheckStarted(req, midInited, midOutputOn)) return 0;
  if ((req & REQ_CURRENT) && midCurrent == 0) return fail(ST_NO_CURRENT, 0);
  if (req & REQ_OPEN) {
    if (midCurIndex >= midSlotCount) return fail(ST_NO_SLOT, 0);
    MidiSong& s = midSongs[midCurIndex];
    if (!s.stream) return fail(ST_EMPTY_SLOT, 0);
    if (!s.stream->handle) return fail(ST_NOT_OPEN, 0);
  }
  return 1;
}

void channelVolumesToZero(plat::MidiStream* h) {
  // Controller 7 with value 0; for channel 3 the message is 0x000007B3.
  for (uint32_t ch = 0; ch < 16; ch++) plat::midiOutShortMsg(h, 0xB0 | ch | (7 << 8));
}

// The percentage that scales the level.
uint32_t percentInUse() {
  uint32_t p = midMaster > 100 ? 100 : midMaster;
  // A master of 80 and a registry value of 50 give 40.
  if (midProgram == MID_KYR4_1) p = p * (midRegistryPercent > 100 ? 100 : midRegistryPercent) / 100;
  return p;
}

// Stops the current song; the check of its open stream has been made.
int stopCurrent() {
  MidiStream* st = midSongs[midCurIndex].stream;
  // Set before the reset, which hands all buffers back: in a looping song the callback would
  // otherwise queue them again.
  st->stopping = true;
  uint32_t rc = plat::midiOutReset(st->handle);
  if (rc != plat::MMSYSERR_NOERROR) {
    // The song is still open and current, so the callback has to work normally again.
    st->stopping = false;
    midStatus = rc;
    return 0;
  }
  channelVolumesToZero(st->handle);
  // Headers are released while the stream is still open, since the call needs its handle.
  for (uint32_t i = 0; i < st->bufferCount; i++) plat::midiOutUnprepareHeader(st->handle, st->header(i));
  plat::midiOutSetVolume(st->handle, midSavedVolume);
  plat::midiStreamClose(st->handle);
  st->handle = nullptr;
  st->stopping = false;
  st->ended = false;
  st->queued = 0;
  midSongs[midCurIndex].playing = 0;
  midCurrent = 0;
  midPaused = 0;
  midStatus = ST_OK;
  return 1;
}

// The stream must be closed by now, because the device reads from the memory deleted here. flags
// and songCount keep their values.
void freeSlot(MidiSong& s) {
  delete s.stream;
  s.stream = nullptr;
  s.loaded = 0;
  s.songNo = 0;
  s.playing = 0;
}

// Closes a stream whose start failed and leaves the device's code as status.
int abandonStart(uint32_t slot, plat::MidiStream* h, uint32_t rc) {
  MidiStream* st = midSongs[slot].stream;
  // h is null when opening failed and there is nothing to close. In either case the slot is
  // emptied, so the song has to be loaded again before another try.
  if (h) {
    st->stopping = true;
    plat::midiOutReset(h);
    for (uint32_t i = 0; i < st->bufferCount; i++) plat::midiOutUnprepareHeader(h, st->header(i));
    plat::midiStreamClose(h);
    st->handle = nullptr;
  }
  if (midCurrent == slot + 1) midCurrent = 0;
  freeSlot(midSongs[slot]);
  midStatus = rc;
  return 0;
}

void MIDcallback(plat::MidiStream* h, uint32_t msg, uintptr_t, plat::MidiHdr* hdr) {
  if (msg != plat::MOM_DONE || !hdr) return;
  MidiStream* st = reinterpret_cast<MidiStream*>(hdr->user);
  // Acts only when the last queued buffer has come back. The count drops before stopping is looked
  // at, so it stays right during a reset as well.
  if (--st->queued > 0) return;
  if (st->stopping) return;
  // Read at the end of each pass, so a change by MIDsetLoop takes effect when the queued buffers
  // run out.
  if (midLoop) {
    uint32_t first = st->loopCount ? st->loopFirst : 0;
    uint32_t count = st->loopCount ? st->loopCount : st->bufferCount;
    for (uint32_t i = 0; i < count; i++) {
      st->queued++;
      uint32_t rc = plat::midiStreamOut(h, st->header(first + i));
      if (rc != plat::MMSYSERR_NOERROR) {
        st->queued--;
        midStatus = rc;
        return;
      }
    }
    return;
  }
  channelVolumesToZero(h);
  // The stop itself closes the stream: that is for the program's thread.
  st->ended = true;
}

}  // namespace

// Both failures give the result 1. The state comes in as arguments, so the test does not depend on
// this player's own flags.
int MIDcheckStarted(uint32_t req, bool started, bool on) {
  if ((req & REQ_INIT) && !started) {
    midStatus = ST_NOT_INIT;
    midFailResult = 1;
    return 0;
  }
  if ((req & REQ_ON) && !on) {
    midStatus = ST_OFF;
    midFailResult = 1;
    return 0;
  }
  return 1;
}


// The hooks count from their next use, but the program and its slot count change only in MIDinit.
void MIDconfigure(const MidBuild& build) { midBuild = build; }

// Does the closing that MIDcallback leaves open. It runs from the pump and at the start of most
// calls, so that they do not take an ended song for a playing one.
void MIDservice() {
  if (midCurrent == 0 || midCurIndex >= midSlotCount) return;
  MidiStream* st = midSongs[midCurIndex].stream;
  if (st && st->handle && st->ended) stopCurrent();
}

int MIDinit() {
  if (midInited) {
    midStatus = ST_NOT_INIT;
    return 1;
  }
  midProgram = midBuild.program;
  midSlotCount = midProgram == MID_FERNEL2 ? 24 : 16;
  plat::MidiStream* h = nullptr;
  // Opened and closed again only to learn whether a device is there.
  if (plat::midiStreamOpen(&h, plat::MIDI_MAPPER, MIDcallback, 0) != plat::MMSYSERR_NOERROR)
    return failWith(ST_NO_DEVICE);
  plat::midiStreamClose(h);
  // Comes before readVolumes, so that it cannot overwrite a value set by that hook.
  if (midProgram == MID_KYR4_1) midMaster = 100;
  if (midBuild.readVolumes) midBuild.readVolumes();
  for (auto& s : midSongs) s = MidiSong{};
  midCurrent = 0;
  midCurIndex = 0xFF;
  midPaused = 0;
  midResume = 0;
  midLevel = 127;
  midOutputOn = 1;
  midInited = 1;
  plat::addPumpHook(MIDservice);
  return 1;
}

int MIDterm() {
  MIDservice();
  if (!MIDcheck(REQ_INIT)) return int(midFailResult);
  // REQ_ON is left out on purpose of the stop: an open song must be closed before the slots are
  // freed, whatever the switch says.
  if (MIDcheck(REQ_CURRENT | REQ_OPEN)) stopCurrent();
  for (uint32_t i = 0; i < midSlotCount; i++) freeSlot(midSongs[i]);
  midOutputOn = 0;
  midInited = 0;
  midCurrent = 0;
  return 1;
}

int MIDload(uint32_t slot, const char* path, uint32_t songNo) {
  MIDservice();
  if (!MIDcheck(REQ_INIT)) return int(midFailResult);
  if (slot >= midSlotCount) return failWith(ST_NO_SLOT);
  if (midSongs[slot].stream) MIDunload(slot);
  MidiStream* st = new (std::nothrow) MidiStream;
  if (!st) return failWith(ST_NO_MEMORY);
  uint8_t flags = 0, count = 0;
  // The song is built apart from the slot and put in only when complete. The slot's old song is
  // already gone, so a failure leaves the slot empty.
  if (!MIDreadSong(path, *st, songNo, flags, count)) {
    delete st;
    freeSlot(midSongs[slot]);
    midStatus = ST_UNREADABLE;
    return 0;
  }
  MidiSong& s = midSongs[slot];
  s.stream = st;
  s.playing = 0;
  s.level = 127;
  s.flags = flags;
  // Fits a byte, as MIDreadSong accepts only numbers below the one-byte count.
  s.songNo = uint8_t(songNo);
  s.loaded = 1;
  s.songCount = count;
  midStatus = ST_OK;
  return 1;
}

int MIDplay(uint32_t slot) {
  MIDservice();
  if (!MIDcheck(REQ_INIT | REQ_ON)) {
    // The slot is remembered even when refused: if MIDdisable stopped a song, MIDenable will then
    // play this slot.
    midCurIndex = slot;
    return int(midFailResult);
  }
  MidiSong* held = heldSong(slot);
  if (!held) return 0;
  MidiSong& s = *held;
  if (!s.loaded) return failWith(ST_NOT_LOADED);
  if (midCurrent == slot + 1 && s.stream->handle) {
    if (midPaused) {
      if (plat::midiStreamRestart(s.stream->handle) == plat::MMSYSERR_NOERROR) {
        s.playing = 1;
        midPaused = 0;
        midStatus = ST_RESUMED;
        return 1;
      }
      // A paused song that will not resume is closed and started afresh below.
      stopCurrent();
    } else {
      midStatus = ST_PLAYING;
      return 1;
    }
  }
  // One stream at a time: another song that is current stops first.
  if (MIDcheck(REQ_CURRENT | REQ_OPEN)) stopCurrent();
  MidiStream* st = s.stream;
  plat::MidiStream* h = nullptr;
  uint32_t rc = plat::midiStreamOpen(&h, plat::MIDI_MAPPER, MIDcallback, 0);
  if (rc != plat::MMSYSERR_NOERROR) return abandonStart(slot, nullptr, rc);
  st->handle = h;
  // The division gives the deltas their length in time, so it is set before any buffer is queued.
  rc = plat::midiStreamTimeDiv(h, st->division);
  if (rc != plat::MMSYSERR_NOERROR) return abandonStart(slot, h, rc);
  st->queued = 0;
  st->ended = false;
  for (uint32_t i = 0; i < st->bufferCount; i++) {
    rc = plat::midiOutPrepareHeader(h, st->header(i));
    if (rc == plat::MMSYSERR_NOERROR) {
      st->queued++;
      rc = plat::midiStreamOut(h, st->header(i));
      if (rc != plat::MMSYSERR_NOERROR) st->queued--;
    }
    if (rc != plat::MMSYSERR_NOERROR) return abandonStart(slot, h, rc);
  }
  // Must be set before the volume calls below, which work on the current open song and would
  // otherwise be refused.
  midCurIndex = slot;
  midCurrent = slot + 1;
  // The library's flag replaces whatever MIDsetLoop had chosen before.
  midLoop = s.flags & 1;
  // Read before the volume is changed, as this is the value stopCurrent restores.
  if (plat::midiOutGetVolume(h, &midSavedVolume) != plat::MMSYSERR_NOERROR) midSavedVolume = 0x80008000;
  MIDsetMasterVolume(midMaster);
  MIDsetVolume(127);
  channelVolumesToZero(h);
  rc = plat::midiStreamRestart(h);
  if (rc != plat::MMSYSERR_NOERROR) {
    // A stream that cannot start is closed again rather than left open for good.
    abandonStart(slot, h, rc);
    midCurrent = 0;
    return 0;
  }
  s.playing = 1;
  midPaused = 0;
  midStatus = ST_OK;
  return 1;
}

int MIDstop() {
  MIDservice();
  if (!MIDcheck(REQ_INIT | REQ_ON | REQ_CURRENT | REQ_OPEN)) return int(midFailResult);
  return stopCurrent();
}

int MIDpause() {
  MIDservice();
  if (!MIDcheck(REQ_INIT | REQ_ON | REQ_CURRENT | REQ_OPEN)) {
    midPaused = midFailResult;
    return int(midFailResult);
  }
  // The stream stays open with its buffers queued; MIDrestart, or MIDplay on the same slot,
  // carries on from there.
  uint32_t rc = plat::midiStreamPause(midSongs[midCurIndex].stream->handle);
  if (rc != plat::MMSYSERR_NOERROR) return failWith(rc);
  midPaused = 1;
  midStatus = ST_OK;
  return 1;
}

int MIDrestart() {
  MIDservice();
  if (!MIDcheck(REQ_INIT | REQ_ON | REQ_CURRENT | REQ_OPEN)) return int(midFailResult);
  uint32_t rc = plat::midiStreamRestart(midSongs[midCurIndex].stream->handle);
  if (rc != plat::MMSYSERR_NOERROR) return failWith(rc);
  midSongs[midCurIndex].playing = 1;
  midPaused = 0;
  midStatus = ST_OK;
  return 1;
}

int MIDunload(uint32_t slot) {
  MIDservice();
  if (!MIDcheck(REQ_INIT)) return int(midFailResult);
  MidiSong* s = heldSong(slot);
  if (!s) return 0;
  // The device must let go of the buffers before freeSlot deletes them.
  if (midCurrent == slot + 1 && s->stream->handle) stopCurrent();
  freeSlot(*s);
  midStatus = ST_OK;
  return 1;
}

int MIDsetVolume(int32_t level) {
  MIDservice();
  // Levels are compared unsigned: above 127, and so any negative value a script
  // passes (bit 7 set as a byte), counts as 127.
  if (uint32_t(level) > 127) level = 127;
  uint32_t scale = 0;
  if (level != 0) {
    uint32_t p = percentInUse();
    uint32_t m = p == 100 ? 65535 : p * 655;
    // With level 64 at 100 percent, scale is 33025 and the index below is 50. That entry of -1000
    // makes a 58981, a drop of 6554, so a saved volume of 32768 becomes 26214.
    scale = m * uint32_t(level) / 127;
  }
  // Stored before the check, so MIDgetVolume reports it even when no song is open.
  midLevel = uint8_t(level);
  if (!MIDcheck(REQ_INIT | REQ_ON | REQ_CURRENT | REQ_OPEN)) return int(midFailResult);
  uint32_t i = scale * 100 / 65535;
  int32_t a = (midDecibels[i] + 10000) * 65535 / 10000;
  int32_t vol = int32_t(midSavedVolume & 0xFFFF) - (65535 - a);
  if (vol < 0) vol = 0;
  uint32_t rc = plat::midiOutSetVolume(midSongs[midCurIndex].stream->handle, uint32_t(vol) | uint32_t(vol) << 16);
  if (rc != plat::MMSYSERR_NOERROR) return failWith(rc);
  return 1;
}

uint8_t MIDgetVolume() {
  if (!MIDcheck(REQ_INIT)) return 127;
  return midLevel;
}

int MIDsetMasterVolume(uint32_t percent) {
  if (!MIDcheck(REQ_INIT)) return int(midFailResult);
  midMaster = percent;
  // Applies the new percentage to the present level. Its result is ignored, so the call succeeds
  // with no song playing.
  MIDsetVolume(midLevel);
  return 1;
}

// A byte, as every value query gives; the percentage itself is kept whole.
uint8_t MIDgetMasterVolume() { return uint8_t(midMaster); }

int MIDsetLoop(uint32_t on) {
  MIDservice();
  // Set before the check, so it changes even when the call is refused; the next song started sets
  // it again from its own flag.
  midLoop = on != 0;
  if (!MIDcheck(REQ_INIT | REQ_ON | REQ_CURRENT)) return int(midFailResult);
  return 1;
}

uint8_t MIDgetLoop() {
  if (!MIDcheck(REQ_INIT)) return midProgram == MID_GPMENU ? 0xFF : 0;
  return midLoop;
}

int MIDsetEnable(uint32_t on) {
  MIDservice();
  // Only the status is wanted here; the switch is set in either case.
  MIDcheck(REQ_INIT | REQ_ON);
  // In MID_KYR4_1 a song stops whenever output was on, even if the call switches it on again.
  // midResume is not touched, so this stop is not remembered for MIDenable.
  bool stop = midProgram == MID_KYR4_1 ? midOutputOn : !on;
  if (stop && MIDcheck(REQ_CURRENT | REQ_OPEN)) stopCurrent();
  midOutputOn = on != 0;
  return 1;
}

uint8_t MIDisEnabled() { return midOutputOn; }

// Still gives the library's count after the song was unloaded.
uint8_t MIDgetSongCount(uint32_t slot) { return slot < midSlotCount ? midSongs[slot].songCount : 0; }

uint8_t MIDgetSongNo() {
  MIDservice();
  if (!MIDcheck(REQ_INIT | REQ_ON | REQ_CURRENT) || midCurIndex >= midSlotCount) return 0xFF;
  return midSongs[midCurIndex].songNo;
}

uint8_t MIDqueryState() {
  MIDservice();
  // 0 means there is a current song, paused or not.
  return MIDcheck(REQ_INIT | REQ_ON | REQ_CURRENT) ? 0 : 1;
}

uint8_t MIDgetCurrent() {
  MIDservice();
  if (!MIDcheck(REQ_INIT | REQ_ON | REQ_CURRENT)) return 0xFF;
  return uint8_t(midCurIndex);
}

uint8_t MIDgetState() {
  MIDservice();
  if (!MIDcheck(REQ_INIT | REQ_ON | REQ_CURRENT)) return 0;
  // 0 stands for no current song, 1 for playing and 2 for paused.
  return midPaused ? 2 : 1;
}

int MIDplayFile(uint32_t slot, const char* path, uint32_t songNo) {
  MIDservice();
  if (!MIDcheck(REQ_INIT)) return int(midFailResult);
  if (midCurrent == slot + 1 && MIDcheck(REQ_CURRENT | REQ_OPEN)) stopCurrent();
  if (!MIDload(slot, path, songNo)) return 0;
  // With music off the song is loaded all the same, and the call returns 1 without playing it.
  if (!MIDcheck(REQ_ON)) return int(midFailResult);
  return MIDplay(slot);
}

int MIDdisable() {
  MIDservice();
  if (!MIDcheck(REQ_INIT)) return int(midFailResult);
  if (midOutputOn) {
    // Set only when music was on, so a second call does not erase it. The stop also clears a
    // pause: a paused song later plays from its start.
    midResume = MIDcheck(REQ_CURRENT | REQ_OPEN);
    if (midResume) stopCurrent();
    midOutputOn = 0;
  }
  return 1;
}

int MIDenable() {
  MIDservice();
  if (!MIDcheck(REQ_INIT)) return int(midFailResult);
  if (!midOutputOn) {
    // Switched on first, because MIDplay refuses to start while output is off.
    midOutputOn = 1;
    // Only the song that switching music off stopped plays again: one the program had
    // stopped, or that had ended, stays silent.
    if (midResume && midCurIndex < midSlotCount && midSongs[midCurIndex].loaded) MIDplay(midCurIndex);
    midResume = 0;
  }
  return 1;
}
