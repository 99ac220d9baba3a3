#include "platform/display.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/backend.h"
#include "platform/backend/sdl/sdl_display.h"
#include "platform/ddraw.h"
#include "platform/png.h"

namespace plat {

namespace {
bool gOpen = false;
bool gFullScreen = false;
SurfaceRef gPrimary;
Frame gFrame;
uint32_t gFrameCount = 0;
const Palette kBlack{};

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

uint32_t readPixel(const uint8_t* p, int bpp) {
  return bpp == 1 ? p[0] : uint32_t(p[0] | (p[1] << 8));
}
void writePixel(uint8_t* p, int bpp, uint32_t v) {
  p[0] = uint8_t(v);
  if (bpp == 2) p[1] = uint8_t(v >> 8);
}

// Source pixels as they were before the copy, when both sides share one buffer.
struct SourceView {
  std::vector<uint8_t> copy;
  const uint8_t* base;
  int pitch;
};
SourceView viewOf(Surface& src, const Rect& r, const Surface& dst) {
  SourceView v;
  int bpp = bytesPer(src);
  if (src.pixels != dst.pixels) {
    v.base = src.row(r.top) + size_t(r.left) * bpp;
    v.pitch = src.pitch;
    return v;
  }
  int w = (r.right - r.left) * bpp;
  v.copy.resize(size_t(w) * size_t(r.bottom - r.top));
  for (int y = r.top; y < r.bottom; y++)
    std::memcpy(&v.copy[size_t(y - r.top) * w], src.row(y) + size_t(r.left) * bpp, size_t(w));
  v.base = v.copy.data();
  v.pitch = w;
  return v;
}

void keepFrame() {
  Surface& p = *gPrimary;
  gFrame.width = p.width;
  gFrame.height = p.height;
  gFrame.palette = p.palette ? *p.palette : kBlack;
  gFrame.rgb.resize(size_t(p.width) * p.height * 3);
  if (p.bitsPerPixel == 8) {
    gFrame.pixels.resize(size_t(p.width) * p.height);
    for (int y = 0; y < p.height; y++) {
      const uint8_t* r = p.row(y);
      for (int x = 0; x < p.width; x++) {
        uint8_t v = r[x];
        gFrame.pixels[size_t(y) * p.width + x] = v;
        const PaletteEntry& e = gFrame.palette.entries[v];
        uint8_t* o = &gFrame.rgb[(size_t(y) * p.width + x) * 3];
        o[0] = e.red;
        o[1] = e.green;
        o[2] = e.blue;
      }
    }
  } else {
    gFrame.pixels.clear();
    for (int y = 0; y < p.height; y++)
      for (int x = 0; x < p.width; x++) {
        uint32_t v = readPixel(p.row(y) + x * 2, 2);
        uint8_t* o = &gFrame.rgb[(size_t(y) * p.width + x) * 3];
        o[0] = uint8_t(((v >> 11) & 31) * 255 / 31);
        o[1] = uint8_t(((v >> 5) & 63) * 255 / 63);
        o[2] = uint8_t((v & 31) * 255 / 31);
      }
  }
}
}  // namespace

bool displayOpen() {
  if (!isHeadless() && !sdl::videoOpen()) return false;
  gOpen = true;
  return true;
}

void displayClose() {
  releasePrimary();
  if (gOpen && !isHeadless()) sdl::videoClose();
  gOpen = false;
  gFullScreen = false;
}

bool displayIsOpen() { return gOpen; }

std::vector<DisplayMode> displayModes() { return {{kScreenWidth, kScreenHeight}}; }
int desktopBitsPerPixel() { return 8; }

bool setDisplayMode(int width, int height, int bitsPerPixel) {
  if (!gOpen || width != kScreenWidth || height != kScreenHeight || bitsPerPixel != 8) return false;
  gFullScreen = true;
  if (!isHeadless()) sdl::setFullScreen(true);
  return true;
}

void restoreDisplayMode() {
  gFullScreen = false;
  if (gOpen && !isHeadless()) sdl::setFullScreen(false);
}

bool displayFullScreen() { return gFullScreen; }

SurfaceRef createPrimary(bool flipChain) {
  if (!gOpen) return nullptr;
  gPrimary = makeSurface(kScreenWidth, kScreenHeight, 8, Memory::Video);
  gPrimary->primary = true;
  if (flipChain) gPrimary->backBuffer = makeSurface(kScreenWidth, kScreenHeight, 8, Memory::Video);
  return gPrimary;
}

void releasePrimary() { gPrimary.reset(); }
SurfaceRef primarySurface() { return gPrimary; }

bool flip() {
  if (!gPrimary || !gPrimary->backBuffer) return false;
  std::swap(gPrimary->pixels, gPrimary->backBuffer->pixels);
  presentPrimary();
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

uint8_t* lockSurface(Surface& s, int* pitch) {
  s.locks++;
  if (pitch) *pitch = s.pitch;
  return s.pixels->bytes.data();
}

void unlockSurface(Surface& s) {
  if (s.locks > 0) s.locks--;
}

bool fillRect(Surface& dst, const Rect* r, uint32_t value) {
  Rect a = r ? *r : Rect{0, 0, dst.width, dst.height};
  if (!inside(dst, a)) return false;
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
  int bpp = bytesPer(dst);
  int sw = s.right - s.left, sh = s.bottom - s.top;
  int dw = d.right - d.left, dh = d.bottom - d.top;
  SourceView v = viewOf(src, s, dst);
  bool key = (flags & BLIT_KEYSRC) && src.hasColorKey;
  if (sw == dw && sh == dh && !(flags & (BLIT_MIRROR_LR | BLIT_MIRROR_UD)) && !key) {
    for (int i = 0; i < dh; i++)
      std::memcpy(dst.row(d.top + i) + size_t(d.left) * bpp, v.base + size_t(i) * v.pitch, size_t(dw) * bpp);
    return true;
  }
  std::vector<int> cols(static_cast<size_t>(dw));
  for (int j = 0; j < dw; j++) {
    int c = int(int64_t(j) * sw / dw);
    cols[size_t(j)] = (flags & BLIT_MIRROR_LR) ? sw - 1 - c : c;
  }
  for (int i = 0; i < dh; i++) {
    int r = int(int64_t(i) * sh / dh);
    if (flags & BLIT_MIRROR_UD) r = sh - 1 - r;
    const uint8_t* in = v.base + size_t(r) * v.pitch;
    uint8_t* out = dst.row(d.top + i) + size_t(d.left) * bpp;
    for (int j = 0; j < dw; j++) {
      uint32_t px = readPixel(in + size_t(cols[size_t(j)]) * bpp, bpp);
      if (key && px == src.colorKey) continue;
      writePixel(out + size_t(j) * bpp, bpp, px);
    }
  }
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
  return dc;
}

void releaseDC(DeviceContext* dc) { delete dc; }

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
        uint32_t v = bpp == 16 ? uint32_t(in[col * 2] | (in[col * 2 + 1] << 8))
                               : uint32_t(in[col * 4] | (in[col * 4 + 1] << 8) | (in[col * 4 + 2] << 16) |
                                          (uint32_t(in[col * 4 + 3]) << 24));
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

namespace {
// Counts the kept frame and shows it: on the window and in the --frames-out folder.
void showKeptFrame() {
  gFrameCount++;
  if (!isHeadless()) sdl::showFrame(gFrame.rgb.data(), gFrame.width, gFrame.height);
  const std::string& dir = options().framesOut;
  if (!dir.empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06u.png", gFrameCount);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    writePngRgb(dir + name, gFrame.width, gFrame.height, gFrame.rgb.data());
  }
}
}  // namespace

void presentPrimary() {
  if (!gPrimary) return;
  keepFrame();
  gFrame.pixels16.clear();
  std::memset(gFrame.masks, 0, sizeof gFrame.masks);
  showKeptFrame();
}

void presentPixels16(const uint8_t* pixels, int width, int height, int pitch, const uint32_t masks[4]) {
  gFrame.width = width;
  gFrame.height = height;
  gFrame.palette = kBlack;
  gFrame.pixels.clear();
  std::memcpy(gFrame.masks, masks, sizeof gFrame.masks);
  gFrame.pixels16.resize(size_t(width) * height);
  gFrame.rgb.resize(size_t(width) * height * 3);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const uint8_t* p = pixels + size_t(y) * pitch + size_t(x) * 2;
      uint16_t v = uint16_t(p[0] | p[1] << 8);
      size_t i = size_t(y) * width + x;
      gFrame.pixels16[i] = v;
      for (int c = 0; c < 3; c++) gFrame.rgb[i * 3 + c] = ddChannel8(v, masks[c]);
    }
  showKeptFrame();
}

const Frame& lastFrame() { return gFrame; }
uint32_t framesPresented() { return gFrameCount; }

namespace headless {
void resetDisplay() {
  gFrame = Frame{};
  gFrameCount = 0;
}
}  // namespace headless

}  // namespace plat
