#pragma once
// The saver's bitmap resources: the character sheet "BEESAV" and its masks "BEEMSK"
// (384 x 256, 24 frames of 64 x 64) and the message panel "MESSAGEDIB" (472 x 336:
// the picture above its mask). Built in as our own placeholder drawings, or read from
// "BEESAV.BMP", "BEEMSK.BMP" and "MESSAGEDIB.BMP" (8-bit) of a host folder.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi.h"

// A packed 8-bit bottom-up DIB.
struct SvrDib {
  plat::BitmapInfoHeader header{};
  plat::RgbQuad colors[256] = {};
  std::vector<uint8_t> bits;  // rows of (width + 3) & ~3 bytes, bottom row first
};

enum SvrArt { SVR_SHEET, SVR_MASK, SVR_PANEL, SVR_ART_COUNT };
// The resource names, in SvrArt order.
extern const char* const kSvrArtNames[SVR_ART_COUNT];

// Where resources come from: empty for the built-in ones.
void SVRsetResourceFolder(const std::string& hostDir);
// Locates a resource; null (with a diagnostic in *why) when it cannot be had.
const SvrDib* SVRfindArt(SvrArt which, std::string* why);
// Forgets the loaded resources.
void SVRresetArt();
// The built-in drawing of a resource.
SvrDib SVRplaceholder(SvrArt which);
// A DIB from the bytes of an 8-bit bottom-up BMP file; false when it is not one of
// the size given.
bool SVRparseBmp(const std::string& bytes, int width, int height, SvrDib* out);
