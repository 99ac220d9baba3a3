/*
 * Keeps a fixed table of image surfaces, addressed by slot number, and reads and writes the BMP
 * and GMP files that fill them. GRPinitSurfaces or GRPsetWindow must come first, as slots are not
 * filled, freed or saved until the engine is started. A surface is either created, with its pixels
 * in a DIB section, or loaded, with its pixels inside one allocated block; freeSlot tells the two
 * apart. The calls that fill, free or save slots return 1 or 0, with the reason for a 0 in one
 * shared error code, while the parsers return a block the caller must free, or null.
 */
#include "menu/grp.h"

#include <cstdlib>
#include <cstring>

#include "menu/grpblt.h"
#include "platform/debug.h"
#include "platform/dib.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "platform/msgbox.h"
#include "services/sysfile.h"

namespace {

constexpr int kMaxSide = 4096;
// Names are measured against this before strcpy puts one into a slot's fileName.
constexpr size_t kMaxName = 259;

struct Engine {
  plat::GdiWindow window = plat::Hwnd::None;
  int screenDepth = 0;
  bool started = false;
  int error = 0;
  // The sum of byteSize over the slots in use: added when a slot is filled, taken off in freeSlot.
  uint32_t memoryTotal = 0;
};
Engine g;
// A slot is in use exactly while its bits pointer is set; the search for a free slot and
// GRPsurface go by that alone.
DibSurface gSlots[kGrpSlots];

// Returns 0 so that a caller can record the reason and fail in one statement.
int fail(int code) {
  g.error = code;
  return 0;
}

// Low byte first whatever the machine: 0x12345678 is stored as 78 56 34 12. The vector must
// already reach at + 4.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) v[at + size_t(i)] = uint8_t(x >> (8 * i));
}
void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}

bool equalsNoCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b))) return false;
  // The loop ends at the shorter string, so the two are equal only if both ended there: "BM"
  // against "BMP" compares 0 with 'P'.
  return *a == *b;
}

bool isBmpName(const char* file) { return GRPhasExtension(file, "BMP"); }

// Widened before the sign is turned, since the lowest 32-bit height has no positive counterpart in
// 32 bits.
int64_t absHeight(int32_t h) { return h < 0 ? -int64_t(h) : int64_t(h); }

bool sideOk(int64_t v) { return v >= 1 && v <= kMaxSide; }

// Entries of a header's colour table: biClrUsed bounded by what the depth indexes.
uint32_t tableEntries(const plat::BitmapInfoHeader& h) {
  if (h.biBitCount > 8) return 0;
  uint32_t all = 1u << h.biBitCount;
  // For 8 bits a biClrUsed of 16 gives 16, while 0 or 300 gives 256, which keeps the copy in
  // loadInto within the 256 colours of a slot.
  return h.biClrUsed && h.biClrUsed < all ? h.biClrUsed : all;
}

// A packed DIB of a header, a colour table and pixels, in one block.
uint8_t* newDib(const plat::BitmapInfoHeader& h, size_t tableBytes, size_t pixelBytes, uint8_t** bits,
                uint32_t* size) {
  // An 8-bit image of 10 by 10 takes 40 + 1024 + 100 = 1164 bytes, with the pixels starting at
  // 1064.
  size_t total = 40 + tableBytes + pixelBytes;
  auto* block = static_cast<uint8_t*>(std::calloc(1, total));
  if (!block) return nullptr;
  std::memcpy(block, &h, 40);
  *bits = block + 40 + tableBytes;
  if (size) *size = uint32_t(total);
  return block;
}

void freeSlot(DibSurface& s) {
  if (!s.bits) return;
  // A created surface has its pixels in the DIB section, and its dib points at the header within
  // the slot, which must not go to free. A loaded one owns the dib block, and bits points into it.
  if (s.dibSection) {
    plat::deleteDc(s.memoryDc);
    plat::deleteBitmap(s.dibSection);
  } else if (s.dib && s.dib != reinterpret_cast<uint8_t*>(&s.header)) {
    std::free(s.dib);
  }
  // byteSize still holds what was added when the slot was filled, so the total returns to what it
  // was before.
  g.memoryTotal -= s.byteSize;
  s.bits = nullptr;
  s.dib = nullptr;
  s.dibSection = nullptr;
  s.memoryDc = nullptr;
  s.byteSize = 0;
}

void freeAll() {
  for (DibSurface& s : gSlots) {
    freeSlot(s);
    s.fileName[0] = 0;
  }
}

// Slot -1: the first free one up from 0 or down from 99, never `avoid`; -2 none.
int pickSlot(int wanted, bool down, int avoid) {
  // A slot asked for by number is returned even when in use; the callers free its old surface
  // first.
  if (wanted != -1) return wanted;
  for (int i = 0; i < kGrpSlots; i++) {
    int n = down ? kGrpSlots - 1 - i : i;
    if (!gSlots[n].bits && n != avoid) return n;
  }
  return -2;
}

// Turns the colour table into the logical palette by member name, because the table keeps blue
// first and the palette red first.
void setPaletteFromTable(DibSurface& s) {
  s.logPalette.version = 0x300;
  s.logPalette.count = 256;
  for (int i = 0; i < 256; i++)
    s.logPalette.entries[i] = {s.colorTable[i].red, s.colorTable[i].green, s.colorTable[i].blue, 0};
}

void box(const char* caption, const char* text) {
  plat::messageBox(caption, text, plat::MB_OK | plat::MB_SYSTEMMODAL);
}

int loadInto(const char* file, int* slot, const GrpParams& p, int avoid) {
  if (!g.started) return fail(GRPERR_NOT_STARTED);
  if (!slot || *slot < -1 || *slot >= kGrpSlots) return fail(GRPERR_NO_SLOT);
  if (!file || std::strlen(file) > kMaxName) return fail(GRPERR_FILE);
  // Loads search from the top and created surfaces from the bottom, so the two kinds meet only
  // when the table is nearly full.
  int n = pickSlot(*slot, true, avoid);
  if (n < 0) return fail(GRPERR_NO_SLOT);
  DibSurface& s = gSlots[n];
  // The old surface goes before the file is read, so after a failed load the slot is empty.
  freeSlot(s);
  bool bmp = isBmpName(file);
  uint8_t* bits = nullptr;
  uint32_t size = 0;
  uint8_t* dib = bmp ? GRPreadBmp(file, &bits, &size) : GRPreadGmp(file, &bits, &size);
  if (!dib) return fail(GRPERR_FILE);
  std::strcpy(s.fileName, file);
  s.dib = dib;
  std::memcpy(&s.header, dib, 40);
  std::memset(s.colorTable, 0, sizeof s.colorTable);
  // The table begins after biSize bytes, which in a BMP may be more than the 40 copied above.
  // Entries the file does not have stay black from the memset.
  std::memcpy(s.colorTable, dib + s.header.biSize, tableEntries(s.header) * 4);
  setPaletteFromTable(s);
  s.colorKey = p.colorKey;
  s.spare1 = p.spare1;
  s.spare2 = p.spare2;
  // BMP rows are padded to 4 bytes and GMP rows to 2: an 8-bit row 5 pixels wide takes 8 bytes in
  // the one and 6 in the other.
  int64_t row = bmp ? GRPbmpRowBytes(s.header.biWidth, s.header.biBitCount)
                    : GRProwBytes(s.header.biWidth, s.header.biBitCount);
  // A positive height means rows stored bottom up, which the surface marks with a negative stride.
  s.stride = int32_t(s.header.biHeight > 0 ? -row : row);
  s.bits = bits;
  s.dibSection = nullptr;
  s.memoryDc = nullptr;
  s.byteSize = size;
  g.memoryTotal += size;
  *slot = n;
  g.error = GRPERR_OK;
  return 1;
}

}  // namespace

int GRPinitSurfaces(plat::GdiWindow window) {
  freeAll();
  GRPsetWindow(window);
  return 1;
}

// Starts the engine for a window without touching the slots, so surfaces survive a change of
// window; GRPinitSurfaces is the call that empties them.
void GRPsetWindow(plat::GdiWindow window) {
  g.window = window;
  plat::GdiDc* dc = plat::getWindowDc(window);
  g.screenDepth = plat::dcBitsPerPixel(dc);
  plat::releaseWindowDc(dc);
  g.error = GRPERR_OK;
  g.started = true;
}

void GRPtermSurfaces() {
  freeAll();
  g.started = false;
}

bool GRPstarted() { return g.started; }
int GRPscreenDepth() { return g.screenDepth; }
int GRPgetError() { return g.error; }
void GRPsetError(int code) { g.error = code; }
uint32_t GRPmemoryTotal() { return g.memoryTotal; }

const char* GRPgetExtension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  // Without a dot this is the empty string at the end of the name, so callers can compare it
  // without a null check.
  return dot ? dot + 1 : name + std::strlen(name);
}

bool GRPhasExtension(const char* name, const char* ext) { return equalsNoCase(GRPgetExtension(name), ext); }

DibSurface* GRPsurface(int slot) {
  if (slot < 0 || slot >= kGrpSlots || !gSlots[slot].bits) return nullptr;
  return &gSlots[slot];
}

int GRPwidth(const DibSurface& s) { return s.header.biWidth; }
int GRPheight(const DibSurface& s) { return int(absHeight(s.header.biHeight)); }

// Rows in GMP files and created surfaces end on 2 bytes: 5 pixels take 4 bytes at 4 bits, 6 at 8
// and 16 at 24. The 0 for other depths is how GRPparseGmp refuses them.
int64_t GRProwBytes(int64_t width, int depth) {
  switch (depth) {
    case 4: return (width + 3) / 4 * 2;
    case 8: return (width + 1) / 2 * 2;
    case 16: return width * 2;
    case 24: return (width * 3 + 1) / 2 * 2;
    case 32: return width * 4;
    default: return 0;
  }
}

// Rounds the bits up to whole groups of 32: 5 pixels of 24 bits are 120 bits, so 4 groups or 16
// bytes.
int64_t GRPbmpRowBytes(int64_t width, int depth) { return (width * depth + 31) / 32 * 4; }

int GRPcreateSurface(int* slot, int width, int height, const GrpParams& p) {
  if (!g.started) return fail(GRPERR_NOT_STARTED);
  if (!slot || *slot < -1 || *slot >= kGrpSlots) return fail(GRPERR_NO_SLOT);
  if ((p.depth != 8 && p.depth != 16 && p.depth != 24 && p.depth != 32) || !sideOk(width) || !sideOk(height))
    return fail(GRPERR_DEPTH);
  int n = pickSlot(*slot, false, -1);
  if (n < 0) return fail(GRPERR_NO_SLOT);
  DibSurface& s = gSlots[n];
  freeSlot(s);
  // Only after freeSlot, as this wipes the pointers it needs. The zeroed colour table then gives
  // an all-black palette.
  std::memset(&s, 0, sizeof s);
  // Counted without row padding: 640 by 480 at 8 bits is 307200 + 1024 + 40 = 308264. The limit on
  // the sides keeps the product at 2^29 bits or less, within 32 bits.
  s.byteSize = uint32_t(width) * uint32_t(height) * uint32_t(p.depth) / 8 + (p.depth == 8 ? 1024 : 0) + 40;
  s.header = {40, width, height, 1, uint16_t(p.depth), plat::BI_RGB, 0, 0, 0, 0, 0};
  s.dib = reinterpret_cast<uint8_t*>(&s.header);
  s.colorKey = p.colorKey;
  s.spare1 = p.spare1;
  s.spare2 = p.spare2;
  setPaletteFromTable(s);
  int64_t row = GRProwBytes(width, p.depth);
  // The header has a positive height, so the rows lie bottom up and the stride is negative.
  s.stride = -int32_t(row);
  s.memoryDc = plat::createCompatibleDc(nullptr);
  s.dibSection = plat::createDibSection(s.header, int(row), nullptr, &s.bits);
  plat::selectBitmap(s.memoryDc, s.dibSection);
  g.memoryTotal += s.byteSize;
  *slot = n;
  g.error = GRPERR_OK;
  return 1;
}

int GRPloadSurface(const char* file, int* slot, const GrpParams& p) { return loadInto(file, slot, p, -1); }

// Loads the file into a temporary slot, copies it to a created surface of the same size and depth,
// and frees the temporary. The result has a memory DC, which a plainly loaded surface lacks.
int GRPcopyLoad(const char* file, int* slot, const GrpParams& p) {
  if (!g.started) return fail(GRPERR_NOT_STARTED);
  if (!slot || *slot < -1 || *slot >= kGrpSlots) return fail(GRPERR_NO_SLOT);
  int temp = -1;
  // The wanted slot is kept out of the search, or the temporary could land in it and be freed when
  // the target is created.
  if (!loadInto(file, &temp, p, *slot)) return 0;
  DibSurface& src = gSlots[temp];
  GrpParams made = p;
  // The file's depth replaces the caller's, so a 4-bit file loads but then fails in
  // GRPcreateSurface with GRPERR_DEPTH.
  made.depth = src.header.biBitCount;
  // A local copy, so the caller's slot number changes only on success.
  int target = *slot;
  int ok = GRPcreateSurface(&target, GRPwidth(src), GRPheight(src), made);
  if (ok) {
    DibSurface& dst = gSlots[target];
    GRPblt(target, 0, 0, temp, 0, 0, GRPwidth(src), GRPheight(src), 0);
    if (made.depth == 8) {
      // The colours are kept in three places, the slot's table, its palette and the DIB section,
      // and all must agree with the copied pixel indices.
      std::memcpy(dst.colorTable, src.colorTable, sizeof dst.colorTable);
      setPaletteFromTable(dst);
      plat::setDibColorTable(dst.memoryDc, 0, 256, dst.colorTable);
    }
    std::strcpy(dst.fileName, src.fileName);
    *slot = target;
  }
  int error = g.error;
  freeSlot(src);
  src.fileName[0] = 0;
  g.error = ok ? GRPERR_OK : error;
  return ok;
}

int GRPfreeSurface(int slot) {
  if (!g.started) return fail(GRPERR_NOT_STARTED);
  if (slot < -1 || slot >= kGrpSlots) return fail(GRPERR_NO_SLOT);
  if (slot == -1)
    freeAll();
  else
    freeSlot(gSlots[slot]);
  return 1;
}

int GRPsaveBmp(const char* file, int slot) {
  if (!g.started) return fail(GRPERR_NOT_STARTED);
  if (slot < 0 || slot >= kGrpSlots) return fail(GRPERR_NO_SLOT);
  const DibSurface* s = GRPsurface(slot);
  if (!s) return fail(GRPERR_NO_SOURCE);
  int depth = s->header.biBitCount;
  if (depth != 8 && depth != 24) return fail(GRPERR_DEPTH);
  if (!file || std::strlen(file) > kMaxName) return fail(GRPERR_FILE);
  int width = GRPwidth(*s), height = GRPheight(*s);
  size_t row = size_t(GRPbmpRowBytes(width, depth));
  // The bytes that hold pixels: 5 of the 8 in a BMP row 5 pixels wide at 8 bits. The rest stays
  // zero from the vector.
  size_t used = size_t(width) * size_t(depth / 8);
  size_t table = depth == 8 ? 1024 : 0;
  // 14 bytes of file header and 40 of bitmap header, so the pixels of an 8-bit file start at 1078.
  size_t offset = 54 + table;
  std::vector<uint8_t> out(offset + row * size_t(height), 0);
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, uint32_t(out.size()));
  put32(out, 10, uint32_t(offset));
  plat::BitmapInfoHeader h = s->header;
  h.biSize = 40;
  h.biCompression = plat::BI_RGB;
  h.biSizeImage = uint32_t(row * size_t(height));
  std::memcpy(&out[14], &h, 40);
  if (table) std::memcpy(&out[54], s->colorTable, table);
  // Stored rows in the order they are in memory, so the header's height sign holds.
  size_t step = size_t(s->stride < 0 ? -int64_t(s->stride) : s->stride);
  for (int y = 0; y < height; y++) std::memcpy(&out[offset + row * size_t(y)], s->bits + step * size_t(y), used);
  if (!plat::writeFileReplacing(file, out.data(), out.size())) return fail(GRPERR_FILE);
  g.error = GRPERR_OK;
  return 1;
}

// The depths a surface takes (GRProwBytes), either row order, uncompressed.
const plat::DibRules kBmpRules = {plat::dibDepth(4) | plat::dibDepth(8) | plat::dibDepth(16) | plat::dibDepth(24) |
                                      plat::dibDepth(32),
                                  40, kMaxSide, true, false, plat::DibTable::Clamped, plat::DibRows::AtOffset};

// Checks a BMP in memory and returns it as an allocated block with bits pointing at its pixels;
// freeSlot later frees the block of a loaded surface.
uint8_t* GRPparseBmp(const uint8_t* data, size_t size, uint8_t** bits, uint32_t* blockSize) {
  plat::DibFile d;
  // The block is the file after its file header, so the pixels cannot start inside it.
  if (!plat::dibRead(data, size, kBmpRules, &d) || d.pixelOffset < 14) return nullptr;
  size_t n = size - 14;
  auto* block = static_cast<uint8_t*>(std::malloc(n));
  if (!block) return nullptr;
  std::memcpy(block, data + 14, n);
  *bits = block + (d.pixelOffset - 14);
  if (blockSize) *blockSize = uint32_t(n);
  return block;
}

uint8_t* GRPreadBmp(const char* file, uint8_t** bits, uint32_t* size) {
  if (!file || std::strlen(file) > kMaxName) return nullptr;
  plat::File* f = plat::fileOpen(file);
  if (!f) return nullptr;
  uint64_t n = plat::fileSize(f);
  std::vector<uint8_t> data;
  size_t got = 0;
  // At least a file header, and a ceiling that keeps a huge file from being read into memory.
  bool ok = n >= 14 && n <= 256u * 1024 * 1024;
  if (ok) {
    data.resize(size_t(n));
    ok = plat::fileRead(f, data.data(), data.size(), &got) && got == data.size();
  }
  plat::fileClose(f);
  return ok ? GRPparseBmp(data.data(), data.size(), bits, size) : nullptr;
}

uint8_t* GRPparseGmp(const uint8_t* data, size_t size, uint8_t** bits, uint32_t* blockSize) {
  // Compares 8 bytes, the seven letters and the zero after them. The 32 bytes asked for are the
  // fixed header read below.
  if (size < 32 || std::memcmp(data, "GMP-200", 8) != 0) return nullptr;
  int32_t height = int32_t(LEget32(data + 8)), width = int32_t(LEget32(data + 12));
  uint64_t palOff = LEget32(data + 20), pixOff = LEget32(data + 24);
  uint16_t important = LEget16(data + 28), bpp = LEget16(data + 30);
  int64_t row = GRProwBytes(width, bpp);
  if (row == 0 || !sideOk(width) || !sideOk(absHeight(height))) return nullptr;
  size_t table = bpp < 16 ? 1024 : 0;
  // The offset is tested before the subtraction, which is unsigned and would wrap for an offset
  // past the end. The pixel check below does the same.
  if (table && (palOff > size || size - palOff < table)) return nullptr;
  uint64_t pixels = uint64_t(row) * uint64_t(absHeight(height));
  if (pixOff > size || size - pixOff < pixels) return nullptr;
  plat::BitmapInfoHeader h{40, width, height, 1, bpp, plat::BI_RGB, 0, 0, 0, 0, important};
  uint8_t* block = newDib(h, table, size_t(pixels), bits, blockSize);
  if (!block) return nullptr;
  if (table) std::memcpy(block + 40, data + palOff, table);
  // The offsets in the file may put table and pixels anywhere; in the block they always follow the
  // header directly.
  std::memcpy(*bits, data + pixOff, size_t(pixels));
  return block;
}

// Picks the reader by extension, GMP or GCS, and parses what it returns as a GMP image. Each
// failure past the name check also puts up a box, which GRPreadBmp does not do.
uint8_t* GRPreadGmp(const char* file, uint8_t** bits, uint32_t* size) {
  if (!file || std::strlen(file) > kMaxName) return nullptr;
  char* data = nullptr;
  size_t n = 0;
  if (GRPhasExtension(file, "GMP")) {
    data = SYSreadFile(file, &n);
  } else if (GRPhasExtension(file, "GCS")) {
    data = SYSreadGcs(file, &n);
  } else {
    box(file, "不正なファイル名です");
    return nullptr;
  }
  uint8_t* dib = data ? GRPparseGmp(reinterpret_cast<uint8_t*>(data), n, bits, size) : nullptr;
  std::free(data);
  if (!dib) {
    plat::debugPrintf("GRPreadGmp : %s is not a GMP-200 image that fits its file\n", file);
    if (data) plat::reportBadFile(file, plat::FileFault::NotItsKind);
    box(file, "不正なファイルです");
  }
  return dib;
}

// Lays out what GRPparseGmp reads: header, colour table at 32 for depths under 16, then the
// pixels, at 1056 with a table. For those depths colors must hold 256 entries, and pixels must be
// in rows of GRProwBytes.
std::vector<uint8_t> GRPwriteGmp(int32_t width, int32_t height, int depth, const plat::RgbQuad* colors,
                                 const uint8_t* pixels) {
  size_t table = depth < 16 ? 1024 : 0;
  size_t bytes = size_t(GRProwBytes(width, depth)) * size_t(absHeight(height));
  std::vector<uint8_t> v(32 + table + bytes, 0);
  std::memcpy(v.data(), "GMP-200", 8);
  put32(v, 8, uint32_t(height));
  put32(v, 12, uint32_t(width));
  put32(v, 20, 32);
  put32(v, 24, uint32_t(32 + table));
  put16(v, 30, uint16_t(depth));
  if (table) std::memcpy(&v[32], colors, table);
  if (bytes) std::memcpy(&v[32 + table], pixels, bytes);
  return v;
}
