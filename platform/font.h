#pragma once
// Fonts and text on device contexts: fonts chosen by face (code page 932 names such
// as "ＭＳ ゴシック", which map to an installed Japanese font), pixel height, width
// and weight, drawn with FreeType in one colour without smoothing (the games draw
// text onto 8-bit surfaces), with the metrics and extents the programs measure by.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"

namespace plat {

struct FontDesc {
  int height = 0;  // cell height in pixels (negative: character height)
  int width = 0;   // average character width, 0 = the face's own
  int weight = 400;
  bool italic = false;
  uint8_t charset = 0;
  uint8_t pitchAndFamily = 0;
  std::string face;  // code page 932
};

struct Font;
using FontRef = std::shared_ptr<Font>;

// The faces that can be made (code page 932 names), in a fixed order.
std::vector<std::string> fontFaces();
// Null when the face is not installed (compared without case) or no font file loads;
// a font asked for without a face is the system's choice, "ＭＳ ゴシック".
FontRef createFont(const FontDesc& desc);

// Fonts for unit tests, made from then on instead of FreeType ones: every installed
// face, cell height |height| (ascent three quarters of it), a half-width character
// `width` pixels wide (height / 2 rounded up without a width), a double-byte one twice
// that, one more pixel each from weight 600 as emboldening adds; a character is drawn
// as a box of its cell less its last column and its top and bottom rows (a blank as
// nothing). The sandbox of the tests turns them off.
void setFakeFonts(bool on);

// maxCharWidth is, as Windows reports it, the least width the ink of every character
// fits in: the face's bounding box at the requested width, emboldening included, at
// least a double-byte character's advance (a fake font: exactly that advance, twice
// the requested width and the bold pixel).
struct TextMetrics {
  int height, ascent, descent, maxCharWidth, aveCharWidth;
};
TextMetrics fontMetrics(const Font& font);

// The device context's text state.
void dcSelectFont(DeviceContext& dc, const FontRef& font);
FontRef dcFont(const DeviceContext& dc);
// A COLORREF: 0x00BBGGRR; drawn as the nearest entry of the context's palette.
void dcSetTextColor(DeviceContext& dc, uint32_t colorRef);
// Draws the text (code page 932, n bytes) with its cell's top-left at (x, y), on a
// transparent background. False without a font.
bool textOut(DeviceContext& dc, int x, int y, const char* text, size_t n);
// The pixels a text covers drawn with its cell's top-left at (x, y), one call a
// pixel (for targets other than a surface).
void textPixels(const Font& font, int x, int y, const char* text, size_t n, void (*put)(void* target, int x, int y),
                void* target);
// How many bytes of a text fit a width: a double-byte character's lead byte counts
// half its advance and its trail byte the rest, so the count can end between them.
int textFitBytes(const Font& font, const char* text, size_t n, int maxWidth);
// Width and height of the text in the selected font.
bool textExtent(const DeviceContext& dc, const char* text, size_t n, int* width, int* height);
// The text as it fits a width: itself, or cut after a whole character and ended with
// "..." (as a window's caption too long for its bar).
std::string textEllipsis(const Font& font, const std::string& text, int maxWidth);

}  // namespace plat
