/*
 * Builds uncompressed AVI files in memory and reads PCM sound out of WAV files. Chunks are opened
 * with an empty size and closed once their content is in, so nested lists need no sizes worked out
 * ahead. The frame loop writes pictures and sound in turn and notes each chunk for the index that
 * follows the movie data. Pixels come from AVIpatternPixel, so a test can compare a decoded frame
 * with the same function.
 */
#include "tools/writers/aviwriter.h"

#include <cstring>

#include "platform/lebytes.h"

namespace {

void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void tag(std::vector<uint8_t>& b, const char* t) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(t[i]));
}
void patch32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = uint8_t(v >> (8 * i));
}

// Opens a chunk (or a list with its type); returns where its size goes.
size_t open(std::vector<uint8_t>& b, const char* id, const char* listType = nullptr) {
  tag(b, id);
  // The returned position is that of the size field, which close() fills in; it is an index, so
  // growth of the buffer does no harm.
  size_t at = b.size();
  put32(b, 0);
  if (listType) tag(b, listType);
  return at;
}
void close(std::vector<uint8_t>& b, size_t at) {
  // The size leaves out the id and the size field itself. Inner chunks have to be closed before
  // outer ones, or the outer size would miss bytes.
  patch32(b, at, uint32_t(b.size() - at - 4));
  // RIFF chunks start at even positions. The pad byte is not in this chunk's size but does count
  // in the enclosing list's.
  if (b.size() & 1) b.push_back(0);
}

void streamHeader(std::vector<uint8_t>& b, const char* type, const char* handler, uint32_t scale, uint32_t rate,
                  uint32_t length, uint32_t sampleSize, int width, int height) {
  size_t h = open(b, "strh");
  tag(b, type);
  b.insert(b.end(), handler, handler + 4);
  put32(b, 0);  // flags
  put16(b, 0);  // priority
  put16(b, 0);  // language
  put32(b, 0);  // initial frames
  put32(b, scale);
  put32(b, rate);
  put32(b, 0);  // start
  put32(b, length);
  put32(b, 0);  // suggested buffer size
  put32(b, 0xFFFFFFFFu);  // quality
  put32(b, sampleSize);
  // The stream's rectangle: left, top, right, bottom.
  put16(b, 0), put16(b, 0), put16(b, uint32_t(width)), put16(b, uint32_t(height));
  close(b, h);
}

}  // namespace

uint32_t AVIpatternPixel(int width, int height, int frame, int x, int y) {
  // The ramp reaches 255 at the last column: with width 8, x = 1 gives 36 and x = 7 gives 255. A
  // width of 1 would divide by zero, hence the test.
  uint32_t r = width > 1 ? uint32_t(x * 255 / (width - 1)) : 0;
  uint32_t g = height > 1 ? uint32_t(y * 255 / (height - 1)) : 0;
  return r << 16 | g << 8 | uint32_t(frame & 0xFF);
}

std::vector<uint8_t> AVIbuild(int width, int height, int frames, int fps, const AviSound& sound) {
  // Rows are padded to a multiple of 4 bytes: width 5 needs 15 and takes 16.
  const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u, frameBytes = stride * uint32_t(height);
  const bool audio = sound.channels && sound.rate && sound.bits;
  // Bytes of one sample over all channels, 4 for 16-bit stereo. It divides the sound's size next,
  // so a stream with sound needs at least 8 bits.
  const uint32_t align = audio ? uint32_t(sound.channels) * (sound.bits / 8) : 1;
  // A last sample that is incomplete is dropped.
  const uint32_t samples = audio ? uint32_t(sound.pcm.size() / align) : 0;
  std::vector<uint8_t> b;
  size_t riff = open(b, "RIFF", "AVI ");
  size_t hdrl = open(b, "LIST", "hdrl");
  size_t avih = open(b, "avih");
  // Microseconds per frame, 40000 at 25 fps; fps must not be 0.
  put32(b, uint32_t(1000000 / fps));
  put32(b, frameBytes * uint32_t(fps));
  put32(b, 0);
  put32(b, 0x10);  // has an index
  put32(b, uint32_t(frames));
  put32(b, 0);
  put32(b, audio ? 2 : 1);
  put32(b, frameBytes);
  put32(b, uint32_t(width));
  put32(b, uint32_t(height));
  for (int i = 0; i < 4; i++) put32(b, 0);
  close(b, avih);
  size_t strl = open(b, "LIST", "strl");
  streamHeader(b, "vids", "DIB ", 1, uint32_t(fps), uint32_t(frames), 0, width, height);
  size_t strf = open(b, "strf");
  // A positive height marks a bottom-up picture, which the row loop further down follows.
  put32(b, 40), put32(b, uint32_t(width)), put32(b, uint32_t(height));
  put16(b, 1), put16(b, 24);
  put32(b, 0), put32(b, frameBytes), put32(b, 0), put32(b, 0), put32(b, 0), put32(b, 0);
  close(b, strf);
  close(b, strl);
  if (audio) {
    strl = open(b, "LIST", "strl");
    // Rate divided by scale gives samples per second, so both are multiplied by the sample size.
    streamHeader(b, "auds", "\0\0\0\0", align, sound.rate * align, samples, align, 0, 0);
    strf = open(b, "strf");
    put16(b, 1), put16(b, sound.channels), put32(b, sound.rate), put32(b, sound.rate * align);
    put16(b, align), put16(b, sound.bits), put16(b, 0);
    close(b, strf);
    close(b, strl);
  }
  close(b, hdrl);
  size_t movi = open(b, "LIST", "movi");
  struct Entry {
    const char* id;
    uint32_t offset, size;
  };
  std::vector<Entry> index;
  // Bytes of sound written so far. Each frame brings it up to its share of the total: 1000 samples
  // over 3 frames end at 333, 666 and 1000, so rounding loses nothing. The product is 64 bits wide
  // because a long sound times the frame count can exceed 32.
  size_t soundAt = 0;
  for (int f = 0; f < frames; f++) {
    if (audio) {
      // The sound of this frame's time, so the streams stay interleaved.
      size_t until = size_t((uint64_t(samples) * uint64_t(f + 1)) / uint64_t(frames)) * align;
      if (until > soundAt) {
        // Index offsets count from the "movi" type word, which lies 4 bytes after the list's size
        // field, so the first chunk has offset 4. The entry has to be noted before open() moves
        // the end.
        index.push_back({"01wb", uint32_t(b.size() - movi - 4), uint32_t(until - soundAt)});
        size_t c = open(b, "01wb");
        b.insert(b.end(), sound.pcm.begin() + long(soundAt), sound.pcm.begin() + long(until));
        close(b, c);
        soundAt = until;
      }
    }
    index.push_back({"00db", uint32_t(b.size() - movi - 4), frameBytes});
    size_t c = open(b, "00db");
    // Rows bottom-up, blue green red.
    for (int y = height - 1; y >= 0; y--) {
      size_t row = b.size();
      for (int x = 0; x < width; x++) {
        uint32_t p = AVIpatternPixel(width, height, f, x, y);
        b.push_back(uint8_t(p)), b.push_back(uint8_t(p >> 8)), b.push_back(uint8_t(p >> 16));
      }
      b.resize(row + stride, 0);
    }
    close(b, c);
  }
  close(b, movi);
  size_t idx1 = open(b, "idx1");
  for (const Entry& e : index) {
    tag(b, e.id);
    put32(b, 0x10);  // key frame
    put32(b, e.offset);
    put32(b, e.size);
  }
  close(b, idx1);
  close(b, riff);
  return b;
}

// Walks the chunks until the sound data, which counts only after a usable format chunk. On
// failure, out may already hold the format fields.
bool AVIreadWav(const std::vector<uint8_t>& f, AviSound& out, std::string* why) {
  if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 || std::memcmp(f.data() + 8, "WAVE", 4) != 0) {
    *why = "is no RIFF WAVE file";
    return false;
  }
  bool fmt = false;
  for (size_t at = 12; at + 8 <= f.size();) {
    uint32_t size = LEget32(f, at + 4);
    // Compared by subtraction so that a huge size cannot overflow; a chunk running past the end
    // stops the search.
    if (size > f.size() - at - 8) break;
    if (std::memcmp(f.data() + at, "fmt ", 4) == 0 && size >= 16) {
      if (LEget16(f.data() + at + 8) != 1) {
        *why = "is not PCM";
        return false;
      }
      out.channels = uint16_t(LEget16(f.data() + at + 10));
      out.rate = LEget32(f, at + 12);
      out.bits = uint16_t(LEget16(f.data() + at + 22));
      // Other sample widths leave this false, so a later data chunk is passed over and the format
      // is reported as the reason.
      fmt = out.channels && out.rate && (out.bits == 8 || out.bits == 16);
    } else if (std::memcmp(f.data() + at, "data", 4) == 0 && fmt) {
      out.pcm.assign(f.begin() + long(at + 8), f.begin() + long(at + 8 + size));
      return true;
    }
    // Skips the 8-byte chunk header, the content and the pad byte of an odd size.
    at += 8 + size + (size & 1);
  }
  *why = fmt ? "has no sound data" : "has no usable PCM format";
  return false;
}
