#include "kyr4_1/tactics/apparts.h"

#include "kyr4_1/display/rdr.h"

namespace kyr::tac {

namespace {

int initBatch(int) { return 1; }
void releaseDevice() { rdr::RDRreleaseDevice(); }
int msqInit(int, int, int) { return 1; }
int msqLoadFont(int, int, const char*, int, int, const char*) { return 1; }
void camSetOrbit(float, float, float, float, float, float, float) {}
void nothing() {}
void lgtSetDirection(float, float, float) {}

const AppParts kSimple = {rdr::RDRinitDisplay, initBatch, releaseDevice, rdr::RDRsetFov, rdr::RDRsetBackColor,
                          msqInit,             msqLoadFont, camSetOrbit,  nothing,        lgtSetDirection,
                          nothing,             nothing,     nothing,      nothing};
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

const AppParts& APPparts() { return gParts; }

}  // namespace kyr::tac
