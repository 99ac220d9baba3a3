/*
 * Keeps a constant table of simple bodies and a live table that starts as its copy, and hands the
 * live one out by const reference. Setting parts rewrites the live entries one by one, with the
 * function given or, for a null, the simple body, so callers can call through an entry without
 * testing it. Each set starts from the simple bodies again: what an earlier set registered does
 * not outlast a later null.
 */
#include "kyr4_1/tactics/apparts.h"

#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/dgllist.h"
#include "kyr4_1/display/lgt.h"
#include "kyr4_1/display/msqtext.h"
#include "kyr4_1/display/rdr.h"
#include "kyr4_1/display/rdrprim.h"

namespace kyr::tac {

namespace {

// The fonts go first, while the device is still there.
void releaseDevice() {
  MSQreleaseFonts();
  rdr::RDRreleaseDevice();
}
// The text layer's own cell tables, and each font's full glyph order built into the
// text code (the order handed in may be a shortened one).
int msqInit(int surface, int width, int height) {
  return MSQinit(surface, width, height, MSQtextCellTable(), textCellBackground);
}
int msqLoadFont(int font, int surface, const char* path, int celWidth, int celHeight, const char*) {
  size_t n;
  const char* order = MSQbuiltinOrder(font, &n);
  return MSQloadFont(font, surface, path, celWidth, celHeight, order, n);
}
void drawBackList() { dgl::DGLdrawBackList(); }
void drawFrontList() { dgl::DGLdrawFrontList(); }
void camSetOrbit(float, float, float, float, float, float, float) {}
void nothing() {}
void lgtSetDirection(float x, float y, float z) {
  const mtx::Vec3 d = {x, y, z};
  lgt::LGTset(nullptr, &d, nullptr, nullptr);
}

// Filled by position, so the order must match the struct. Six entries share the type void (), and
// two of those swapped would still compile.
const AppParts kSimple = {rdr::RDRinitDisplay, rdr::RDRinitBatch, releaseDevice, rdr::RDRsetFov, rdr::RDRsetBackColor,
                          msqInit,             msqLoadFont,       camSetOrbit,   lgt::LGTsetDefault, lgtSetDirection,
                          nothing,             drawBackList, nothing,       drawFrontList};
AppParts gParts = kSimple;

template <typename F>
void take(F& dst, F src, F simple) {
  dst = src ? src : simple;
}

}  // namespace

void APPsetParts(const AppParts& p) {
  take(gParts.rdrInitDisplay, p.rdrInitDisplay, kSimple.rdrInitDisplay);
  take(gParts.rdrInitBatch, p.rdrInitBatch, kSimple.rdrInitBatch);
  take(gParts.rdrReleaseDevice, p.rdrReleaseDevice, kSimple.rdrReleaseDevice);
  take(gParts.rdrSetFov, p.rdrSetFov, kSimple.rdrSetFov);
  take(gParts.rdrSetBackColor, p.rdrSetBackColor, kSimple.rdrSetBackColor);
  take(gParts.msqInit, p.msqInit, kSimple.msqInit);
  take(gParts.msqLoadFont, p.msqLoadFont, kSimple.msqLoadFont);
  take(gParts.camSetOrbit, p.camSetOrbit, kSimple.camSetOrbit);
  take(gParts.lgtSetDefault, p.lgtSetDefault, kSimple.lgtSetDefault);
  take(gParts.lgtSetDirection, p.lgtSetDirection, kSimple.lgtSetDirection);
  take(gParts.btlTerm, p.btlTerm, kSimple.btlTerm);
  take(gParts.dglDrawBackList, p.dglDrawBackList, kSimple.dglDrawBackList);
  take(gParts.scnDrawScene, p.scnDrawScene, kSimple.scnDrawScene);
  take(gParts.dglDrawFrontList, p.dglDrawFrontList, kSimple.dglDrawFrontList);
}

// The reference is to the live table, so a caller that keeps it sees later changes by APPsetParts.
const AppParts& APPparts() { return gParts; }

}  // namespace kyr::tac
