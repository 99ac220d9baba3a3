#include "platform/display.h"

#include <pthread.h>

// The wide loops are for x86-64 (a build of plain lanes leaves them out there too).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(GP25_PLAIN_LANES)
#include <immintrin.h>
#define GP25_WIDE_VECTORS 1
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/backendops.h"
#include "platform/lebytes.h"
#include "platform/png.h"

namespace plat {

namespace {
bool gOpen = false;
std::string gFramesFolder;
void (*gWindowsPresenter)() = nullptr;
bool gFullScreen = false;
SurfaceRef gPrimary;
uint32_t gFrameCount = 0;
const Palette kBlack{};
pthread_t gDisplayThread{};

// What the screen shows: whether the primary's pixels were written since the last
// present, and the palette that present showed with its 32-bit colours.
bool gChanged = false;
bool gShownAny = false;
Palette gShownPalette{};
uint32_t gShownTable[256];

// Pixels of one format as 32-bit colours (0xAARRGGBB): rows of width pixels at
// inPitch bytes into rows at outPitch bytes, palette indexes through the table.
using Converter = void (*)(uint32_t* out, int outPitch, const uint8_t* in, int inPitch, int width, int height,
                           const uint32_t* table);

// The last present kept as the primary's bytes, rows packed, and the converter of its
// pixel format; the Frame that tests read is made from them when asked for.
std::vector<uint8_t> gKept;
int gKeptBytesPer = 1;
Converter gKeptConvert = nullptr;
// The table the kept frame's converter takes: the shown palette's colours, or the
// red, green, blue and alpha masks of a 16-bit primary of the 3D game's display.
const uint32_t* gKeptTable = gShownTable;
uint32_t gKeptMasks[4] = {0xF800, 0x07E0, 0x001F, 0};
Frame gFrame;
bool gFrameBuilt = true;
// Frames a window shows are kept only when someone asked (a test of the real
// backend, --frames-out); one no window shows is kept for whoever looks.
bool gFramesAsked = false;

int bytesPer(const Surface& s) { return s.bitsPerPixel / 8; }

SurfaceRef makeSurface(int width, int height, int bpp, Memory memory) {
  if (width < 1 || height < 1 || width > 8192 || height > 8192) return nullptr;
  if (bpp != 8 && bpp != 16) return nullptr;
  auto s = std::make_shared<Surface>();
  s->width = width;
  s->height = height;
  s->bitsPerPixel = bpp;
  s->pitch = (width * (bpp / 8) + 3) & ~3;
  s->memory = memory;
  s->pixels = std::make_shared<PixelBuffer>();
  s->pixels->bytes.assign(size_t(s->pitch) * size_t(height), 0);
  return s;
}

bool inside(const Surface& s, const Rect& r) {
  return r.left >= 0 && r.top >= 0 && r.right <= s.width && r.bottom <= s.height && r.left < r.right &&
         r.top < r.bottom;
}

// A write to these pixels changes what the screen shows at the next frame boundary.
void touched(const Surface& s) {
  if (gPrimary && s.pixels == gPrimary->pixels) gChanged = true;
}

void writePixel(uint8_t* p, int bpp, uint32_t v) {
  p[0] = uint8_t(v);
  if (bpp == 2) p[1] = uint8_t(v >> 8);
}

// Source pixels as they were before the copy, when both sides share one buffer (the
// copy goes to a buffer each thread reuses).
struct SourceView {
  const uint8_t* base;
  int pitch;
};
SourceView viewOf(Surface& src, const Rect& r, const Surface& dst) {
  int bpp = bytesPer(src);
  if (src.pixels != dst.pixels) return {src.row(r.top) + size_t(r.left) * bpp, src.pitch};
  thread_local std::vector<uint8_t> copy;
  int w = (r.right - r.left) * bpp;
  copy.resize(size_t(w) * size_t(r.bottom - r.top));
  for (int y = r.top; y < r.bottom; y++)
    std::memcpy(&copy[size_t(y - r.top) * w], src.row(y) + size_t(r.left) * bpp, size_t(w));
  return {copy.data(), w};
}

// One row of a keyed copy: pixels equal to the key are left alone. Sixteen bytes at a
// time: a run without the key is stored whole, one with it is merged with what the
// destination holds through the lanes' compare mask.
template <typename Px, typename Vec>
void keyedRow(uint8_t* out, const uint8_t* in, int n, Px key) {
  constexpr int kLanes = int(sizeof(Vec) / sizeof(Px));
  const Vec k = Vec{} + key;
  int x = 0;
  for (; x + kLanes <= n; x += kLanes) {
    Vec w;
    std::memcpy(&w, in + size_t(x) * sizeof(Px), sizeof w);
    Vec m = Vec(w == k);
    uint64_t lanes[2];
    std::memcpy(lanes, &m, sizeof lanes);
    if (lanes[0] | lanes[1]) {
      Vec o;
      std::memcpy(&o, out + size_t(x) * sizeof(Px), sizeof o);
      w = (w & ~m) | (o & m);
    }
    std::memcpy(out + size_t(x) * sizeof(Px), &w, sizeof w);
  }
  for (; x < n; x++) {
    Px v;
    std::memcpy(&v, in + size_t(x) * sizeof(Px), sizeof v);
    if (v != key) std::memcpy(out + size_t(x) * sizeof(Px), &v, sizeof v);
  }
}
typedef uint8_t Lanes8 __attribute__((vector_size(16)));
typedef uint16_t Lanes16 __attribute__((vector_size(16)));

#ifdef GP25_WIDE_VECTORS
// Processors with 64-byte registers, byte masks and byte permutes take the wide loops.
bool haveWideVectors() {
  static const bool have = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  return have;
}

// The keyed row 64 bytes at a time: a masked store writes all but the key's lanes.
__attribute__((target("avx512f,avx512bw"))) void keyedRowWide(uint8_t* out, const uint8_t* in, int n, int bpp,
                                                             uint32_t key) {
  int bytes = n * bpp, x = 0;
  if (bpp == 1) {
    const __m512i k = _mm512_set1_epi8(char(key));
    for (; x + 64 <= bytes; x += 64) {
      __m512i w = _mm512_loadu_si512(in + x);
      _mm512_mask_storeu_epi8(out + x, _mm512_cmpneq_epi8_mask(w, k), w);
    }
    keyedRow<uint8_t, Lanes8>(out + x, in + x, bytes - x, uint8_t(key));
  } else {
    const __m512i k = _mm512_set1_epi16(short(key));
    for (; x + 64 <= bytes; x += 64) {
      __m512i w = _mm512_loadu_si512(in + x);
      _mm512_mask_storeu_epi16(out + x, _mm512_cmpneq_epi16_mask(w, k), w);
    }
    keyedRow<uint16_t, Lanes16>(out + x, in + x, (bytes - x) / 2, uint16_t(key));
  }
}
#endif

void keyedCopy(uint8_t* out, const uint8_t* in, int n, int bpp, uint32_t key) {
#ifdef GP25_WIDE_VECTORS
  if (haveWideVectors()) return keyedRowWide(out, in, n, bpp, key);
#endif
  if (bpp == 1)
    keyedRow<uint8_t, Lanes8>(out, in, n, uint8_t(key));
  else
    keyedRow<uint16_t, Lanes16>(out, in, n, uint16_t(key));
}

// Rows of a stretched or mirrored copy: output pixel j of a row takes source column
// cols[j].
template <typename Px>
void mappedRows(Surface& dst, const Rect& d, const SourceView& v, const uint16_t* cols, int sh, bool mirrorUd,
                bool key, Px keyValue) {
  int dw = d.right - d.left, dh = d.bottom - d.top;
  for (int i = 0; i < dh; i++) {
    int r = int(int64_t(i) * sh / dh);
    if (mirrorUd) r = sh - 1 - r;
    const Px* in = reinterpret_cast<const Px*>(v.base + size_t(r) * v.pitch);
    uint8_t* out = dst.row(d.top + i) + size_t(d.left) * sizeof(Px);
    for (int j = 0; j < dw; j++) {
      Px px;
      std::memcpy(&px, in + cols[j], sizeof px);
      if (key && px == keyValue) continue;
      std::memcpy(out + size_t(j) * sizeof(Px), &px, sizeof px);
    }
  }
}

uint32_t* outRow(uint32_t* out, int outPitch, int y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + size_t(y) * size_t(outPitch));
}

// Palette indexes, a word of eight at a time.
void indexedRow(uint32_t* out, const uint8_t* in, int x, int width, const uint32_t* table) {
  for (; x + 8 <= width; x += 8) {
    uint64_t w;
    std::memcpy(&w, in + x, 8);
    out[x] = table[w & 0xFF];
    out[x + 1] = table[(w >> 8) & 0xFF];
    out[x + 2] = table[(w >> 16) & 0xFF];
    out[x + 3] = table[(w >> 24) & 0xFF];
    out[x + 4] = table[(w >> 32) & 0xFF];
    out[x + 5] = table[(w >> 40) & 0xFF];
    out[x + 6] = table[(w >> 48) & 0xFF];
    out[x + 7] = table[w >> 56];
  }
  for (; x < width; x++) out[x] = table[in[x]];
}

#ifdef GP25_WIDE_VECTORS
// Sixty-four indexes at a time where the processor permutes bytes across registers,
// for opaque colours: the table split into its blue, green and red byte planes, each
// plane looked up by two-register permutes (one for either half of the table), and
// the planes interleaved back into pixels with the alpha byte set. The interleave
// works within 16-byte lanes, the cheap shuffles; the indexes are put in the order
// it needs beforehand by one dword permute, so the lookups are the only byte
// permutes a pixel pays for.
struct OpaqueLookup {
  __m512i planes[3][4];
  __m512i lanesInOrder;
  __m512i alpha;
};

// The colours of 64 indexes, sixteen pixels a register in the indexes' order.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline void lookup64(const OpaqueLookup& t,
                                                                                            __m512i indexes,
                                                                                            __m512i px[4]) {
  __m512i idx = _mm512_maskz_permutexvar_epi32(__mmask16(0xFFFF), t.lanesInOrder, indexes);
  __mmask64 upperHalf = _mm512_movepi8_mask(idx);
  __m512i p[3];
#pragma GCC unroll 3
  for (int c = 0; c < 3; c++)
    p[c] = _mm512_mask_blend_epi8(upperHalf, _mm512_permutex2var_epi8(t.planes[c][0], idx, t.planes[c][1]),
                                  _mm512_permutex2var_epi8(t.planes[c][2], idx, t.planes[c][3]));
  __m512i blueGreenLow = _mm512_unpacklo_epi8(p[0], p[1]), blueGreenHigh = _mm512_unpackhi_epi8(p[0], p[1]);
  __m512i redAlphaLow = _mm512_unpacklo_epi8(p[2], t.alpha), redAlphaHigh = _mm512_unpackhi_epi8(p[2], t.alpha);
  px[0] = _mm512_unpacklo_epi16(blueGreenLow, redAlphaLow);
  px[1] = _mm512_unpackhi_epi16(blueGreenLow, redAlphaLow);
  px[2] = _mm512_unpacklo_epi16(blueGreenHigh, redAlphaHigh);
  px[3] = _mm512_unpackhi_epi16(blueGreenHigh, redAlphaHigh);
}

// Fewer than 64 pixels through masks: nothing beyond them is read or written.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void convertFewWide(const OpaqueLookup& t, uint32_t* o,
                                                                           const uint8_t* row, int n) {
  __m512i px[4];
  lookup64(t, _mm512_maskz_loadu_epi8(__mmask64((1ull << n) - 1), row), px);
  for (int k = 0; k < 4 && 16 * k < n; k++) {
    int part = n - 16 * k < 16 ? n - 16 * k : 16;
    _mm512_mask_storeu_epi32(o + 16 * k, __mmask16((1u << part) - 1), px[k]);
  }
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void convertOpaqueWide(uint32_t* out, int outPitch,
                                                                              const uint8_t* in, int inPitch,
                                                                              int width, int height,
                                                                              const uint32_t* table) {
  alignas(64) uint8_t planes[3][256];
  for (int i = 0; i < 256; i++)
    for (int c = 0; c < 3; c++) planes[c][i] = uint8_t(table[i] >> (8 * c));
  OpaqueLookup t;
  for (int c = 0; c < 3; c++)
    for (int k = 0; k < 4; k++) t.planes[c][k] = _mm512_load_si512(&planes[c][64 * k]);
  // Lane l of the k-th output register receives the interleave of bytes 4k to 4k+3
  // of lane l: so those must hold indexes 16k + 4l to 16k + 4l + 3.
  alignas(64) int32_t order[16];
  for (int l = 0; l < 4; l++)
    for (int k = 0; k < 4; k++) order[4 * l + k] = 4 * k + l;
  t.lanesInOrder = _mm512_load_si512(order);
  t.alpha = _mm512_set1_epi8(char(0xFF));
  for (int y = 0; y < height; y++) {
    const uint8_t* row = in + size_t(y) * size_t(inPitch);
    uint32_t* o = outRow(out, outPitch, y);
    // The first pixels up to a 64-byte boundary of the output, so that the stores
    // of whole registers do not straddle cache lines.
    int x = int((0 - reinterpret_cast<uintptr_t>(o)) % 64 / 4);
    if (x > width) x = width;
    if (x) convertFewWide(t, o, row, x);
    for (; x + 64 <= width; x += 64) {
      __m512i px[4];
      lookup64(t, _mm512_loadu_si512(row + x), px);
#pragma GCC unroll 4
      for (int k = 0; k < 4; k++) _mm512_storeu_si512(o + x + 16 * k, px[k]);
    }
    if (x < width) convertFewWide(t, o + x, row + x, width - x);
  }
}
#endif

void convertIndexed(uint32_t* out, int outPitch, const uint8_t* in, int inPitch, int width, int height,
                    const uint32_t* table) {
  // Rows without padding on either side are one long row.
  if (inPitch == width && outPitch == width * 4 && int64_t(width) * height <= INT32_MAX) {
    width *= height;
    height = 1;
  }
#ifdef GP25_WIDE_VECTORS
  bool opaque = true;
  for (int i = 0; i < 256; i++) opaque &= (table[i] >> 24) == 0xFF;
  if (opaque && haveWideVectors()) return convertOpaqueWide(out, outPitch, in, inPitch, width, height, table);
#endif
  for (int y = 0; y < height; y++) indexedRow(outRow(out, outPitch, y), in + size_t(y) * size_t(inPitch), 0, width, table);
}

// 5-6-5 pixels, each channel scaled to 0-255.
void convert565(uint32_t* out, int outPitch, const uint8_t* in, int inPitch, int width, int height, const uint32_t*) {
  for (int y = 0; y < height; y++) {
    const uint8_t* row = in + size_t(y) * size_t(inPitch);
    uint32_t* o = outRow(out, outPitch, y);
    for (int x = 0; x < width; x++) {
      uint32_t v = LEget16(row + x * 2);
      uint32_t r = ((v >> 11) & 31) * 255 / 31, g = ((v >> 5) & 63) * 255 / 63, b = (v & 31) * 255 / 31;
      o[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
}

Converter converterFor(const Surface& s) { return s.bitsPerPixel == 8 ? convertIndexed : convert565; }

// The colours of all 65536 pixel values under one set of masks, made again only when
// the masks change (a frame's worth of pixels is four times as many).
const uint32_t* maskedColours(const uint32_t* masks) {
  static std::vector<uint32_t> table;
  static uint32_t madeFor[3];
  if (table.empty() || std::memcmp(madeFor, masks, sizeof madeFor) != 0) {
    table.resize(65536);
    for (uint32_t v = 0; v < 65536; v++)
      table[v] = 0xFF000000u | uint32_t(ddChannel8(v, masks[0])) << 16 | uint32_t(ddChannel8(v, masks[1])) << 8 |
                 ddChannel8(v, masks[2]);
    std::memcpy(madeFor, masks, sizeof madeFor);
  }
  return table.data();
}

// 16-bit pixels under the masks in table (red, green, blue), each channel widened to
// 8 bits by repeating its top bits.
void convertMasked16(uint32_t* out, int outPitch, const uint8_t* in, int inPitch, int width, int height,
                     const uint32_t* masks) {
  const uint32_t* colours = maskedColours(masks);
  for (int y = 0; y < height; y++) {
    const uint8_t* row = in + size_t(y) * size_t(inPitch);
    uint32_t* o = outRow(out, outPitch, y);
    for (int x = 0; x < width; x++) o[x] = colours[LEget16(row + x * 2)];
  }
}

void keepRows(const uint8_t* in, int width, int height, int pitch, int bytes, Converter convert,
              const uint32_t* table) {
  size_t rowBytes = size_t(width) * size_t(bytes);
  gKept.resize(rowBytes * size_t(height));
  if (size_t(pitch) == rowBytes) {
    std::memcpy(gKept.data(), in, gKept.size());
  } else {
    for (int y = 0; y < height; y++) std::memcpy(&gKept[rowBytes * size_t(y)], in + size_t(y) * pitch, rowBytes);
  }
  gKeptBytesPer = bytes;
  gKeptConvert = convert;
  gKeptTable = table;
  gFrame.width = width;
  gFrame.height = height;
  gFrameBuilt = false;
}

void keepFrame(const Surface& p) {
  const uint32_t rgb565[4] = {0xF800, 0x07E0, 0x001F, 0};
  std::memcpy(gKeptMasks, rgb565, sizeof gKeptMasks);
  keepRows(p.pixels->bytes.data(), p.width, p.height, p.pitch, bytesPer(p), converterFor(p), gShownTable);
}

// The kept frame as indexes and RGB bytes.
void buildFrame() {
  if (gFrameBuilt) return;
  gFrameBuilt = true;
  gFrame.palette = gShownPalette;
  if (gKeptBytesPer == 1)
    gFrame.pixels = gKept;
  else
    gFrame.pixels.clear();
  gFrame.pixels16.clear();
  if (gKeptBytesPer == 2) {
    gFrame.pixels16.resize(gKept.size() / 2);
    std::memcpy(gFrame.pixels16.data(), gKept.data(), gKept.size());
    std::memcpy(gFrame.masks, gKeptMasks, sizeof gFrame.masks);
  } else {
    std::memset(gFrame.masks, 0, sizeof gFrame.masks);
  }
  size_t n = size_t(gFrame.width) * size_t(gFrame.height);
  std::vector<uint32_t> argb(n);
  gKeptConvert(argb.data(), gFrame.width * 4, gKept.data(), gFrame.width * gKeptBytesPer, gFrame.width, gFrame.height,
               gKeptTable);
  gFrame.rgb.resize(n * 3);
  for (size_t i = 0; i < n; i++) {
    gFrame.rgb[i * 3] = uint8_t(argb[i] >> 16);
    gFrame.rgb[i * 3 + 1] = uint8_t(argb[i] >> 8);
    gFrame.rgb[i * 3 + 2] = uint8_t(argb[i]);
  }
}

const Palette& primaryPalette() { return gPrimary->palette ? *gPrimary->palette : kBlack; }

bool onDisplayThread() { return pthread_equal(pthread_self(), gDisplayThread) != 0; }

// Writes the kept frame into the --frames-out folder, when one is named.
void writeFramePng() {
  const std::string& dir = gFramesFolder;
  if (dir.empty()) return;
  buildFrame();
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06u.png", gFrameCount);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  writePngRgb(dir + name, gFrame.width, gFrame.height, gFrame.rgb.data());
}
}  // namespace

namespace {
bool gDisplayFails;
}

bool displayOpen() {
  if (gDisplayFails || !backendOps().videoOpen()) return false;
  gOpen = true;
  gDisplayThread = pthread_self();
  return true;
}

void displayClose() {
  releasePrimary();
  if (gOpen) backendOps().videoClose();
  gOpen = false;
  gFullScreen = false;
}

bool displayIsOpen() { return gOpen; }

std::vector<DisplayMode> displayModes() { return {{kScreenWidth, kScreenHeight}}; }
int desktopBitsPerPixel() { return 8; }

bool setDisplayMode(int width, int height, int bitsPerPixel) {
  if (!gOpen || width != kScreenWidth || height != kScreenHeight || bitsPerPixel != 8) return false;
  gFullScreen = true;
  backendOps().setFullScreen(true);
  return true;
}

void restoreDisplayMode() {
  gFullScreen = false;
  if (gOpen) backendOps().setFullScreen(false);
}

bool displayFullScreen() { return gFullScreen; }

SurfaceRef createPrimary(bool flipChain) {
  if (!gOpen) return nullptr;
  gPrimary = makeSurface(kScreenWidth, kScreenHeight, 8, Memory::Video);
  gPrimary->primary = true;
  gChanged = false;
  gShownAny = false;
  if (flipChain) gPrimary->backBuffer = makeSurface(kScreenWidth, kScreenHeight, 8, Memory::Video);
  return gPrimary;
}

void releasePrimary() { gPrimary.reset(); }
SurfaceRef primarySurface() { return gPrimary; }

bool flip() {
  if (!gPrimary || !gPrimary->backBuffer) return false;
  std::swap(gPrimary->pixels, gPrimary->backBuffer->pixels);
  gChanged = true;
  presentIfChanged();
  return true;
}

SurfaceRef createSurface(int width, int height, int bitsPerPixel, Memory memory) {
  if (!gOpen) return nullptr;
  return makeSurface(width, height, bitsPerPixel, memory);
}

SurfaceRef duplicateSurface(const SurfaceRef& s) {
  if (!s || s->primary) return nullptr;
  auto d = std::make_shared<Surface>();
  d->width = s->width;
  d->height = s->height;
  d->bitsPerPixel = s->bitsPerPixel;
  d->pitch = s->pitch;
  d->memory = s->memory;
  d->pixels = s->pixels;
  return d;
}

PaletteRef createPalette(const PaletteEntry* entries256) {
  auto p = std::make_shared<Palette>();
  if (entries256) std::memcpy(p->entries, entries256, sizeof p->entries);
  return p;
}

namespace {
// Locks and unlocks still to succeed before the one that fails; -1 when none is to.
int gLockFailIn = -1;
int gUnlockFailIn = -1;
bool injectedFailure(int& countdown) {
  if (countdown < 0) return false;
  return countdown-- == 0;
}
}  // namespace

uint8_t* lockSurface(Surface& s, int* pitch) {
  if (injectedFailure(gLockFailIn)) return nullptr;
  s.locks++;
  touched(s);
  if (pitch) *pitch = s.pitch;
  return s.pixels->bytes.data();
}

bool unlockSurface(Surface& s) {
  if (injectedFailure(gUnlockFailIn)) return false;
  if (s.locks > 0) s.locks--;
  touched(s);
  return true;
}

bool fillRect(Surface& dst, const Rect* r, uint32_t value) {
  Rect a = r ? *r : Rect{0, 0, dst.width, dst.height};
  if (!inside(dst, a)) return false;
  touched(dst);
  int bpp = bytesPer(dst);
  for (int y = a.top; y < a.bottom; y++) {
    uint8_t* p = dst.row(y) + size_t(a.left) * bpp;
    if (bpp == 1) {
      std::memset(p, int(value & 0xFF), size_t(a.right - a.left));
    } else {
      for (int x = a.left; x < a.right; x++, p += 2) writePixel(p, 2, value);
    }
  }
  return true;
}

bool blit(Surface& dst, const Rect* dstRect, Surface& src, const Rect* srcRect, uint32_t flags) {
  Rect s = srcRect ? *srcRect : Rect{0, 0, src.width, src.height};
  Rect d = dstRect ? *dstRect : Rect{0, 0, dst.width, dst.height};
  if (!inside(src, s) || !inside(dst, d) || src.bitsPerPixel != dst.bitsPerPixel) return false;
  touched(dst);
  int bpp = bytesPer(dst);
  int sw = s.right - s.left, sh = s.bottom - s.top;
  int dw = d.right - d.left, dh = d.bottom - d.top;
  SourceView v = viewOf(src, s, dst);
  // A key beyond the depth's values matches no pixel.
  bool key = (flags & BLIT_KEYSRC) && src.hasColorKey && src.colorKey < (1u << src.bitsPerPixel);
  if (sw == dw && sh == dh && !(flags & (BLIT_MIRROR_LR | BLIT_MIRROR_UD))) {
    // Whole rows on both sides at the same pitch lie in one block: one copy.
    size_t rowBytes = size_t(dw) * bpp;
    if (!key && rowBytes == size_t(dst.pitch) && v.pitch == dst.pitch) {
      std::memcpy(dst.row(d.top), v.base, rowBytes * size_t(dh));
      return true;
    }
    for (int i = 0; i < dh; i++) {
      uint8_t* out = dst.row(d.top + i) + size_t(d.left) * bpp;
      const uint8_t* in = v.base + size_t(i) * v.pitch;
      if (key)
        keyedCopy(out, in, dw, bpp, src.colorKey);
      else
        std::memcpy(out, in, rowBytes);
    }
    return true;
  }
  // Surfaces are at most 8192 pixels wide, so a column fits 16 bits.
  uint16_t cols[8192];
  for (int j = 0; j < dw; j++) {
    int c = int(int64_t(j) * sw / dw);
    cols[j] = uint16_t((flags & BLIT_MIRROR_LR) ? sw - 1 - c : c);
  }
  bool mirrorUd = flags & BLIT_MIRROR_UD;
  if (bpp == 1)
    mappedRows<uint8_t>(dst, d, v, cols, sh, mirrorUd, key, uint8_t(src.colorKey));
  else
    mappedRows<uint16_t>(dst, d, v, cols, sh, mirrorUd, key, uint16_t(src.colorKey));
  return true;
}

bool blitFast(Surface& dst, int x, int y, Surface& src, const Rect* srcRect, uint32_t flags) {
  Rect s = srcRect ? *srcRect : Rect{0, 0, src.width, src.height};
  Rect d{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
  return blit(dst, &d, src, &s, flags & BLIT_KEYSRC);
}

DeviceContext* getDC(const SurfaceRef& s) {
  if (!s) return nullptr;
  auto* dc = new DeviceContext;
  dc->surface = s;
  touched(*s);
  return dc;
}

void releaseDC(DeviceContext* dc) {
  // What the context drew (text, DIB pixels) shows from the next frame boundary.
  if (dc && dc->surface) touched(*dc->surface);
  delete dc;
}

const Palette& dcPalette(const DeviceContext& dc) {
  if (dc.surface->palette) return *dc.surface->palette;
  if (gPrimary && gPrimary->palette) return *gPrimary->palette;
  return kBlack;
}

uint8_t nearestIndex(const Palette& pal, uint8_t r, uint8_t g, uint8_t b) {
  int best = 0;
  int bestD = 1 << 30;
  for (int i = 0; i < 256; i++) {
    int dr = pal.entries[i].red - r, dg = pal.entries[i].green - g, db = pal.entries[i].blue - b;
    int dist = dr * dr + dg * dg + db * db;
    if (dist < bestD) {
      bestD = dist;
      best = i;
      if (dist == 0) break;
    }
  }
  return uint8_t(best);
}

int stretchDIBits(DeviceContext& dc, int dx, int dy, int dw, int dh, int sx, int sy, int sw, int sh,
                  const BitmapInfoHeader& h, const uint8_t* colors, const uint8_t* bits) {
  Surface& dst = *dc.surface;
  int bpp = h.biBitCount;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || h.biWidth <= 0 || h.biHeight == 0) return 0;
  if (bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
  int imgH = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  size_t stride = ((size_t(h.biWidth) * size_t(bpp) + 31) / 32) * 4;
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (h.biCompression == BI_BITFIELDS && colors) {
    std::memcpy(masks, colors, 12);
  } else if (bpp == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
  auto channel = [](uint32_t v, uint32_t mask) -> uint8_t {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) shift++;
    uint32_t m = mask >> shift;
    return uint8_t(((v >> shift) & m) * 255 / m);
  };
  const Palette& pal = dcPalette(dc);
  uint32_t lastRgb = 0xFFFFFFFF;
  uint8_t lastIdx = 0;
  int drawn = 0;
  for (int i = 0; i < dh; i++) {
    int ty = dy + i;
    if (ty < 0 || ty >= dst.height) continue;
    int row = sy + int(int64_t(i) * sh / dh);  // top-left origin in the DIB
    if (row < 0 || row >= imgH) continue;
    int stored = h.biHeight > 0 ? imgH - 1 - row : row;
    const uint8_t* in = bits + stride * size_t(stored);
    for (int j = 0; j < dw; j++) {
      int tx = dx + j;
      if (tx < 0 || tx >= dst.width) continue;
      int col = sx + int(int64_t(j) * sw / dw);
      if (col < 0 || col >= h.biWidth) continue;
      uint8_t r = 0, g = 0, b = 0;
      if (bpp == 4 || bpp == 8) {
        int idx = bpp == 8 ? in[col] : ((in[col / 2] >> (col % 2 ? 0 : 4)) & 15);
        if (colors) {
          b = colors[idx * 4];
          g = colors[idx * 4 + 1];
          r = colors[idx * 4 + 2];
        }
      } else if (bpp == 24) {
        b = in[col * 3];
        g = in[col * 3 + 1];
        r = in[col * 3 + 2];
      } else {
        uint32_t v = bpp == 16 ? LEget16(in + col * 2) : LEget32(in + col * 4);
        r = channel(v, masks[0]);
        g = channel(v, masks[1]);
        b = channel(v, masks[2]);
      }
      uint8_t* out = dst.row(ty) + size_t(tx) * bytesPer(dst);
      if (dst.bitsPerPixel == 8) {
        uint32_t key = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        if (key != lastRgb) {
          lastRgb = key;
          lastIdx = nearestIndex(pal, r, g, b);
        }
        *out = lastIdx;
      } else {
        writePixel(out, 2, uint32_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)));
      }
    }
    drawn++;
  }
  return drawn;
}

uint8_t ddChannel8(uint32_t pixel, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) shift++;
  uint32_t m = mask >> shift;
  int bits = 0;
  while (bits < 32 && ((m >> bits) & 1)) bits++;
  uint32_t v = (pixel >> shift) & m;
  if (bits >= 8) return uint8_t(v >> (bits - 8));
  // Repeat the channel's bits from the top down until 8 bits are filled.
  uint32_t out = 0;
  for (int pos = 8; pos > 0;) {
    pos -= bits;
    out |= pos >= 0 ? v << pos : v >> -pos;
  }
  return uint8_t(out);
}

void paletteTable(const Palette& pal, uint32_t table[256]) {
  for (int i = 0; i < 256; i++) {
    const PaletteEntry& e = pal.entries[i];
    table[i] = 0xFF000000u | uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
  }
}

void convertToArgb(const Surface& s, const uint32_t table[256], uint32_t* out, int outPitch) {
  converterFor(s)(out, outPitch, s.pixels->bytes.data(), s.pitch, s.width, s.height, table);
}

void setFramesFolder(const std::string& dir) { gFramesFolder = dir; }
const std::string& framesFolder() { return gFramesFolder; }
// Written only when it changes: GDI sets it at every look at a window's image.
void setWindowsPresenter(void (*present)()) {
  if (gWindowsPresenter != present) gWindowsPresenter = present;
}

void presentIfChanged() {
  if (gWindowsPresenter) gWindowsPresenter();
  if (!onDisplayThread() || !gPrimary) return;
  // The palette counts as changed only once a frame was shown with another one.
  if (!gChanged && (!gShownAny || std::memcmp(&primaryPalette(), &gShownPalette, sizeof gShownPalette) == 0))
    return;
  presentPrimary();
}

void presentPrimary() {
  if (!gPrimary) return;
  Surface& p = *gPrimary;
  const Palette& pal = primaryPalette();
  if (!gShownAny || std::memcmp(&pal, &gShownPalette, sizeof pal) != 0) {
    gShownPalette = pal;
    paletteTable(pal, gShownTable);
  }
  gShownAny = true;
  gChanged = false;
  gFrameCount++;
  int pitch = 0;
  uint32_t* out = backendOps().beginFrame(0, p.width, p.height, &pitch);
  if (out) {
    convertToArgb(p, gShownTable, out, pitch);
    backendOps().endFrame(0);
  }
  if (!out || gFramesAsked || !gFramesFolder.empty()) keepFrame(p);
  writeFramePng();
}

void presentPixels16(const uint8_t* pixels, int width, int height, int pitch, const uint32_t masks[4]) {
  if (!onDisplayThread()) return;
  gFrameCount++;
  int outPitch = 0;
  uint32_t* out = backendOps().beginFrame(0, width, height, &outPitch);
  if (out) {
    convertMasked16(out, outPitch, pixels, pitch, width, height, masks);
    backendOps().endFrame(0);
  }
  if (!out || gFramesAsked || !gFramesFolder.empty()) {
    std::memcpy(gKeptMasks, masks, sizeof gKeptMasks);
    keepRows(pixels, width, height, pitch, 2, convertMasked16, gKeptMasks);
  }
  writeFramePng();
}

void keepFrames(bool on) { gFramesAsked = on; }

const Frame& lastFrame() {
  buildFrame();
  return gFrame;
}

uint32_t framesPresented() { return gFrameCount; }

void setDisplayRefused(bool fails) { gDisplayFails = fails; }

void clearDisplay() {
  gDisplayFails = false;
  gFrame = Frame{};
  gFrameBuilt = true;
  gKept.clear();
  gFrameCount = 0;
  gChanged = false;
  gShownAny = false;
  gLockFailIn = -1;
  gUnlockFailIn = -1;
}
void failNextLock(int skip) { gLockFailIn = skip < 0 ? 0 : skip; }
void failNextUnlock(int skip) { gUnlockFailIn = skip < 0 ? 0 : skip; }

}  // namespace plat
