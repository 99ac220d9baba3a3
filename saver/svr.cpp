/*
 * Runs the saver's window from creation to destruction. Creation reads the settings and art, makes
 * the surfaces, spawns the records and starts the timer last; each timer message then steps the
 * task records and paints one frame. A frame is composed in svrBack, list 0 by rising scale and
 * the panel of list 1 over it, copied to the window, and then blacked out again at the lastX and
 * lastY just stored, so the next frame starts on black.
 */
#include "saver/svr.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/debug.h"
#include "platform/timer.h"
#include "saver/svrart.h"
#include "saver/svrpanel.h"
#include "saver/svrwalk.h"

const char* const kSvrDescription = "連載RPG Fernel Quorra セーバー";
uint32_t svrDrawn = 0;
plat::LResult (*svrDefProc)(plat::Hwnd, uint32_t, plat::WParam, plat::LParam) = plat::defWindowProc;

namespace {

constexpr uintptr_t kTimer = 1;
constexpr uint32_t kPeriodMs = 32;

plat::GdiBitmap* gBackBits = nullptr;
plat::GdiBitmap* gPanelBits = nullptr;
plat::GdiPalette* gPalette = nullptr;
plat::GdiPalette* gOldPalette = nullptr;
// Borrowed pointers into the art cache, filled by create. The drawing code follows them unchecked,
// so SVRdraw needs a successful creation before it.
const SvrDib* gArt[SVR_ART_COUNT] = {};

plat::GdiBitmap* surface(plat::GdiDc* dc, int w, int h) {
  plat::BitmapInfoHeader hd{};
  hd.biSize = 40;
  hd.biWidth = w;
  hd.biHeight = h;
  hd.biPlanes = 1;
  hd.biBitCount = 32;
  // Four bytes a pixel keep the rows aligned without padding, so the stride is w * 4. The DC does
  // not own the bitmap: the caller keeps it and deletes it after the DC.
  plat::GdiBitmap* b = plat::createDibSection(hd, w * 4, nullptr, nullptr);
  if (b) plat::selectBitmap(dc, b);
  return b;
}

// The frame's rectangle in the sheet, y counted from the bottom row.
void frameRect(const SvrTask& t, int* sx, int* sy) {
  // The sheet's first row is its top one, at y 192 from the bottom. With 64-pixel cells, frame 8
  // is column 2, row 1: x 128, y 192 - 64 = 128.
  int f = t.frame ? *t.frame : 0;
  *sx = kSvrFrame * (f % 6);
  *sy = 192 - kSvrFrame * (f / 6);
}

void spriteBlit(TaskRecord* r, SvrArt art, int x, int y, uint32_t rop) {
  if (r->list == 1) return;
  SvrTask& t = SVRtask(r);
  const SvrDib& d = *gArt[art];
  int sx, sy;
  frameRect(t, &sx, &sy);
  int w = kSvrFrame * t.scale / 100, h = kSvrFrame * t.scale / 100;
  plat::stretchDibits(svrBack, x, y, w, h, sx, sy, kSvrFrame, kSvrFrame, d.header, d.colors, d.bits.data(), rop);
}

// The mask is black on the figure and white around it. ANDing it cuts a black hole in the back
// buffer, and ORing the sheet, black outside the figure, fills just that hole. eraseBlit cuts the
// hole again and leaves it empty.
void maskBlit(TaskRecord* r) { spriteBlit(r, SVR_MASK, SVRtask(r).x, SVRtask(r).y, plat::SRCAND); }
void spriteDraw(TaskRecord* r) { spriteBlit(r, SVR_SHEET, SVRtask(r).x, SVRtask(r).y, plat::SRCPAINT); }
void eraseBlit(TaskRecord* r) { spriteBlit(r, SVR_MASK, SVRtask(r).lastX, SVRtask(r).lastY, plat::SRCAND); }
void panelErase(TaskRecord* r) { plat::fillBlack(svrBack, SVRtask(r).lastX, SVRtask(r).lastY, kSvrPanelW, kSvrPanelH); }

template <typename Fn>
void eachRecord(int list, Fn fn) {
  // The link is read after fn has run, so fn must leave r in its list.
  for (TaskRecord* r = TSKhead(list)->next; r && r != TSKtail(list); r = r->next) fn(r);
}

void SVRloadPalette(plat::PaletteEntry* out, const SvrDib& d) {
  int n = 1 << d.header.biBitCount;
  for (int i = 0; i < n && i < 256; i++) out[i] = {d.colors[i].red, d.colors[i].green, d.colors[i].blue, 0};
}

void releaseSurfaces() {
  // The DCs go first because the bitmaps are selected into them, and GDI does not delete a
  // selected bitmap.
  if (svrBack) plat::deleteDc(svrBack);
  if (svrPanel) plat::deleteDc(svrPanel);
  plat::deleteBitmap(gBackBits);
  plat::deleteBitmap(gPanelBits);
  svrBack = svrPanel = nullptr;
  gBackBits = gPanelBits = nullptr;
}

int create(plat::Hwnd window) {
  SVRreadWindowSettings();
  SVRsetSeed(plat::clockMs());
  for (int a = 0; a < SVR_ART_COUNT; a++) {
    std::string why;
    gArt[a] = SVRfindArt(SvrArt(a), &why);
    if (!gArt[a]) {
      std::fprintf(stderr, "Frnquo: the resource %s cannot be had: %s\n", kSvrArtNames[a], why.c_str());
      // Returning -1 from WM_CREATE makes the window's creation fail. No DC or surface exists yet,
      // so nothing needs releasing.
      return -1;
    }
  }
  svrScreenW = plat::screenWidth();
  svrScreenH = plat::screenHeight();
  plat::GdiDc* wdc = plat::getWindowDc(window);
  svrBack = plat::createCompatibleDc(wdc);
  svrPanel = plat::createCompatibleDc(wdc);
  gBackBits = surface(svrBack, svrScreenW, svrScreenH);
  gPanelBits = surface(svrPanel, kSvrPanelW, kSvrPanelH);
  if (!gBackBits || !gPanelBits) {
    std::fprintf(stderr, "Frnquo: no drawing surface of %dx%d\n", svrScreenW, svrScreenH);
    plat::releaseWindowDc(wdc);
    releaseSurfaces();
    return -1;
  }
  plat::fillBlack(svrBack, 0, 0, svrScreenW, svrScreenH);
  plat::fillBlack(svrPanel, 0, 0, kSvrPanelW, kSvrPanelH);
  SVRconfigureTasks();
  TSKinit();
  for (int i = 0; i < svrSettings.count; i++) SVRspawnWalker();
  if (svrSettings.message) SVRspawnPanel();
  plat::PaletteEntry entries[256] = {};
  SVRloadPalette(entries, *gArt[SVR_SHEET]);
  gPalette = plat::createPalette(entries, 256);
  gOldPalette = plat::selectPalette(wdc, gPalette, false);
  plat::selectPalette(svrBack, gPalette, false);
  plat::selectPalette(svrPanel, gPalette, false);
  plat::realizePalette(wdc);
  plat::realizePalette(svrBack);
  plat::realizePalette(svrPanel);
  plat::releaseWindowDc(wdc);
  plat::setTimer(window, kTimer, kPeriodMs);
  return 0;
}

void destroy(plat::Hwnd window) {
  plat::killTimer(window, kTimer);
  plat::GdiDc* wdc = plat::getWindowDc(window);
  if (gOldPalette) {
    plat::selectPalette(wdc, gOldPalette, false);
    plat::realizePalette(wdc);
  }
  plat::releaseWindowDc(wdc);
  if (gPalette) plat::deletePalette(gPalette);
  gPalette = gOldPalette = nullptr;
  releaseSurfaces();
  plat::postQuitMessage(0);
}

}  // namespace

bool RegisterDialogClasses(void*) { return true; }

void SVRdraw(plat::Hwnd window) {
  svrDrawn = 0;
  // One pass per scale paints smaller walkers before larger ones. A scale of 0, or one that is no
  // multiple of 10, matches no pass. The loop ends early once svrSettings.count records are drawn;
  // with a count of 0 that is after the first pass.
  for (uint16_t s = 10; s <= 400; s += 10) {
    eachRecord(0, [&](TaskRecord* r) {
      SvrTask& t = SVRtask(r);
      if (t.scale != s) return;
      maskBlit(r);
      spriteDraw(r);
      t.lastX = t.x;
      t.lastY = t.y;
      svrDrawn++;
    });
    if (svrDrawn == uint32_t(svrSettings.count)) break;
  }
  // Static because t.frame keeps pointing at it after SVRdraw returns.
  static const uint16_t kMaskRect = 1;
  const SvrDib& panel = *gArt[SVR_PANEL];
  eachRecord(1, [&](TaskRecord* r) {
    SvrTask& t = SVRtask(r);
    t.frame = &kMaskRect;
    // Source y 0 counts from the bottom row, so this takes the lower half of the picture, the
    // mask.
    plat::stretchDibits(svrBack, t.x, t.y, kSvrPanelW, kSvrPanelH, 0, 0, kSvrPanelW, kSvrPanelH, panel.header,
                        panel.colors, panel.bits.data(), plat::SRCAND);
    plat::bitBltRop(svrBack, t.x, t.y, kSvrPanelW, kSvrPanelH, svrPanel, 0, 0, plat::SRCPAINT);
    t.lastX = t.x;
    t.lastY = t.y;
  });
  plat::GdiDc* wdc = plat::getWindowDc(window);
  plat::bitBlt(wdc, 0, 0, svrScreenW, svrScreenH, svrBack, 0, 0);
  plat::releaseWindowDc(wdc);
  eachRecord(0, eraseBlit);
  eachRecord(1, panelErase);
}

plat::LResult ScreenSaverProc(plat::Hwnd window, uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  switch (message) {
    case plat::WM_CREATE:
      return create(window);
    case plat::WM_DESTROY:
      destroy(window);
      break;
    case plat::WM_ERASEBKGND: {
      plat::GdiDc* wdc = plat::getWindowDc(window);
      plat::fillBlack(wdc, svrClient.left, svrClient.top, svrClient.right - svrClient.left,
                      svrClient.bottom - svrClient.top);
      plat::releaseWindowDc(wdc);
      return 0;
    }
    case plat::WM_TIMER:
      TSKexec();
      SVRdraw(window);
      break;
    default:
      break;
  }
  return svrDefProc(window, message, wParam, lParam);
}
