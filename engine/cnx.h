#pragma once
// CNX, the games' own compressed-file form (".cnx" images, ".cfs"/".crs" script and
// data images): a 16-byte header ("CNX", version 2, big-endian unpacked size at 12)
// followed by segments of groups, each group a control byte of four 2-bit codes.
//
// Every decode keeps its state in its own record, so the 2D game's worker thread can
// decode while the game thread does; only the count of the last decode is kept per
// thread for the readers that report it.
#include <cstddef>
#include <cstdint>

constexpr size_t CNX_HEADER_SIZE = 16;

// The state of one decode: where it writes and reads, and how far it got.
struct CnxState {
  uint8_t* dest = nullptr;      // start of the output
  size_t capacity = 0;          // bytes the output can take
  size_t count = 0;             // bytes written so far (the output count)
  const uint8_t* in = nullptr;  // start of the packed image
  size_t inSize = 0;            // bytes of the packed image
  size_t inPos = 0;             // next byte to read
  uint32_t size = 0;            // unpacked size from the header
  bool ranOut = false;          // a failed decode stopped at the end of its input
  // A decode through a window of the output (CNXdecodeTo): dest holds the output
  // from byte base on, and a segment stops before a group that might not fit.
  size_t base = 0;
  bool stopWhenFull = false;
};

// The unpacked size of an image, or 0 when it is not CNX version 2 (or too short to
// hold the header).
uint32_t CNXgetSize(const uint8_t* image, size_t imageSize);
// The same, but 0 also when the image is too short to unpack to that size (a group of
// 9 bytes yields at most 140): what a reader may allocate before it decodes.
uint32_t CNXgetBoundedSize(const uint8_t* image, size_t imageSize);

// Decompresses the whole image into dest (capacity bytes). 0 when the header is not
// CNX version 2 (nothing written), when its size is negative or larger than the
// capacity, or when the stream is malformed (cut short, a reference before the start
// of the output, output past the capacity); the bytes written so far stay and
// CNXlastCount tells how many. 1 when the unpacked size was reached.
int CNXdecode(uint8_t* dest, size_t capacity, const uint8_t* image, size_t imageSize);

// The same, but the output handed to write in pieces as it is decoded (each byte once,
// in order) instead of into one buffer of the whole size: only a window of the output
// (about window bytes, and what references reach back to) is held. 0 where CNXdecode
// into a buffer of the unpacked size would return 0, and when write returns false.
using CnxWrite = bool (*)(const uint8_t* data, size_t n, void* context);
int CNXdecodeTo(const uint8_t* image, size_t imageSize, CnxWrite write, void* context,
                size_t window = size_t(1) << 20);

// Decodes one segment from the state's positions and advances them; 0 on a malformed
// stream. With stopWhenFull, 2 when it stopped before a group for want of room (the
// positions at that group's control byte, where the next call goes on).
int CNXdecodeBlocks(CnxState& st);

// The forward byte copy of the back references: an overlap repeats what it produces.
void CNXcopy(uint8_t* dest, const uint8_t* source, size_t length);

// The output count of this thread's last CNXdecode.
size_t CNXlastCount();
// Whether this thread's last CNXdecode failed at the end of its input (a cut image).
bool CNXlastRanOut();
