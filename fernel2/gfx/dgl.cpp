/*
 * Keeps a numbered table of surfaces over the platform's display and gives the 2D game its blits,
 * palette, alpha tables and draw areas. The state sits in g and in two static records for the
 * screen: DGLinit fills it, DGLsetScreenMode then makes the screen's surfaces, and DGLrelease
 * zeroes it. A picture goes from its file through DGLreadImage into a header-and-pixels block,
 * DGLbltForDIB writes that into a surface, DGLblt or DGLbltFast draws it into the back buffer, and
 * the DGLbltPrimary calls show it. Colours collect in g.palette and reach a surface's palette
 * object in a separate step. A mode switch saves the numbered surfaces to memory and makes them
 * anew.
 */
#include "fernel2/gfx/dgl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/fld.h"
#include "platform/dib.h"
#include "platform/files.h"
#include "platform/debug.h"
#include "platform/drives.h"
#include "platform/lebytes.h"
#include "platform/text.h"
#include "services/reg.h"

using plat::PaletteEntry;

namespace {

struct DisplayModeEntry {
  int32_t width, height;
};

// Library state: all zero before DGLinit.
struct DglState {
  bool started;
  // Numbers 0-127 hold records made with new and owned by the table. DGL_PRIMARY and DGL_BACK
  // point at the static gPrimaryRec and gBackRec, so they must lie outside the range that
  // DGLreleaseSurface deletes.
  DglSurface* table[DGL_SURFACES];
  uint32_t flags;
  uint32_t caps;  // bit 1 primary can flip, bit 2 mode X
  // False when the registry's DDmode is nonzero; DGLcreateSurface then turns requests for video
  // memory into system memory.
  bool videoMemory;
  uint8_t capture;
  DisplayModeEntry modes[60];
  int modeCount;
  int desktopBits;
  int mode;
  // The back buffer's size in the current mode, which for the window mode is not the size of the
  // display.
  int width, height;
  bool pageFlip;
  int page;
  // Set by the first DGLstoreSurface and not cleared by a restore; which surfaces are brought back
  // is decided by each record's keptDib.
  bool stored;
  PaletteEntry palette[256];
  // Bare pointers into the surfaces' pixels, owning nothing. Whatever drops a surface has to null
  // its entry as well, or the software blitters would write into freed memory.
  uint8_t* mapPixels[DGL_SURFACES];
  int32_t mapPitch[DGL_SURFACES];
  uint8_t* alpha[DGL_ALPHA_SLOTS];
  DglAlphaEntry alphaPalette[256];
  // Borrowed from the caller of DGLinitDrawArea: 16 entries that must outlive their use here.
  // DGLrelease forgets the pointer, so it has to be given again after a new DGLinit.
  DglRect* drawAreas;
};
DglState g;
DglSurface gPrimaryRec;
DglSurface gBackRec;
uint32_t gLastError;
const void* gMainWindow;
// Kept outside g, so a release and new start of the library goes on counting where the captures
// stopped.
uint32_t gCaptureCounter;

constexpr uint8_t kPalFlags = 5;  // PC_RESERVED | PC_NOCOLLAPSE

// Returns false so that a caller can record the code and leave with 0 in one statement. A null
// text records the error without a line in the debug log.
bool fail(uint32_t code, const char* fn, const char* text) {
  if (text) plat::debugPrintf("%s : %s\n", fn, text);
  gLastError = code;
  return false;
}
int ok() {
  gLastError = 0;
  return 1;
}

bool started(const char* fn) {
  if (g.started) return true;
  return fail(DGLERR_UNINITIALIZED, fn, "DGL Uninitialized");
}

// Number in 0..limit-1, else the text; then created, else the text.
bool checkSurface(const char* fn, int n, int limit, const char* overflow, const char* uncreated) {
  if (n < 0 || n >= limit) return fail(DGLERR_PARAM, fn, overflow);
  if (!g.table[n]) return fail(DGLERR_UNCREATED, fn, uncreated);
  return true;
}

// A video surface is not mappable by the software blitters: its record has bit 0 or
// the marker (a surface made with DGL_EITHER keeps the marker whatever memory it got).
bool countsAsVideo(const DglSurface& s) { return (s.flags & 1) || (s.flags & DGL_MARKER); }

// ---- files --------------------------------------------------------------------------
// Whole files through the game's file functions (archives first, then loose files);
// CNX-packed ones unpacked.
bool loadFile(const char* path, std::vector<uint8_t>& out) {
  uint32_t size = 0;
  uint8_t* block = FLDloadFile(path, &size);
  if (!block) return false;
  // The game's file functions hand over a block that is released with std::free; copying it into
  // the vector ends that duty here, so the later returns of the loaders need no cleanup for it.
  out.assign(block, block + size);
  std::free(block);
  return true;
}
bool loadPacked(const char* path, std::vector<uint8_t>& out) {
  uint32_t size = 0;
  uint8_t* block = FLDloadPacked(path, &size);
  if (!block) return false;
  out.assign(block, block + size);
  std::free(block);
  return true;
}
bool writeFile(const char* path, const uint8_t* data, size_t size) { return FLDwriteFile(path, data, size) == 1; }

std::string extensionOf(const char* path) {
  // "BG01.GMP" gives "gmp". A path without a dot gives an empty string, which DGLreadImage treats
  // like any other unknown extension and reads as a BMP.
  const char* dot = std::strrchr(path, '.');
  return dot ? plat::asciiLower(dot + 1) : std::string();
}


// ---- surfaces -----------------------------------------------------------------------
// Characters in a table the library built: every entry has a width of at least 1 and
// a zeroed entry follows the last.
int32_t builtLength(const CelRecord* t) {
  // Counts up to the zeroed entry, so it must not be given a caller's table, which need not have
  // one.
  int32_t k = 0;
  while (t[k].width != 0) k++;
  return k;
}

// Leaves count and the rest of the layout as they were. DGLlookupChr refuses a table layout whose
// pointer is null, so a stale count does no harm until the table is built again.
void freeTable(DglSurface& s) {
  // A record's table is one the library built (DGLsetSurfaceInfo drops others) or the
  // caller's, which stays the caller's.
  if (!s.info.callerTable) delete[] s.info.chrTable;
  s.info.chrTable = nullptr;
  s.info.callerTable = false;
}

bool makeScreenSurfaces();

void setPaletteObject(plat::Palette& p, int start, int count) {
  for (int i = start; i < start + count && i < 256; i++) p.entries[i] = g.palette[i];
}

}  // namespace

// ---- built-in default palette ---------------------------------------------------------
const PaletteEntry* DGLdefaultPalette() {
  static PaletteEntry pal[256];
  static bool made = false;
  // Filled on the first call: 216 colours of a 6 x 6 x 6 cube, 7 half-bright ones, 5 x 6 mixes
  // with 0x80, then white and two blacks, 256 in all. In the cube part red changes slowest, so
  // entry 36 is (0x33, 0, 0).
  if (!made) {
    static const uint8_t level[6] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
    int i = 0;
    for (; i < 216; i++) pal[i] = {level[i / 36], level[(i / 6) % 6], level[i % 6], 0};
    const uint8_t h = 0x80;
    const PaletteEntry mid[7] = {{0, 0, h, 0}, {0, h, 0, 0}, {0, h, h, 0}, {h, 0, 0, 0},
                                 {h, 0, h, 0}, {h, h, 0, 0}, {h, h, h, 0}};
    for (const auto& e : mid) pal[i++] = e;
    for (uint8_t v : {0x33, 0x66, 0x99, 0xCC, 0xFF}) {
      pal[i++] = {v, v, h, 0};
      pal[i++] = {v, h, v, 0};
      pal[i++] = {v, h, h, 0};
      pal[i++] = {h, v, v, 0};
      pal[i++] = {h, v, h, 0};
      pal[i++] = {h, h, v, 0};
    }
    pal[i++] = {0xFF, 0xFF, 0xFF, 0};
    pal[i++] = {0, 0, 0, 0};
    pal[i++] = {0, 0, 0, 0};
    made = true;
  }
  return pal;
}

void DGLsetMainWindow(const void* window) { gMainWindow = window; }
uint32_t DGLgetLastError() { return gLastError; }
const DglSurface* DGLsurface(int n) { return n >= 0 && n < DGL_SURFACES ? g.table[n] : nullptr; }
int DGLscreenMode() { return g.mode; }
int DGLscreenWidth() { return g.width; }
int DGLscreenHeight() { return g.height; }
const PaletteEntry* DGLlibraryPalette() { return g.palette; }
void DGLresetCaptureCounter() { gCaptureCounter = 0; }

int DGLinit(uint32_t flags) {
  uint8_t ddmode = 0;
  bool haveDdmode = REGgetSysByte("DDmode", &ddmode) == 1;
  // A second start first releases everything of the running one; otherwise the surfaces and alpha
  // blocks in g would be lost when the fields are set anew.
  if (g.started) DGLrelease();
  g.videoMemory = !(haveDdmode && ddmode != 0);
  g.flags = flags;
  g.pageFlip = false;
  g.page = 0;
  g.stored = false;
  if (!plat::displayOpen()) return fail(DGLERR_STARTUP, "DGLinit", "DirectDrawCreate error");
  g.caps = 2;  // the display's primary can flip; no mode X
  // The screen's records are in the table from here on but have no surfaces until
  // DGLsetScreenMode; drawing to them before that fails with an error instead of reading a null
  // record.
  g.table[DGL_PRIMARY] = &gPrimaryRec;
  g.table[DGL_BACK] = &gBackRec;
  const PaletteEntry* def = DGLdefaultPalette();
  for (int i = 0; i < 256; i++) g.palette[i] = {def[i].red, def[i].green, def[i].blue, kPalFlags};
  // Entries 0-9 start black and without flags, in place of the default palette's first ten
  // colours.
  for (int i = 0; i < 10; i++) g.palette[i] = {0, 0, 0, 0};
  // DGLenumModes
  g.modeCount = 0;
  // Modes past the sixtieth are dropped, and inModeList then reports them as not available.
  for (const auto& m : plat::displayModes())
    if (g.modeCount < 60) g.modes[g.modeCount++] = {m.width, m.height};
  g.desktopBits = plat::desktopBitsPerPixel();
  uint8_t cap = 0;
  if (REGgetSysByte("Capture", &cap) != 1) cap = 0;
  g.capture = cap;
  g.started = true;
  return ok();
}

void DGLrelease() {
  if (!g.started) return;
  // Must run while g.started is still set, because DGLreleaseSurface refuses to work otherwise.
  // The whole state is zeroed last, which also clears pointers that the loops above do not touch,
  // such as the draw areas.
  for (int n = 0; n < 128; n++) DGLreleaseSurface(n);
  for (int s = 0; s < DGL_ALPHA_SLOTS; s++) DGLfreeAlpha(s);
  if (g.mode != 1) plat::restoreDisplayMode();
  gPrimaryRec = DglSurface{};
  gBackRec = DglSurface{};
  plat::releasePrimary();
  plat::displayClose();
  g = DglState{};
}

namespace {
struct ModeRow {
  int mode, width, height;  // display size (0: the desktop, a window)
  int backW, backH;
};
const ModeRow kModes[] = {
    {1, 0, 0, 640, 480},       {2, 640, 480, 640, 480},   {4, 320, 200, 320, 200},
    {8, 320, 240, 320, 240},   {16, 640, 480, 640, 480},  {17, 320, 200, 320, 200},
    {32, 640, 480, 640, 480},  {33, 320, 240, 320, 240},
};

bool inModeList(int w, int h) {
  // Compares sizes only, as the list keeps no colour depth.
  for (int i = 0; i < g.modeCount; i++)
    if (g.modes[i].width == w && g.modes[i].height == h) return true;
  return false;
}

// The primary and the back buffer of the current mode.
bool makeScreenSurfaces() {
  // Page flipping needs a full-screen mode, bit 0 of the flags and a primary that can flip. In the
  // window mode the back buffer is always a separate surface that is copied.
  bool flipping = g.mode != 1 && (g.flags & 1) && (g.caps & 2);
  g.pageFlip = flipping;
  plat::SurfaceRef primary = plat::createPrimary(flipping);
  if (!primary) return fail(DGLERR_STARTUP, "DGLsetScreenMode", nullptr);
  gPrimaryRec = DglSurface{};
  gPrimaryRec.ddSurface = primary;
  // Both screen surfaces start with the default colours. During a mode switch DGLrestoreSurface
  // afterwards puts g.palette into the primary's palette object.
  gPrimaryRec.palette = plat::createPalette(DGLdefaultPalette());
  primary->palette = gPrimaryRec.palette;
  gPrimaryRec.width = primary->width;
  gPrimaryRec.height = primary->height;
  gPrimaryRec.bitsPerPixel = 8;
  gBackRec = DglSurface{};
  plat::SurfaceRef back;
  bool mapNow = false;
  if (flipping) {
    back = primary->backBuffer;
  } else if (g.mode == 1 && g.desktopBits == 8) {
    back = plat::createSurface(g.width, g.height, 8, plat::Memory::System);
    mapNow = true;
  } else {
    // Falls back to system memory when the display has no room for the buffer. That copy can be
    // reached by the software blitters, so it is mapped once the record stands in the table;
    // DGLmapSurface looks the record up there.
    back = plat::createSurface(g.width, g.height, 8, g.videoMemory ? plat::Memory::Video : plat::Memory::System);
    if (!back) {
      back = plat::createSurface(g.width, g.height, 8, plat::Memory::System);
      mapNow = true;
    }
  }
  if (!back) return fail(DGLERR_STARTUP, "DGLsetScreenMode", nullptr);
  gBackRec.ddSurface = back;
  gBackRec.palette = plat::createPalette(DGLdefaultPalette());
  back->palette = gBackRec.palette;
  gBackRec.width = back->width;
  gBackRec.height = back->height;
  gBackRec.bitsPerPixel = 8;
  g.table[DGL_PRIMARY] = &gPrimaryRec;
  g.table[DGL_BACK] = &gBackRec;
  if (mapNow) DGLmapSurface(DGL_BACK);
  return true;
}
}  // namespace

int DGLsetScreenMode(const void* /*window*/, int mode) {
  if (!started("DGLsetScreenMode")) return 0;
  if (!gMainWindow) return fail(DGLERR_PARAM, "DGLsetScreenMode", "hwnd is NULL");
  const ModeRow* row = nullptr;
  for (const auto& r : kModes)
    if (r.mode == mode) row = &r;
  if (!row) return fail(DGLERR_PARAM, "DGLsetScreenMode", nullptr);
  // Flipping is given up without video memory, yet modes 4 and 8 ask for it again on the next line
  // whenever the primary can flip.
  if (!g.videoMemory) g.flags &= ~1u;
  if ((mode == 4 || mode == 8) && (g.caps & 2)) g.flags |= 1;
  if (mode == 4 || mode == 8) {
    // A 320-wide mode that the display does not list is replaced by a 640x480 one: mode 4 becomes
    // 16 and mode 8 becomes 32. The new number is what g.mode keeps, and DGLbltPrimaryFrom uses it
    // to place the small picture.
    bool listed = inModeList(row->width, row->height);
    bool modeX = (g.caps & 4) && (g.flags & 1);
    if (!listed && !modeX) {
      int to = mode == 4 ? 16 : 32;
      for (const auto& r : kModes)
        if (r.mode == to) row = &r;
      mode = to;
    }
  }
  // Has to come first: it reads the pixels of the numbered surfaces, which are gone once the
  // display changes. They wait as memory blocks until DGLrestoreSurface at the end.
  DGLstoreSurface();
  gPrimaryRec.ddSurface.reset();
  gPrimaryRec.palette.reset();
  gBackRec.ddSurface.reset();
  gBackRec.palette.reset();
  // The old screen's pixels go with it: no mapping may point at them.
  for (int n : {DGL_PRIMARY, DGL_BACK}) {
    g.mapPixels[n] = nullptr;
    g.mapPitch[n] = 0;
  }
  plat::releasePrimary();
  if (g.mode != 1) plat::restoreDisplayMode();
  if (mode != 1 && !plat::setDisplayMode(row->width, row->height, 8)) {
    // The screen's records stay without surfaces; the kept surfaces wait for the
    // next mode.
    g.table[DGL_PRIMARY] = &gPrimaryRec;
    g.table[DGL_BACK] = &gBackRec;
    return fail(DGLERR_STARTUP, "DGLsetScreenMode", nullptr);
  }
  g.mode = mode;
  g.width = row->backW;
  g.height = row->backH;
  g.page = 0;
  if (!makeScreenSurfaces()) return 0;
  // The new buffers are cleared before the kept surfaces return, so no leftover memory shows on
  // the screen.
  DGLfill(DGL_PRIMARY, nullptr, 0);
  DGLfill(DGL_BACK, nullptr, 0);
  DGLrestoreSurface();
  return ok();
}

int DGLcreateSurface(int n, int width, int height, uint32_t flags, uint32_t colorKey) {
  static const char* fn = "DGLcreateSurface";
  if (!started(fn)) return 0;
  if (flags & DGL_BADFLAGS) return fail(DGLERR_PARAM, fn, "flags Paramater error");
  // Without video memory the bits 1 and 4 go and the system flag comes in, so the rest of the
  // function sees a plain system-memory request.
  if (!g.videoMemory && (flags & (DGL_MARKER | 1 | 4))) flags = (flags & ~5u) | DGL_SYSTEM;
  uint32_t kept = flags & ~DGL_MARKER;
  // A request for either memory keeps its marker in the record. countsAsVideo looks for it later,
  // which is why such a surface stays unmapped even if it ended up in system memory.
  bool either = (flags & DGL_EITHER) == DGL_EITHER;
  if (either) kept = flags;
  if (n < 0 || n >= 128) return fail(DGLERR_PARAM, fn, "Surface no overflow");
  // An occupied number is emptied before the new surface exists, so a failed creation below leaves
  // the number without any surface. A caller that still needs the old picture must not rely on the
  // failure keeping it.
  if (g.table[n]) DGLreleaseSurface(n);
  bool eightBit = flags & (DGL_8BIT & ~DGL_MARKER);
  plat::SurfaceRef s;
  if (either || (flags & 1)) s = plat::createSurface(width, height, 8, plat::Memory::Video);
  if (!s && (either || (flags & 2))) {
    // A system-memory surface needs its pixel format: only 8-bit is described.
    if (eightBit) s = plat::createSurface(width, height, 8, plat::Memory::System);
    if (!s) return fail(DGLERR_CALL, fn, "IDirectDraw2_CreateSurface error");
  }
  if (!s) return fail(DGLERR_CALL, fn, nullptr);
  auto* rec = new DglSurface{};
  rec->ddSurface = s;
  // The surface gets its own palette object with the colours of this moment. Later DGLsetPalette
  // calls do not change it until DGLattachedPalette copies them over.
  if (flags & (DGL_PALETTE & ~DGL_MARKER)) {
    rec->palette = plat::createPalette(g.palette);
    s->palette = rec->palette;
  }
  // The key is always set on the surface but takes effect only in blits that pass DGLBLT_KEYSRC.
  s->hasColorKey = true;
  s->colorKey = colorKey;
  rec->width = width;
  rec->height = height;
  rec->bitsPerPixel = eightBit ? 8 : 0;
  rec->colorKey = colorKey;
  rec->flags = kept;
  g.table[n] = rec;
  return ok();
}

int DGLreleaseSurface(int n) {
  static const char* fn = "DGLreleaseSurface";
  if (!started(fn)) return 0;
  if (n < 0 || n >= 128) return fail(DGLERR_PARAM, fn, "Surface no overflow");
  DglSurface* s = g.table[n];
  if (!s) {
    // Releasing an empty number counts as success, so DGLrelease can sweep the whole range, but
    // the code left behind is still DGLERR_UNCREATED.
    gLastError = DGLERR_UNCREATED;
    return 1;
  }
  freeTable(*s);
  // Between a store and a restore the picture exists only in this block, so releasing the number
  // then gives up the picture too.
  std::free(s->keptDib);
  delete s;
  g.table[n] = nullptr;
  g.mapPixels[n] = nullptr;
  g.mapPitch[n] = 0;
  return ok();
}

int DGLduplicateSurface(int a, int b) {
  static const char* fn = "DGLduplicateSurface";
  if (!started(fn)) return 0;
  // Both numbers come from scripts: only numbered surfaces, and a must exist.
  if (b < 0 || b >= 128) return fail(DGLERR_PARAM, fn, "Surface no overflow");
  if (!checkSurface(fn, a, 128, "Surface no overflow", "Surface uncreated")) return 0;
  if (a == b) return fail(DGLERR_PARAM, fn, nullptr);  // b would be released under a
  DGLreleaseSurface(b);
  DglSurface* src = g.table[a];
  plat::SurfaceRef d = src->ddSurface ? plat::duplicateSurface(src->ddSurface) : nullptr;
  if (!d) return fail(DGLERR_CALL, fn, "IDirectDraw2_DuplicateSurface error");
  // The character layout and the colour key are not copied: the new number has no characters until
  // DGLsetSurfaceInfo describes them.
  auto* rec = new DglSurface{};
  rec->ddSurface = d;
  if (src->palette) {
    rec->palette = plat::createPalette(g.palette);
    d->palette = rec->palette;
  }
  rec->width = src->width;
  rec->height = src->height;
  rec->bitsPerPixel = src->bitsPerPixel;
  rec->flags = src->flags;
  g.table[b] = rec;
  return ok();
}

int DGLsetColorKey(int n, uint32_t key) {
  static const char* fn = "DGLsetColorKey";
  if (!started(fn) || !checkSurface(fn, n, 128, "Surface no overflow", "Surface uncreated")) return 0;
  DglSurface* s = g.table[n];
  // The record takes the key even while the surface is stored away; DGLrestoreSurface reads it
  // from there when it makes the surface again.
  if (s->ddSurface) {
    s->ddSurface->hasColorKey = true;
    s->ddSurface->colorKey = key;
  }
  s->colorKey = key;
  return ok();
}

int DGLstoreSurface() {
  if (!started("DGLstoreSurface")) return 0;
  g.stored = true;
  for (int n = 0; n < 128; n++) {
    DglSurface* s = g.table[n];
    if (!s || !s->ddSurface) continue;
    // A block from an earlier store would leak when overwritten. The new one has to be made before
    // the surface is dropped on the following lines, since DGLblttoDIB reads the live pixels.
    std::free(s->keptDib);
    s->keptDib = DGLblttoDIB(n, &s->keptBits);
    s->palette.reset();
    s->ddSurface.reset();
    g.mapPixels[n] = nullptr;
    g.mapPitch[n] = 0;
  }
  return ok();
}

int DGLrestoreSurface() {
  if (!started("DGLrestoreSurface")) return 0;
  PaletteEntry keep[236];
  DGLgetPalette(10, 236, keep);
  if (g.stored) {
    for (int n = 0; n < 128; n++) {
      DglSurface* s = g.table[n];
      if (!s || s->ddSurface || !s->keptDib) continue;
      // Everything still needed is copied out of the record here, because DGLcreateSurface below
      // releases number n and deletes the record together with a table the library built. A
      // caller's table is borrowed, so its pointer can simply be carried over.
      DglSurfaceInfo info = s->info;
      CelRecord* table = nullptr;
      if (info.chrTable && !info.callerTable) {
        // The count may be below what the table was built for: the copy ends with
        // its own zeroed entry.
        table = new CelRecord[size_t(info.count) + 1]{};
        std::memcpy(table, info.chrTable, sizeof(CelRecord) * size_t(info.count));
        info.chrTable = table;
      }
      uint8_t* dib = s->keptDib;
      uint8_t* bits = s->keptBits;
      // Detached from the old record first; otherwise its release inside DGLcreateSurface would
      // free the block while its pixels are still to be drawn.
      s->keptDib = nullptr;
      int w = s->width, h = s->height;
      uint32_t flags = s->flags, key = s->colorKey;
      if (DGLcreateSurface(n, w, h, flags, key)) {
        // Base 0 and palette surface -1 put the pixel indices back unchanged and leave g.palette
        // alone.
        DGLbltForDIB(dib, bits, n, 0, -1);
        DGLsetColorKey(n, key);
        g.table[n]->info = info;
      } else {
        delete[] table;
      }
      std::free(dib);
    }
  }
  DGLsetPalette(10, 236, keep);
  DGLattachedPalette(DGL_PRIMARY);
  for (int n = 0; n < 128; n++) {
    DglSurface* s = g.table[n];
    // The new surfaces have new pixels, so the mappings are taken afresh. Records with the marker
    // are passed too, but DGLmapSurface leaves those unmapped.
    if (s && (s->flags & (DGL_MARKER | 2))) DGLmapSurface(n);
  }
  return ok();
}

int DGLsetSurfaceInfo(int n, const DglSurfaceInfo* info) {
  static const char* fn = "DGLsetSurfaceInfo";
  if (!started(fn) || !checkSurface(fn, n, 128, "Surface no overflow", "Surface uncreated")) return 0;
  if (!info) return fail(DGLERR_PARAM, fn, "Paramater error");
  // A grid needs cells of at least one pixel; the layout would divide by them.
  if ((info->kind & DGLINFO_GRID) && (info->cellWidth < 1 || info->cellHeight < 1))
    return fail(DGLERR_PARAM, fn, "cell size Paramater error");
  DglSurface* s = g.table[n];
  CelRecord* old = s->info.chrTable;
  // The record's own table handed back stays only for as many characters as it holds:
  // lookups and the copy kept across a mode switch read count entries of it.
  if (info->callerTable && (!info->chrTable || info->count < 0))
    return fail(DGLERR_PARAM, fn, "Paramater error");
  // Lets a caller read the info, change a field and hand it back without losing the table. With a
  // table built for 20 characters a count of 12 keeps it, while 25 drops it and the layout needs
  // DGLbuildChrTable again.
  bool same = old && !s->info.callerTable && old == info->chrTable && info->count >= 0 &&
              info->count <= builtLength(old);
  if (!same) freeTable(*s);
  s->info = *info;
  // Only a table the library built belongs to the record; the caller's is borrowed.
  if (!info->callerTable) s->info.chrTable = same ? old : nullptr;
  // Whole cells only: a surface 650 wide with cells of 32 has 20 columns, and the last 10 pixels
  // belong to no character.
  if (info->kind & DGLINFO_GRID) s->info.columns = s->width / info->cellWidth;
  return ok();
}

int DGLbuildChrTable(int n) {
  if (n < 0 || n >= 128 || !g.table[n]) return 1;
  DglSurface* s = g.table[n];
  DglSurfaceInfo& in = s->info;
  if (in.kind & DGLINFO_GRID) {
    freeTable(*s);  // a grid has no table; one left from an earlier layout would outlive it
    // The number of whole cells: 640x480 with cells of 32x48 gives 20 x 10 = 200 characters.
    in.count = in.cellWidth > 0 && in.cellHeight > 0 ? (s->width / in.cellWidth) * (s->height / in.cellHeight) : 0;
    return 1;
  }
  freeTable(*s);
  in.count = 0;
  if (!in.sourceList) return 1;
  bool cels = in.kind & DGLINFO_CELS;
  // A cel record has six words, the last two its hotspot; a plain rectangle has four.
  int words = cels ? 6 : 4;
  int count = 0;
  const int32_t* p = in.sourceList;
  // The list's length is not known here, so it must end with a record of four zeros or one whose
  // width or height is below 1, or else hold 1024 records, where the count stops.
  while (count < 1024) {
    const int32_t* r = p + size_t(count) * words;
    if (r[0] == 0 && r[1] == 0 && r[2] == 0 && r[3] == 0) break;
    if (r[2] < 1 || r[3] < 1) break;
    count++;
  }
  in.count = count;
  if (count == 0) return 1;
  // One zeroed entry more than counted; builtLength finds the end of the table by it.
  in.chrTable = new CelRecord[size_t(count) + 1]{};
  for (int i = 0; i < count; i++) {
    const int32_t* r = p + size_t(i) * words;
    // A plain rectangle gets its middle as hotspot: 32x48 gives (16, 24).
    in.chrTable[i] = cels ? CelRecord{r[0], r[1], r[2], r[3], r[4], r[5]}
                          : CelRecord{r[0], r[1], r[2], r[3], r[2] / 2, r[3] / 2};
  }
  return 1;
}

int DGLcelCount(const uint8_t* file, size_t size) {
  // Counts the records before the first whose position and size are all 0, so an end mark in
  // fourth place gives 3. The record is copied out since the bytes may not be aligned, and -1
  // tells that no end mark was found.
  for (size_t i = 0; i + sizeof(CelRecord) <= size; i += sizeof(CelRecord)) {
    CelRecord c;
    std::memcpy(&c, file + i, sizeof c);
    if (c.x == 0 && c.y == 0 && c.width == 0 && c.height == 0) return int(std::min<size_t>(i / sizeof c, INT32_MAX));
  }
  return -1;
}

int DGLlookupChr(ChrNo chr, const DglRect* override, DglRect* rectOut, int32_t* hotspotOut, const char* name) {
  static const char* fn = "DGLgetChrRect";
  // The upper 16 bits are the surface and the lower 16 the character: 0x000B0003 is character 3 of
  // surface 11. The error line carries the caller's name, so a failed lookup can be traced to the
  // call that asked for it.
  int n = int(chr >> 16);
  uint32_t index = chr & 0xFFFF;
  if (!checkSurface(fn, n, 128, "Surface no overflow", "Surface uncreated")) return 0;
  const DglSurfaceInfo& in = g.table[n]->info;
  bool grid = in.kind & DGLINFO_GRID;
  // A layout without its table (or a grid without columns) has no characters.
  if (int64_t(index) >= int64_t(in.count) || (grid && in.columns < 1) || (!grid && !in.chrTable)) {
    plat::debugPrintf("%s : Character No overflow.(%08x)\n", name, chr);
    gLastError = DGLERR_PARAM;
    return 0;
  }
  // The override's position is added to the character's own, while its width and height replace
  // those of the character where they are not 0. Without an override all four are 0 and change
  // nothing.
  DglRect ov = override ? *override : DglRect{0, 0, 0, 0};
  DglRect r;
  int32_t hx, hy;
  // Offsets and sizes may come from scripts: the sums wrap as 32-bit words.
  auto add = [](int64_t a, int64_t b) { return int32_t(uint32_t(uint64_t(a + b))); };
  if (grid) {
    // Characters run row by row. With 20 columns of 32x48 cells, character 43 is column 3 of row
    // 2, at (96, 96).
    r.x = add(ov.x, int64_t(index % uint32_t(in.columns)) * in.cellWidth);
    r.y = add(ov.y, int64_t(index / uint32_t(in.columns)) * in.cellHeight);
    r.width = ov.width ? ov.width : in.cellWidth;
    r.height = ov.height ? ov.height : in.cellHeight;
    hx = in.hotspotX;
    hy = in.hotspotY;
  } else {
    const CelRecord& c = in.chrTable[index];
    r.x = add(ov.x, c.x);
    r.y = add(ov.y, c.y);
    r.width = ov.width ? ov.width : c.width;
    r.height = ov.height ? ov.height : c.height;
    hx = c.hotspotX;
    hy = c.hotspotY;
  }
  if (rectOut) *rectOut = r;
  if (hotspotOut) {
    hotspotOut[0] = hx;
    hotspotOut[1] = hy;
  }
  gLastError = 0;
  return 1;
}

int DGLgetChrRect(ChrNo chr, const DglRect* override, DglRect* rectOut, int32_t* hotspotOut) {
  if (!started("DGLgetChrRect")) return 0;
  return DGLlookupChr(chr, override, rectOut, hotspotOut, "DGLgetChrRect");
}

// ---- images ---------------------------------------------------------------------------
size_t DGLdibColorBytes(const plat::BitmapInfoHeader& h) {
  // Four bytes per colour: 256 entries for 8-bit and 16 for 4-bit images. Images with bit fields
  // have three 4-byte masks in the same place.
  if (h.biBitCount == 8) return 1024;
  if (h.biBitCount == 4) return 64;
  if (h.biCompression == plat::BI_BITFIELDS) return 12;
  return 0;
}

namespace {
// Bounds both sides of an image so that the size products stay small: 8192 x 8192 pixels at 8 bits
// are 67108864 bytes.
constexpr int32_t kMaxSide = 8192;

uint8_t* newDib(const plat::BitmapInfoHeader& h, size_t colorBytes, size_t pixelBytes, uint8_t** bitsOut) {
  // Header, colour table and pixels share one block, and bitsOut points into it. The caller frees
  // the block alone, with std::free. The zero fill covers row padding and table entries that are
  // not written later.
  auto* block = static_cast<uint8_t*>(std::calloc(1, 40 + colorBytes + pixelBytes));
  if (!block) return nullptr;
  std::memcpy(block, &h, 40);
  if (bitsOut) *bitsOut = block + 40 + colorBytes;
  return block;
}
}  // namespace

// Bottom-up images of the depths the loaders draw; sizes a surface can take. The colour
// table follows the info header's own size (image editors write longer headers), the
// pixels start at the file header's offset.
const plat::DibRules kBmpRules = {plat::dibDepth(4) | plat::dibDepth(8) | plat::dibDepth(16) | plat::dibDepth(24) |
                                      plat::dibDepth(32),
                                  40, kMaxSide, false, true, plat::DibTable::Clamped, plat::DibRows::AtOffset};

uint8_t* DGLparseBMP(const uint8_t* data, size_t size, uint8_t** bitsOut) {
  plat::DibFile d;
  if (!plat::dibRead(data, size, kBmpRules, &d)) return nullptr;
  plat::BitmapInfoHeader h = d.header;
  size_t colors = DGLdibColorBytes(h);
  size_t pixels = d.stride * size_t(d.height);
  auto* block = static_cast<uint8_t*>(std::calloc(1, 40 + colors + pixels));
  if (!block) return nullptr;
  // The copy always has a 40-byte header, even when the file's was longer, since the readers of
  // these blocks look for the colour table at byte 40.
  h.biSize = 40;
  std::memcpy(block, &h, 40);
  if (d.fields)
    std::memcpy(block + 40, d.fields, 12);
  else
    std::memcpy(block + 40, d.table, size_t(d.colors) * 4);
  std::memcpy(block + 40 + colors, d.rows, pixels);
  if (bitsOut) *bitsOut = block + 40 + colors;
  return block;
}

uint8_t* DGLparseGMP(const uint8_t* data, size_t size, uint8_t** bitsOut) {
  if (size < 32 || std::memcmp(data, "GMP-200", 8) != 0) return nullptr;
  uint32_t height = LEget32(data + 8), width = LEget32(data + 12);
  uint32_t palOff = LEget32(data + 20), pixOff = LEget32(data + 24);
  uint16_t used = LEget16(data + 28), bpp = LEget16(data + 30);
  if (bpp != 4 && bpp != 8) return nullptr;
  if (width < 1 || height < 1 || width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide)) return nullptr;
  size_t entries = bpp == 8 ? 256 : 16;
  // Rows are padded to four bytes: 10 pixels take 12 bytes at 8 bits, and at 4 bits 5 bytes padded
  // to 8.
  size_t row = bpp == 8 ? (size_t(width) + 3) & ~size_t(3) : ((size_t(width) + 1) / 2 + 3) & ~size_t(3);
  size_t pixels = row * height;
  // Written as a subtraction after the offset has been compared with the size, so a huge offset
  // from the file cannot wrap the sum and pass the test.
  if (palOff > size || size - palOff < entries * 4) return nullptr;
  if (pixOff > size || size - pixOff < pixels) return nullptr;
  // The height goes in positive, which makes DGLbltForDIB read the pixel rows from the bottom up.
  plat::BitmapInfoHeader h{40, int32_t(width), int32_t(height), 1, bpp, plat::BI_RGB, 0, 0, 0, used, used};
  uint8_t* bits = nullptr;
  uint8_t* block = newDib(h, entries * 4, pixels, &bits);
  if (!block) return nullptr;
  std::memcpy(block + 40, data + palOff, entries * 4);
  std::memcpy(bits, data + pixOff, pixels);
  if (bitsOut) *bitsOut = bits;
  return block;
}

uint8_t* DGLreadBMP(const char* path, uint8_t** bitsOut) {
  std::vector<uint8_t> file;
  if (!loadFile(path, file)) return nullptr;
  return DGLparseBMP(file.data(), file.size(), bitsOut);
}

uint8_t* DGLreadGMP(const char* path, uint8_t** bitsOut) {
  std::string ext = extensionOf(path);
  std::vector<uint8_t> file;
  if (ext == "gmp") {
    if (!loadFile(path, file)) return nullptr;
  } else if (ext == "cnx") {
    // A cnx file is unpacked in memory first and has to contain a GMP image; the parser below is
    // the same for both.
    if (!loadPacked(path, file)) return nullptr;
  } else {
    return nullptr;
  }
  return DGLparseGMP(file.data(), file.size(), bitsOut);
}

uint8_t* DGLreadImage(const char* path, uint8_t** bitsOut) {
  std::string ext = extensionOf(path);
  if (ext == "gmp" || ext == "cnx") return DGLreadGMP(path, bitsOut);
  return DGLreadBMP(path, bitsOut);
}

int DGLloadSurface(int n, const char* path, uint32_t flags, int base, uint32_t colorKey, int paletteSurface) {
  static const char* fn = "DGLloadSurface";
  if (!started(fn)) return 0;
  if (n < 0 || n >= 128) return fail(DGLERR_PARAM, fn, "Surface no overflow");
  uint8_t* bits = nullptr;
  // Read before the surface is touched: if the file is missing or malformed, the surface already
  // under number n stays as it was.
  uint8_t* img = DGLreadImage(path, &bits);
  if (!img) return fail(DGLERR_NOT_LOADED, fn, "Graphic file load error");
  const auto* h = reinterpret_cast<const plat::BitmapInfoHeader*>(img);
  if (!DGLcreateSurface(n, h->biWidth, h->biHeight, flags | DGL_8BIT, colorKey)) {
    std::free(img);
    // Passes on the code that DGLcreateSurface has just set and adds only this function's line to
    // the log.
    return fail(gLastError, fn, "Can't create surface");
  }
  DGLbltForDIB(img, bits, n, base, paletteSurface);
  DGLsetColorKey(n, colorKey);
  std::free(img);
  return ok();
}

int DGLbltForDIB(const uint8_t* dib, const uint8_t* bits, int n, int base, int paletteSurface) {
  static const char* fn = "DGLbltForDIB";
  if (!started(fn) || !checkSurface(fn, n, 128, "Surface no overflow", "Surface uncreated")) return 0;
  DglSurface* s = g.table[n];
  if (!dib || !bits || !s->ddSurface) return ok();
  plat::BitmapInfoHeader h;
  std::memcpy(&h, dib, 40);
  int bpp = h.biBitCount;
  int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // Bytes per row padded to four, for 4-bit and 8-bit pixels: a width of 10 gives 8 and 12. The
  // deeper formats do not use it.
  size_t stride = bpp == 4 ? size_t((h.biWidth + 7) / 8) * 4 : size_t((h.biWidth + 3) / 4) * 4;
  uint8_t b = uint8_t(base);
  plat::Surface& surf = *s->ddSurface;
  if (bpp == 4 || bpp == 8) {
    int pitch = 0;
    uint8_t* px = plat::lockSurface(surf, &pitch);
    // Image and surface may differ in size; only the part common to both is written, from the top
    // left corner.
    int rows = height < surf.height ? height : surf.height;
    int cols = h.biWidth < surf.width ? h.biWidth : surf.width;
    for (int y = 0; y < rows; y++) {
      // A positive height means the bottom row is stored first, so in an image 200 high the
      // surface's row 0 comes from stored row 199.
      const uint8_t* in = bits + stride * size_t(h.biHeight > 0 ? height - 1 - y : y);
      uint8_t* out = px + size_t(y) * size_t(pitch);
      if (bpp == 8) {
        for (int x = 0; x < cols; x++) {
          int v = in[x] + b;
          // The base shifts the picture to its own part of the palette. Sums stop at 255: pixel
          // 250 with base 10 gives 255, not 4.
          out[x] = uint8_t(v > 255 ? 255 : v);
        }
      } else {
        for (int i = 0, x = 0; i < (h.biWidth + 1) / 2 && x < cols; i++) {
          // The high half of the byte is the left pixel: 0x3A with base 16 gives 19, then 26. The
          // second half is skipped when an odd width ends on the first.
          out[x++] = uint8_t((in[i] >> 4) + b);
          if (x < cols) out[x++] = uint8_t((in[i] & 15) + b);
        }
      }
    }
    plat::unlockSurface(surf);
  } else if (bpp == 16 || bpp == 24 || bpp == 32) {
    plat::DeviceContext* dc = plat::getDC(s->ddSurface);
    plat::stretchDIBits(*dc, 0, 0, h.biWidth, height, 0, 0, h.biWidth, height, h, dib + 40, bits);
    plat::releaseDC(dc);
  }
  if (paletteSurface >= 0 && paletteSurface < DGL_SURFACES && g.table[paletteSurface] &&
      g.table[paletteSurface]->palette && (bpp == 4 || bpp == 8)) {
    // A count of 0 in the header stands for the full table, and a larger one is cut to it. The
    // next line keeps the range inside the palette: base 240 with 256 colours leaves 16.
    int colors = int(h.biClrUsed);
    if (colors == 0 || colors > (bpp == 4 ? 16 : 256)) colors = bpp == 4 ? 16 : 256;
    if (b + colors > 256) colors = 256 - b;
    const uint8_t* table = dib + 40;
    // The image's table stores blue, green, red, so the bytes are taken in reverse. Both the
    // library's palette and the object of the given surface get the colours.
    for (int i = 0; i < colors; i++)
      g.palette[b + i] = {table[i * 4 + 2], table[i * 4 + 1], table[i * 4], kPalFlags};
    setPaletteObject(*g.table[paletteSurface]->palette, b, colors);
  }
  return ok();
}

uint8_t* DGLblttoDIB(int n, uint8_t** bitsOut) {
  if (n < 0 || n >= DGL_SURFACES || !g.table[n] || !g.table[n]->ddSurface) return nullptr;
  DglSurface* s = g.table[n];
  int bpp = s->bitsPerPixel;
  // Padded to four bytes like the rows the loaders read, so the result can go straight back
  // through DGLbltForDIB.
  size_t row = ((size_t(s->width) * size_t(bpp) / 8) + 3) & ~size_t(3);
  plat::BitmapInfoHeader h{40, s->width, s->height, 1, uint16_t(bpp),
                           (bpp == 16 || bpp == 32) ? plat::BI_BITFIELDS : plat::BI_RGB,
                           uint32_t(row * size_t(s->height)), 0, 0, 0, 0};
  size_t colors = bpp == 8 ? 1024 : (bpp == 16 || bpp == 32) ? 12 : 0;
  uint8_t* bits = nullptr;
  uint8_t* block = newDib(h, colors, row * size_t(s->height), &bits);
  if (!block) return nullptr;
  if (bpp == 8) {
    // Colours come from the library's palette, not from the surface's own palette object, which
    // may hold older ones.
    for (int i = 0; i < 256; i++) {
      block[40 + i * 4] = g.palette[i].blue;
      block[40 + i * 4 + 1] = g.palette[i].green;
      block[40 + i * 4 + 2] = g.palette[i].red;
    }
  } else if (bpp == 16) {
    uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    std::memcpy(block + 40, masks, 12);
  }
  plat::Surface& surf = *s->ddSurface;
  size_t copy = size_t(s->width) * size_t(bpp) / 8;
  if (copy > size_t(surf.pitch)) copy = size_t(surf.pitch);
  int pitch = 0;
  uint8_t* px = plat::lockSurface(surf, &pitch);
  // Rows are written bottom-up, as the positive height in the header promises: the surface's top
  // row goes to the end of the block.
  for (int y = 0; y < s->height && y < surf.height; y++)
    std::memcpy(bits + row * size_t(s->height - 1 - y), px + size_t(y) * size_t(pitch), copy);
  plat::unlockSurface(surf);
  if (bitsOut) *bitsOut = bits;
  return block;
}

uint8_t* DGLblttoBMP(int n, uint32_t* sizeOut) {
  uint8_t* bits = nullptr;
  uint8_t* dib = DGLblttoDIB(n, &bits);
  if (!dib) return nullptr;
  const auto* h = reinterpret_cast<const plat::BitmapInfoHeader*>(dib);
  size_t dibSize = size_t(bits - dib) + h->biSizeImage;
  uint32_t total = uint32_t(14 + dibSize);
  auto* bmp = static_cast<uint8_t*>(std::malloc(total));
  if (!bmp) {
    std::free(dib);
    return nullptr;
  }
  // Start of the pixels in the file: 14 + 40 + 1024 = 1078 with a 256-colour table, 14 + 40 + 12 =
  // 66 with three masks.
  uint32_t off = h->biBitCount == 8 ? 1078 : 66;
  bmp[0] = 'B';
  bmp[1] = 'M';
  std::memcpy(bmp + 2, &total, 4);
  std::memset(bmp + 6, 0, 4);
  std::memcpy(bmp + 10, &off, 4);
  std::memcpy(bmp + 14, dib, dibSize);
  std::free(dib);
  if (sizeOut) *sizeOut = total;
  return bmp;
}

void DGLcapture(int n) {
  static const char* fn = "DGLcapture";
  // Captures are made only when the registry's Capture value is nonzero; DGLinit reads it once,
  // and a missing value means off.
  if (!g.capture) return;
  if (!started(fn) || !checkSurface(fn, n, DGL_SURFACES, "Surface no overflow", "Destinate surface uncreated"))
    return;
  uint32_t size = 0;
  uint8_t* bmp = DGLblttoBMP(n, &size);
  if (!bmp) return;
  plat::createFolder("Capture");
  char name[64];
  // The first unused number at or after the counter; a path that cannot be reached
  // ends the search.
  for (;;) {
    std::snprintf(name, sizeof name, "Capture\\TLVR%03u.BMP", gCaptureCounter);
    // Advanced before the test, so the next capture starts behind the number used now and does not
    // search from the beginning again.
    gCaptureCounter++;
    if (plat::resolvePath(name).empty() || !FLDfileExists(name)) break;
  }
  if (!writeFile(name, bmp, size)) plat::debugPrintf("%s : write error %s\n", fn, name);
  std::free(bmp);
  ok();
}

int DGLgetDC(int n, plat::DeviceContext** dcOut) {
  static const char* fn = "DGLgetDC";
  if (!started(fn) ||
      !checkSurface(fn, n, DGL_SURFACES, "Destinate surface no overflow", "Destinate surface uncreated"))
    return 0;
  // The primary of mode 4 is refused; the other surfaces hand out a context, which the caller has
  // to give back through DGLreleaseDC.
  if (n == DGL_PRIMARY && g.mode == 4) return fail(DGLERR_CALL, fn, "Can't GetDC on MODE-X primary surface");
  plat::DeviceContext* dc = g.table[n]->ddSurface ? plat::getDC(g.table[n]->ddSurface) : nullptr;
  if (!dc) return fail(DGLERR_CALL, fn, "IDirectDrawSurface2_GetDC failed");
  if (dcOut) *dcOut = dc;
  return ok();
}

int DGLreleaseDC(int n, plat::DeviceContext* dc) {
  static const char* fn = "DGLreleaseDC";
  bool good = started(fn) &&
              checkSurface(fn, n, DGL_SURFACES, "Destinate surface no overflow", "Destinate surface uncreated");
  // The context is the caller's whatever became of its surface: a refused call would
  // keep it, and the surface's pixels with it, for good.
  plat::releaseDC(dc);
  return good ? ok() : 0;
}

// ---- drawing --------------------------------------------------------------------------
namespace {
plat::Rect toRect(const DglRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

// The back buffer's clip for blit flags: its draw area, or the whole buffer.
DglRect backClip(uint32_t flags) {
  DglRect whole{0, 0, gBackRec.width, gBackRec.height};
  if (!g.drawAreas) return whole;
  // Bits 12-15 of the blit flags choose the draw area: 0x3000 picks entry 3, and flags without
  // these bits use entry 0.
  DglRect a = g.drawAreas[(flags >> 12) & 15];
  if (a.x == a.width || a.y == a.height) return whole;
  if (a.x < 0) a.x = 0;
  if (a.y < 0) a.y = 0;
  if (a.width > gBackRec.width) a.width = gBackRec.width;
  if (a.height > gBackRec.height) a.height = gBackRec.height;
  return a;
}

bool srcInside(const DglSurface& s, const DglRect& r) {
  // The sums are made in 64 bits so that a large width from a script cannot wrap and look as if it
  // fitted. Negative sizes do pass here; the blits drop them later.
  return r.x >= 0 && r.y >= 0 && int64_t(r.x) + r.width <= s.width && int64_t(r.y) + r.height <= s.height;
}
}  // namespace

int DGLfill(int n, const DglRect* rect, uint32_t index) {
  static const char* fn = "DGLfill";
  if (!started(fn) ||
      !checkSurface(fn, n, DGL_SURFACES, "Destinate surface no overflow", "Destinate surface uncreated"))
    return 0;
  DglSurface* s = g.table[n];
  // The window's client area is the whole screen here, so its origin moves nothing.
  plat::Rect r = rect ? toRect(*rect) : plat::Rect{0, 0, s->width, s->height};
  if (!s->ddSurface || !plat::fillRect(*s->ddSurface, &r, index)) {
    plat::debugPrintf("%s : IDirectDrawSurface2_Blt failed\n", fn);
    if (n == DGL_PRIMARY) plat::debugOut("しかもPRIMARY\n");
    return fail(DGLERR_CALL, fn, nullptr);
  }
  return ok();
}

// For copies of equal size: what is cut from the destination is cut from the same side of the
// source. Drawing 32 pixels from source x 64 to x -10 with a clip starting at 0 gives source x 74,
// destination x 0 and width 22. When nothing is left it returns 0 and both rectangles keep their
// old values.
int DGLclipRect(DglRect* src, DglRect* dst, const DglRect* clip) {
  if (!dst || !src || !clip) return 0;
  int64_t sl = src->x, st = src->y, sr = int64_t(src->x) + src->width, sb = int64_t(src->y) + src->height;
  int64_t dl = dst->x, dt = dst->y, dr = int64_t(dst->x) + dst->width, db = int64_t(dst->y) + dst->height;
  int64_t cl = clip->x, ct = clip->y, cr = int64_t(clip->x) + clip->width, cb = int64_t(clip->y) + clip->height;
  if (dl < cl) { sl += cl - dl; dl = cl; }
  if (dt < ct) { st += ct - dt; dt = ct; }
  if (dr > cr) { sr -= dr - cr; dr = cr; }
  if (db > cb) { sb -= db - cb; db = cb; }
  if (sl >= sr || st >= sb || dl >= dr || dt >= db || cl >= cr || ct >= cb) return 0;
  *src = {int32_t(sl), int32_t(st), int32_t(sr - sl), int32_t(sb - st)};
  *dst = {int32_t(dl), int32_t(dt), int32_t(dr - dl), int32_t(db - dt)};
  return 1;
}

int DGLclipRectScaled(DglRect* src, DglRect* dst, const DglRect* clip) {
  if (!dst || !src || !clip) return 0;
  // An empty side would make the divisions below divide by zero. It is reported as 1, unclipped,
  // and DGLblt then drops it by its own size test.
  if (src->width == 0 || src->height == 0 || dst->width == 0 || dst->height == 0) return 1;
  int64_t sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
  int64_t sl = src->x, st = src->y, sr = sl + sw, sb = st + sh;
  int64_t dl = dst->x, dt = dst->y, dr = dl + dw, db = dt + dh;
  int64_t cl = clip->x, ct = clip->y, cr = cl + clip->width, cb = ct + clip->height;
  // The cut is converted to source pixels by the ratio of the original sizes: with 64 pixels
  // stretched to 128, cutting 20 from the destination takes 10 from the source. Fractions are
  // dropped.
  if (dl < cl) { sl += (cl - dl) * sw / dw; dl = cl; }
  if (dt < ct) { st += (ct - dt) * sh / dh; dt = ct; }
  if (dr > cr) { sr -= (dr - cr) * sw / dw; dr = cr; }
  if (db > cb) { sb -= (db - cb) * sh / dh; db = cb; }
  if (sl > sr || st > sb || dl > dr || dt > db || cl > cr || ct > cb) return 0;
  *src = {int32_t(sl), int32_t(st), int32_t(sr - sl), int32_t(sb - st)};
  *dst = {int32_t(dl), int32_t(dt), int32_t(dr - dl), int32_t(db - dt)};
  return 1;
}

int DGLblt(int src, const DglRect* srcRect, int dst, const DglRect* dstRect, uint32_t flags) {
  static const char* fn = "DGLblt";
  if (!started(fn)) return 0;
  if (src < 0 || src >= DGL_SURFACES) return fail(DGLERR_PARAM, fn, "Sorce surface no overflow");
  if (dst < 0 || dst >= DGL_SURFACES) return fail(DGLERR_PARAM, fn, "Destinate surface no overflow");
  if (!g.table[src]) return fail(DGLERR_UNCREATED, fn, "Sorce surface uncreated");
  // The library's flag constants may carry the marker, so it is removed before the test for
  // forbidden bits.
  flags &= ~DGLBLT_MARKER;
  if (flags & DGLBLT_BADFLAGS) return fail(DGLERR_PARAM, fn, "flags Paramater error");
  if (dst == DGL_PRIMARY) return fail(DGLERR_NOT_ALLOWED, fn, "Destinate surface can't set DGL_PRIMARY");
  if (!g.table[dst]) return fail(DGLERR_UNCREATED, fn, "Destinate surface uncreated");
  DglSurface& S = *g.table[src];
  DglSurface& D = *g.table[dst];
  DglRect s = srcRect ? *srcRect : DglRect{0, 0, S.width, S.height};
  // A source outside its surface is an error and not clipped; clipping below follows the
  // destination only.
  if (srcRect && !srcInside(S, s)) return fail(DGLERR_PARAM, fn, nullptr);
  DglRect d;
  if (!dstRect) {
    d = {0, 0, D.width, D.height};
  } else {
    d = *dstRect;
    // Only the back buffer has draw areas; other surfaces clip to their own size. A call without a
    // destination rectangle fills the whole surface and skips the clipping.
    DglRect clip = dst == DGL_BACK ? backClip(flags) : DglRect{0, 0, D.width, D.height};
    int r = (s.width == d.width && s.height == d.height) ? DGLclipRect(&s, &d, &clip)
                                                          : DGLclipRectScaled(&s, &d, &clip);
    // A picture wholly outside the clip is not an error: there is simply nothing to draw.
    if (!r) return ok();
  }
  if (s.width <= 0 || s.height <= 0 || d.width <= 0 || d.height <= 0) return ok();
  uint32_t pf = 0;
  if (flags & DGLBLT_KEYSRC) pf |= plat::BLIT_KEYSRC;
  // One mirroring at a time: with both flags set, upside down wins.
  if (flags & DGLBLT_MIRROR_UD) pf |= plat::BLIT_MIRROR_UD;
  else if (flags & DGLBLT_MIRROR_LR) pf |= plat::BLIT_MIRROR_LR;
  plat::Rect ps = toRect(s), pd = toRect(d);
  if (!S.ddSurface || !D.ddSurface || !plat::blit(*D.ddSurface, &pd, *S.ddSurface, &ps, pf))
    return fail(DGLERR_CALL, fn, "IDirectDrawSurface2_Blt failed");
  return ok();
}

int DGLbltFast(int src, const DglRect* srcRect, int dst, int x, int y, uint32_t flags) {
  static const char* fn = "DGLblt";
  // Callers give 0-129; the table is not read outside it.
  if (src < 0 || src >= DGL_SURFACES || !g.table[src]) return fail(DGLERR_UNCREATED, fn, "Sorce surface uncreated");
  if (dst < 0 || dst >= DGL_SURFACES || !g.table[dst])
    return fail(DGLERR_UNCREATED, fn, "Destinate surface uncreated");
  DglSurface& S = *g.table[src];
  DglSurface& D = *g.table[dst];
  flags &= ~DGLBLT_MARKER;
  DglRect s = srcRect ? *srcRect : DglRect{0, 0, S.width, S.height};
  if (srcRect && !srcInside(S, s)) return fail(DGLERR_PARAM, "DGLbltFast", nullptr);
  // The destination takes the source's size, so this blit never stretches, and it has no
  // mirroring. Unlike in DGLblt the result is always clipped.
  DglRect d{x, y, s.width, s.height};
  DglRect clip = dst == DGL_BACK ? backClip(flags) : DglRect{0, 0, D.width, D.height};
  if (!DGLclipRect(&s, &d, &clip)) return ok();
  plat::Rect ps = toRect(s);
  if (!S.ddSurface || !D.ddSurface ||
      !plat::blitFast(*D.ddSurface, d.x, d.y, *S.ddSurface, &ps, (flags & DGLBLT_KEYSRC) ? uint32_t(plat::BLIT_KEYSRC) : 0u))
    return fail(DGLERR_CALL, "DGLbltFast", "IDirectDrawSurface4_Bltfast failed");
  return ok();
}

int DGLbltPrimary() {
  static const char* fn = "DGLbltPrimary";
  if (g.pageFlip) {
    if (!plat::flip()) return fail(DGLERR_CALL, fn, nullptr);
    // Follows which of the two pages is shown; it changes only after a flip that worked.
    g.page ^= 1;
    return ok();
  }
  if (!gPrimaryRec.ddSurface || !gBackRec.ddSurface) return fail(DGLERR_CALL, fn, "IDirectDrawSurface2_Blt failed");
  // Without flipping the upper left 320x240 of the back buffer are copied to the middle of a
  // 640x480 screen, with 160 pixels free at the sides and 120 above and below.
  plat::Rect s{0, 0, 320, 240};
  plat::Rect d{160, 120, 480, 360};
  if (!plat::blit(*gPrimaryRec.ddSurface, &d, *gBackRec.ddSurface, &s, 0))
    return fail(DGLERR_CALL, fn, "IDirectDrawSurface2_Blt failed");
  return ok();
}

int DGLbltPrimaryFrom(int n, const int32_t* srcPoint, const DglRect* dstRect) {
  static const char* fn = "DGLbltPrimaryEx";
  // With page flipping the picture is shown by DGLbltPrimary, so partial copies do nothing and
  // count as done.
  if (g.pageFlip) return 1;
  if (n < 0 || n >= DGL_SURFACES || !g.table[n] || !dstRect || !srcPoint)
    return fail(DGLERR_PARAM, fn, nullptr);
  int x = dstRect->x, y = dstRect->y;
  int w = dstRect->width, h = dstRect->height;
  int limW = g.width, limH = g.height;
  // In the replacement modes the game still draws a 320-wide picture, so the limits are those of
  // modes 4 and 8 rather than of the 640x480 buffer. In mode 16 a width of 40 at x 300 is cut to
  // 20.
  if (g.mode == 16) { limW = 320; limH = 200; }
  if (g.mode == 32) { limW = 320; limH = 240; }
  if (int64_t(x) + w > limW) w = limW - x;
  if (int64_t(y) + h > limH) h = limH - y;
  if (w <= 0 || h <= 0) return 1;
  // Moved only after the cut, because the limits above are in the small picture's own coordinates.
  if (g.mode == 16 || g.mode == 32) {
    x += 160;
    y += 120;
  }
  DglSurface& S = *g.table[n];
  plat::Rect s{srcPoint[0], srcPoint[1], srcPoint[0] + w, srcPoint[1] + h};
  if (!gPrimaryRec.ddSurface || !S.ddSurface || !plat::blitFast(*gPrimaryRec.ddSurface, x, y, *S.ddSurface, &s, 0))
    return fail(DGLERR_CALL, fn, "IDirectDrawSurface2_Blt failed");
  return ok();
}

int DGLbltPrimaryEx(const int32_t* srcPoint, const DglRect* dstRect) {
  return DGLbltPrimaryFrom(DGL_BACK, srcPoint, dstRect);
}

// ---- palette ----------------------------------------------------------------------------
namespace {
void clampRange(int& start, int& count) {
  // A count of 0 is raised to 1, so the caller's array must have at least one entry even then.
  if (count == 0) {
    plat::debugOut("DGLsetPalette : Palette use under\n");
    count = 1;
  }
  if (count > 256) {
    plat::debugOut("DGLsetPalette : Palette use over\n");
    count = 256;
  }
  if (start > 255) {
    plat::debugOut("DGLsetPalette : Palette start over\n");
    start = 255;
  }
  // Negative numbers would reach before the table.
  if (start < 0) start = 0;
  if (count < 0) count = 1;
  // Tested last, when both numbers are in range, so the sum cannot overflow. Start 250 with count
  // 20 leaves 6 entries.
  if (start + count > 256) {
    plat::debugOut("DGLsetPalette : Palette use over\n");
    count = 256 - start;
  }
}
}  // namespace

int DGLsetPalette(int start, int count, const PaletteEntry* entries) {
  if (!entries) return 0;
  clampRange(start, count);
  // Flags given by the caller are replaced by kPalFlags. Only the library's copy changes here; the
  // screen shows the new colours after DGLattachedPalette(DGL_PRIMARY).
  for (int i = 0; i < count; i++) g.palette[start + i] = {entries[i].red, entries[i].green, entries[i].blue, kPalFlags};
  return 1;
}

int DGLgetPalette(int start, int count, PaletteEntry* out) {
  if (!out) return 0;
  clampRange(start, count);
  for (int i = 0; i < count; i++) out[i] = g.palette[start + i];
  return 1;
}

int DGLattachedPalette(int n) {
  static const char* fn = "DGLattachedPalette";
  if (!started(fn) || !checkSurface(fn, n, DGL_SURFACES, "Surface no overflow", "Surface uncreated")) return 0;
  DglSurface* s = g.table[n];
  // Copies all 256 entries. A surface without a palette object, or not of 8 bits, is left alone
  // and still counts as success.
  if (s->palette && s->bitsPerPixel == 8) setPaletteObject(*s->palette, 0, 256);
  return ok();
}

// ---- alpha slots ------------------------------------------------------------------------
void DGLsetAlphaPalette(const DglAlphaEntry* entries) {
  // Tables already made keep their old colours; the new entries count from the next DGLsetAlpha
  // on.
  if (entries) std::memcpy(g.alphaPalette, entries, sizeof g.alphaPalette);
}

int DGLcreateAlpha(int slot, int percent) {
  if (slot < 0 || slot >= DGL_ALPHA_SLOTS) return fail(DGLERR_PARAM, "DGLcreateAlpha", nullptr);
  // An existing block is used again, so pointers from DGLalphaSlot stay valid and see the new
  // table. DGLloadAlpha, in contrast, puts a new block in the slot.
  if (!g.alpha[slot]) g.alpha[slot] = static_cast<uint8_t*>(std::calloc(1, DGL_ALPHA_SIZE));
  if (!g.alpha[slot]) return fail(DGLERR_CALL, "DGLcreateAlpha", nullptr);
  return DGLsetAlpha(slot, percent);
}

int DGLfreeAlpha(int slot) {
  if (slot < 0 || slot >= DGL_ALPHA_SLOTS) return 0;
  std::free(g.alpha[slot]);
  g.alpha[slot] = nullptr;
  return 1;
}

int DGLsetAlpha(int slot, int percent) {
  static const char* fn = "DGLsetAlpha";
  if (!started(fn)) return 0;
  if (slot < 0 || slot >= DGL_ALPHA_SLOTS || !g.alpha[slot]) return fail(DGLERR_UNCREATED, fn, "Alpha slot uncreated");
  if (percent > 100) percent = 100;
  if (percent < 0) percent = 0;
  uint8_t* block = g.alpha[slot];
  uint32_t rest = uint32_t(100 - percent);
  // The block begins with the weight of the first colour, 100 - percent, in four bytes; the table
  // of 256 x 256 results follows.
  std::memcpy(block, &rest, 4);
  const DglAlphaEntry* ap = g.alphaPalette;
  uint8_t* t = block + 4;
  // The entries that may be chosen, in index order (the first nearest one wins).
  int marked[256], markedCount = 0;
  for (int k = 0; k < 256; k++)
    if (ap[k].mark & 1) marked[markedCount++] = k;
  for (int i = 0; i < 256; i++) {
    for (int j = 0; j < 256; j++) {
      uint8_t v;
      // Mark bit 4 lets the second colour through unchanged. Without bit 2 the first colour stays
      // solid. Only entries with bit 2 and not bit 4 are mixed and searched for.
      if (ap[i].mark & 4) {
        v = uint8_t(j);
      } else if (!(ap[i].mark & 2)) {
        v = uint8_t(i);
      } else {
        // The 50 rounds to the nearest whole: with percent 30, red 200 over 100 gives (14000 +
        // 3000 + 50) / 100 = 170.
        int tr = ((100 - percent) * ap[i].red + percent * ap[j].red + 50) / 100;
        int tg = ((100 - percent) * ap[i].green + percent * ap[j].green + 50) / 100;
        int tb = ((100 - percent) * ap[i].blue + percent * ap[j].blue + 50) / 100;
        int best = -1, bestD = 0;
        // With all entries marked this loop can run 65536 x 256 times for one table, too much work
        // to repeat every frame.
        for (int m = 0; m < markedCount; m++) {
          int k = marked[m];
          int dr = ap[k].red - tr, dg = ap[k].green - tg, db = ap[k].blue - tb;
          int dist = dr * dr + dg * dg + db * db;
          if (best < 0 || dist < bestD) {
            best = k;
            bestD = dist;
          }
        }
        // With no entry marked as a choice the result is colour 0.
        v = uint8_t(best < 0 ? 0 : best);
      }
      t[i * 256 + j] = v;
    }
  }
  return ok();
}

int DGLsaveAlpha(int slot, const char* path) {
  static const char* fn = "DGLsaveAlpha";
  if (!started(fn)) return 0;
  if (slot < 0 || slot >= DGL_ALPHA_SLOTS || !g.alpha[slot]) return fail(DGLERR_UNCREATED, fn, "Alpha slot uncreated");
  // Writes the whole block, weight included, which is just the form DGLloadAlpha reads back.
  if (!writeFile(path, g.alpha[slot], DGL_ALPHA_SIZE)) return fail(DGLERR_CALL, fn, "write error");
  return ok();
}

int DGLloadAlpha(int slot, const char* path) {
  static const char* fn = "DGLloadAlpha";
  if (!started(fn)) return 0;
  if (slot < 0 || slot >= DGL_ALPHA_SLOTS) return fail(DGLERR_PARAM, fn, nullptr);
  std::vector<uint8_t> file;
  // A file shorter than a slot would leave the blenders reading past it: the old
  // slot stays.
  if (!loadFile(path, file) || file.size() < DGL_ALPHA_SIZE) return fail(DGLERR_NOT_LOADED, fn, "Alpha file load error");
  auto* block = static_cast<uint8_t*>(std::malloc(DGL_ALPHA_SIZE));
  if (!block) return fail(DGLERR_CALL, fn, nullptr);
  std::memcpy(block, file.data(), DGL_ALPHA_SIZE);
  // The old block goes only after the new one is complete, so a failed load leaves the slot
  // usable. Pointers taken earlier with DGLalphaSlot are invalid from here on.
  std::free(g.alpha[slot]);
  g.alpha[slot] = block;
  return ok();
}

const uint8_t* DGLalphaSlot(int slot) { return slot >= 0 && slot < DGL_ALPHA_SLOTS ? g.alpha[slot] : nullptr; }

// ---- mapping and draw areas ---------------------------------------------------------------
void DGLmapSurface(int n) {
  if (n < 0 || n >= DGL_SURFACES || !g.table[n]) return;
  DglSurface* s = g.table[n];
  // Cleared first, so a surface that is missing or refused below ends up unmapped and not with its
  // former pixels.
  g.mapPixels[n] = nullptr;
  g.mapPitch[n] = 0;
  if (!s->ddSurface) return;
  int pitch = 0;
  // Locked just to learn the address, which is then used after the unlock. It holds as long as
  // this surface lives; a surface made anew under the same number has to be mapped again.
  uint8_t* px = plat::lockSurface(*s->ddSurface, &pitch);
  plat::unlockSurface(*s->ddSurface);
  if (px && !countsAsVideo(*s)) {
    g.mapPixels[n] = px;
    g.mapPitch[n] = pitch;
  }
}

bool DGLcountsAsVideo(int n) { return n >= 0 && n < DGL_SURFACES && g.table[n] && countsAsVideo(*g.table[n]); }

uint8_t* DGLmappedPixels(int n, int32_t* pitchOut) {
  if (n < 0 || n >= DGL_SURFACES) return nullptr;
  // An unmapped surface gives pitch 0 with the null pointer; a number out of range leaves pitchOut
  // untouched.
  if (pitchOut) *pitchOut = g.mapPitch[n];
  return g.mapPixels[n];
}

void DGLinitDrawArea(DglRect* table16) { g.drawAreas = table16; }

void DGLsetDrawArea(int n, const DglRect* area) {
  if (!g.drawAreas) {
    plat::debugOut("DGLsetDrawArea : DrawArea is not initialized\n");
    return;
  }
  // Scripts give the number as a byte; the table has 16 entries.
  n &= 0xFF;
  // After the mask a number such as -1 is 255 and is ignored here, without an error.
  if (n > 15 || !area) return;
  g.drawAreas[n] = *area;
}

void DGLsetAllDrawArea(const DglRect* areas16) {
  if (!g.drawAreas) {
    plat::debugOut("DGLsetAllDrawArea : DrawArea is not initialized\n");
    return;
  }
  // Copies 16 entries whatever the caller uses, so the given array must be that long.
  if (areas16) std::memcpy(g.drawAreas, areas16, sizeof(DglRect) * 16);
}

void DGLgetDrawArea(DglRect* out, int n) {
  if (!out) return;
  // Without a table, or for a number it does not have, the answer is the whole back buffer, so
  // callers need no special case before the areas are set up.
  if (!g.drawAreas || n < 0 || n > 15) {
    *out = {0, 0, gBackRec.width, gBackRec.height};
    return;
  }
  *out = g.drawAreas[n];
}
