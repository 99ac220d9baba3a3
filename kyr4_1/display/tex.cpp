/*
 * Turns BMP images, plain or CNX-packed, into Direct3D textures held in a fixed table of slots.
 * The device's formats are first sorted into classes, and the choice is kept in one shared state
 * that later loads read. A load takes the file's bytes, checks the header, creates the surfaces,
 * converts the pixels into the source surface and uploads that to the surface the device draws
 * from. On a hardware device these are two surfaces, on a software device they are the same one. A
 * slot keeps its path, so its texture can be rebuilt after a device change.
 */
#include "kyr4_1/display/tex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/cnx.h"
#include "engine/fld.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/rdrstate.h"
#include "platform/debug.h"
#include "platform/dib.h"
#include "platform/display.h"

namespace kyr::tex {

TextureSlot texSlots[kSlots];
FormatState texFormats;

namespace {

constexpr plat::PixelFormat kNone{};

void startingFormats() {
  texFormats = FormatState{};
  // A class number alone makes no surface: the formats table stays empty until TEXchooseFormats
  // copies in the device's descriptions.
  texFormats.class8 = TEX_1555, texFormats.classTrue = TEX_1555;
  texFormats.colorKey = 1, texFormats.alphaKey = 1;
}
struct StartFormats {
  // Globals of one source file are initialised in order of definition, so texFormats above is
  // ready before this constructor writes to it.
  StartFormats() { startingFormats(); }
} gStart;

// Rounds up by doubling: 100 gives 128, 64 stays 64, and zero or less gives 1. n must not exceed
// 2^30, or the doubling overflows int.
int pow2(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

// A BMP file image as the loader takes it.
struct Image {
  int width, height, bits;
  const uint8_t* table;  // colour entries (blue, green, red, 0)
  uint32_t colors;
  const uint8_t* rows;   // bottom row first
  size_t stride;
};

// An 8- or 24-bit bottom-up BMP whose header, colour table and rows lie in its bytes;
// the rows follow the header and its colour entries.
const plat::DibRules kBmpRules = {plat::dibDepth(8) | plat::dibDepth(24), 16, plat::kDDMaxSide, false, false,
                                  plat::DibTable::Used, plat::DibRows::AfterTable};

// img is filled only on success. Its table and rows point into the caller's bytes, which must
// outlive it.
bool parse(const uint8_t* f, uint32_t size, Image& img) {
  plat::DibFile d;
  if (!plat::dibRead(f, size, kBmpRules, &d)) return false;
  img = Image{d.header.biWidth, d.height, d.header.biBitCount, d.table, d.colors, d.rows, d.stride};
  return true;
}

// The pixel (x, y from the top) as red, green, blue.
void rgbAt(const Image& img, int x, int y, uint8_t* rgb) {
  // Rows are stored bottom first, so in a 60-row image y = 0 reads stored row 59.
  const uint8_t* row = img.rows + img.stride * size_t(img.height - 1 - y);
  const uint8_t* p;
  if (img.bits == 8) {
    uint32_t i = row[x];
    static const uint8_t black[4] = {};
    // An index past the colour table reads as black instead of running beyond the table.
    p = i < img.colors ? img.table + 4 * i : black;
  } else {
    p = row + 3 * x;
  }
  rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
}

bool hardware(plat::D3DDevice* device) { return device && plat::d3dDesc(*device).hardware; }

bool lockSource(plat::DDSurface& s, plat::DDLock* lk) {
  // A surface still being drawn is retried a bounded number of times.
  for (int i = 0; i < 1000; i++) {
    plat::DDResult r = plat::ddLock(s, lk);
    if (r == plat::DDResult::Ok) return true;
    // Failed ends the loop at once; only the remaining results are worth another try.
    if (r == plat::DDResult::Failed) return false;
  }
  return false;
}

// 24-bit images in the palettized class: the nearest colour of the palette, as the
// GDI copy onto a palettized surface picks it.
uint8_t nearest(const plat::DDPalette& pal, const uint8_t* rgb) {
  // Picks the smallest sum of squared channel differences. The strict comparison keeps the lower
  // index on a tie, and an empty palette gives index 0.
  int best = 0;
  long bestD = -1;
  for (int i = 0; i < pal.count; i++) {
    const plat::PaletteEntry& e = pal.entries[i];
    long dr = long(e.red) - rgb[0], dg = long(e.green) - rgb[1], db = long(e.blue) - rgb[2];
    long d = dr * dr + dg * dg + db * db;
    if (bestD < 0 || d < bestD) best = i, bestD = d;
  }
  return uint8_t(best);
}

// Gathers distinct colours row by row from the top until 256 are found and returns their count; e
// must have room for 256. Colours met after that are left to nearest(). Entry 0 is black whether
// or not the image has black, so an image of red and blue gives 3.
uint32_t imageColours(const Image& img, plat::PaletteEntry* e) {
  uint32_t n = 1;
  e[0] = {0, 0, 0, 0};
  for (int y = 0; y < img.height && n < 256; y++)
    for (int x = 0; x < img.width && n < 256; x++) {
      uint8_t rgb[3];
      rgbAt(img, x, y, rgb);
      bool known = false;
      for (uint32_t i = 0; i < n && !known; i++) known = e[i].red == rgb[0] && e[i].green == rgb[1] && e[i].blue == rgb[2];
      if (!known) e[n++] = {rgb[0], rgb[1], rgb[2], 0};
    }
  return n;
}

// Writes only the texels the image covers, so the padding up to the power-of-two size keeps what
// the surface held. Returns 0 if the source can't be locked or the upload fails.
int convertPixels(TextureObject* obj, int cls, const Image& img) {
  plat::DDLock lk;
  if (!lockSource(*obj->source, &lk)) return 0;
  int pitch = lk.pitch;
  for (int y = 0; y < img.height && y < obj->height; y++) {
    uint8_t* out = lk.bits + size_t(y) * size_t(pitch);
    for (int x = 0; x < img.width && x < obj->width; x++) {
      uint8_t rgb[3];
      rgbAt(img, x, y, rgb);
      if (cls == TEX_PAL8) {
        // An 8-bit image keeps its raw indexes because the palette is built from its own table in
        // the same order.
        out[x] = img.bits == 8 ? img.rows[img.stride * size_t(img.height - 1 - y) + size_t(x)]
                               : nearest(*obj->palette, rgb);
        continue;
      }
      uint16_t t = TEXcombine(cls, rgb[0], rgb[1], rgb[2]);
      // Bit 15 is the alpha bit. Pure red becomes 0x7C00 and then 0xFC00, while black stays 0. The
      // test uses the full 8-bit channels, so a dark (1, 1, 1) that packs to 0 still becomes
      // 0x8000 and differs from the key.
      if (!texFormats.noAlphaKey && texFormats.alphaKey && (rgb[0] | rgb[1] | rgb[2]) && cls == TEX_1555) t |= 0x8000;
      out[2 * x] = uint8_t(t), out[2 * x + 1] = uint8_t(t >> 8);
    }
  }
  plat::ddUnlock(*obj->source);
  return TEXupload(obj);
}

}  // namespace

// Keeps the top five bits of each channel: 255 / 8 is 31, so pure red is 0x7C00, or 0x001F in the
// BGR class. Bit 15 stays clear for the caller to set.
uint16_t TEXcombine(int cls, uint8_t r, uint8_t g, uint8_t b) {
  if (cls == TEX_555_BGR) return uint16_t(r / 8 | (g / 8) << 5 | (b / 8) << 10);
  return uint16_t((r / 8) << 10 | (g / 8) << 5 | b / 8);
}

TextureSlot* TEXslot(int slot, const char* caller) {
  if (slot < 0 || slot >= kSlots) {
    plat::debugPrintf("%s : texture slot %d out of range\n", caller, slot);
    return nullptr;
  }
  return &texSlots[slot];
}

// Also empties slot 0, which TEXfreeAll keeps, and wipes the paths, so TEXreloadAll finds nothing
// afterwards.
void TEXclearAll() {
  for (auto& s : texSlots) s = TextureSlot{};
}

// Returns 0 for a format no class covers, such as 5-6-5. The alpha mask is compared too, since it
// is what separates 1555 from plain 555.
int TEXclassifyFormat(const plat::PixelFormat& f) {
  if (f.palettized) return f.bits == 8 ? TEX_PAL8 : 0;
  if (f.bits != 16) return 0;
  auto is = [&](const plat::PixelFormat& k) {
    return f.red == k.red && f.green == k.green && f.blue == k.blue && f.alpha == k.alpha;
  };
  if (is(plat::kRgb555)) return TEX_555;
  if (is(plat::kBgr555)) return TEX_555_BGR;
  if (is(plat::kArgb1555)) return TEX_1555;
  return 0;
}

void TEXchooseFormats(plat::D3DDevice* device, int forcedClass, int colorKey, int alphaKey) {
  // Passing -1 keeps the current key setting.
  if (colorKey != -1) texFormats.colorKey = colorKey;
  if (alphaKey != -1) texFormats.alphaKey = alphaKey;
  // Entries of an earlier device must not survive, or a load could ask for a format the new device
  // lacks.
  for (int c = 0; c < 8; c++) texFormats.offered[c] = false, texFormats.formats[c] = kNone;
  if (device)
    for (const plat::PixelFormat& f : plat::d3dDesc(*device).textureFormats) {
      int c = TEXclassifyFormat(f);
      if (c) texFormats.offered[c] = true, texFormats.formats[c] = f;
    }
  if (forcedClass) {
    // A forced class governs 8-bit images only; classTrue keeps its earlier value.
    texFormats.class8 = forcedClass;
    return;
  }
  const bool* on = texFormats.offered;
  bool key5 = texFormats.alphaKey == 1 && on[TEX_1555];
  // 8-bit images prefer the palettized class, true-colour ones a 16-bit class. With 555 and
  // palettized offered, they get 7 and 1; with alpha keying on and 1555 offered, both get 5.
  texFormats.class8 = key5 ? TEX_1555 : on[TEX_PAL8] ? TEX_PAL8 : on[TEX_555] ? TEX_555 : on[TEX_555_BGR] ? TEX_555_BGR
                                                     : on[TEX_1555]           ? TEX_1555
                                                                              : TEX_PAL8;
  texFormats.classTrue = key5 ? TEX_1555 : on[TEX_555] ? TEX_555 : on[TEX_555_BGR] ? TEX_555_BGR : on[TEX_1555] ? TEX_1555
                                                                                                                : TEX_PAL8;
}

// Only tells whether there is a device and DirectDraw is open; no interface is handed back.
bool TEXgetDirectDraw(plat::D3DDevice* device) { return device && plat::ddIsOpen(); }

// Drops the object's own references only. A slot's current is a separate reference that the caller
// must reset or replace.
void TEXrelease(TextureObject* obj) {
  obj->palette.reset();
  obj->d3d.reset();
  obj->source.reset();
  obj->texture.reset();
}

// The source and palette stay, which is enough for TEXupload to make the device's surface again.
void TEXreleaseDevice(TextureObject* obj) {
  obj->d3d.reset();
  obj->texture.reset();
}

int TEXupload(TextureObject* obj) {
  if (obj->source && !obj->texture) {
    // Reached after TEXreleaseDevice; the size, caps and format stored by the load describe the
    // new surface.
    obj->texture = plat::ddCreateSurface(obj->width, obj->height, obj->caps, &obj->format);
    if (obj->texture && obj->palette) obj->texture->palette = obj->palette;
  }
  if (!obj->texture || !obj->source) return 0;
  // The device's interface is taken also when one surface stands for both (a software
  // device), so that its slots hold a texture.
  if (!obj->d3d) obj->d3d = plat::d3dTexture(obj->texture);
  if (!obj->d3d) return 0;
  // With one surface for both roles the pixels are already in place.
  if (obj->source == obj->texture) return 1;
  return plat::d3dTextureLoad(*obj->d3d, *obj->source) ? 1 : 0;
}

int TEXloadImage(TextureObject* obj, plat::D3DDevice* device, const uint8_t* file, uint32_t size, bool* refused) {
  Image img;
  if (refused) *refused = false;
  if (!parse(file, size, img)) {
    plat::debugPrintf("TEXload : not an 8- or 24-bit BMP that fits its bytes\n");
    // Set only for a fault of the image itself, so TEXload doesn't blame the file when a surface
    // can't be made.
    if (refused) *refused = true;
    TEXrelease(obj);
    return 0;
  }
  int cls = img.bits == 8 ? texFormats.class8 : texFormats.classTrue;
  if (!TEXgetDirectDraw(device)) return 0;
  TEXrelease(obj);
  // A 100 x 60 image gets a 128 x 64 surface, with the image in its top-left corner.
  obj->width = pow2(img.width), obj->height = pow2(img.height);
  obj->cls = cls, obj->imageWidth = img.width, obj->imageHeight = img.height;
  obj->format = cls > 0 && cls < 8 ? texFormats.formats[cls] : kNone;
  bool hw = hardware(device);
  obj->caps = plat::SCAPS_TEXTURE | (hw ? plat::SCAPS_VIDEOMEMORY : plat::SCAPS_SYSTEMMEMORY);
  // A class the device didn't offer has an empty description, which doesn't classify as that
  // class, so no surface is created for it.
  bool known = TEXclassifyFormat(obj->format) == cls;
  if (known) obj->texture = plat::ddCreateSurface(obj->width, obj->height, obj->caps, &obj->format);
  if (obj->texture)
    obj->source = hw ? plat::ddCreateSurface(obj->width, obj->height, plat::SCAPS_TEXTURE | plat::SCAPS_SYSTEMMEMORY,
                                             &obj->format)
                     : obj->texture;
  if (!obj->texture || !obj->source) {
    plat::debugPrintf("TEXload : no texture surface of class %d\n", cls);
    TEXrelease(obj);
    return 0;
  }
  if (obj->format.bits <= 8) {
    // The palette shows the image's own colours (red from the table's red), so the
    // image looks the same in every class.
    plat::PaletteEntry e[256]{};
    uint32_t n = img.colors < 256 ? img.colors : 256;
    for (uint32_t i = 0; i < n; i++) e[i] = {img.table[4 * i + 2], img.table[4 * i + 1], img.table[4 * i], 0};
    // A true-colour image has no table to match against: its own first 256 colours
    // (black first, the colour key) make the palette instead of an all-black one.
    if (img.bits == 24) n = imageColours(img, e);
    // Three colours take a 16-entry palette; the entries past the image's own stay black from the
    // zeroed array.
    obj->palette = plat::ddCreatePalette(n <= 16 ? 16 : 256);
    plat::ddSetPaletteEntries(*obj->palette, 0, obj->palette->count, e);
    obj->source->palette = obj->palette;
    obj->texture->palette = obj->palette;
  }
  int ok = convertPixels(obj, cls, img);
  if (!ok && cls == TEX_PAL8) {
    TEXrelease(obj);
    return 0;
  }
  if (texFormats.colorKey) {
    // Key 0 is the black texel in the 16-bit classes and index 0 in the palettized one, which is
    // why imageColours puts black first.
    for (plat::DDSurface* s : {obj->source.get(), obj->texture.get()}) plat::ddSetColorKey(*s, 0);
  }
  return 1;
}

int TEXload(TextureObject* obj, plat::D3DDevice* device, const char* path) {
  uint32_t size = 0;
  uint8_t* file = FLDloadFile(path, &size);
  if (!file) {
    plat::debugPrintf("TEXload : cannot read %s\n", path);
    TEXrelease(obj);
    return 0;
  }
  std::vector<uint8_t> unpacked;
  const uint8_t* image = file;
  if (size >= 4 && std::memcmp(file, "CNX\x02", 4) == 0) {
    uint32_t n = CNXgetSize(file, size);
    unpacked.assign(n, 0);
    if (n == 0 || n > 64u * 1024 * 1024 || !CNXdecode(unpacked.data(), n, file, size)) {
      plat::debugPrintf("TEXload : %s is not a valid CNX image\n", path);
      // The fault is worked out from the packed bytes, so this has to come before they are freed.
      FLDreportBad(path, FLDpackedFault(file, size));
      std::free(file);
      TEXrelease(obj);
      return 0;
    }
    // unpacked lives to the end of the function, so image stays valid through the load.
    image = unpacked.data(), size = n;
  }
  bool refused = false;
  int ok = TEXloadImage(obj, device, image, size, &refused);
  if (refused) FLDreportBad(path, plat::FileFault::NotItsKind);
  std::free(file);
  return ok;
}

int TEXsetName(int slot, const char* path) {
  TextureSlot* s = TEXslot(slot, "TEXsetName");
  if (!s) return 0;
  const char* base = std::strrchr(path, '\\');
  // Only a backslash separates folders here: "Grp\c256\stone.bmp" is named "stone.bmp". Both
  // copies are cut to fit their buffers.
  std::snprintf(s->view.name, sizeof s->view.name, "%s", base ? base + 1 : path);
  std::snprintf(s->path, sizeof s->path, "%s", path);
  return 1;
}

// A negative slot frees every slot but 0. The use count and cel table are left alone; emptying the
// path keeps TEXreloadAll from bringing the texture back.
int TEXfree(int slot) {
  if (slot < 0) return TEXfreeAll();
  TextureSlot* s = TEXslot(slot, "TEXfree");
  if (!s) return 0;
  if (s->current) TEXrelease(&s->object);
  s->current.reset();
  s->view.name[0] = 0;
  s->path[0] = 0;
  s->view.width = s->view.height = 0;
  return 1;
}

int TEXfreeAll() {
  for (int i = 1; i < kSlots; i++) TEXfree(i);
  return 1;
}

int TEXloadSystem(const char* path) {
  // Turns off the alpha bit in convertPixels for this one load; it is cleared again below so that
  // later textures get theirs.
  if (rdr::rdrSettings.alphaMode == 1) texFormats.noAlphaKey = 1;
  TEXload(&texSlots[0].object, rdr::rdrState.device.get(), path);
  texSlots[0].current = texSlots[0].object.d3d;
  if (texSlots[0].current) {
    TEXsetName(0, path);
    texSlots[0].view.width = texSlots[0].object.width, texSlots[0].view.height = texSlots[0].object.height;
  }
  texFormats.noAlphaKey = 0;
  return texSlots[0].current ? 1 : 0;
}

int TEXloadPathEx(int slot, const char* path, uint32_t celTable, uint32_t coordTable) {
  TextureSlot* s = TEXslot(slot, "TEXloadPathEx");
  if (!s) return 0;
  plat::D3DDevice* dev = rdr::rdrState.device.get();
  // While slot 0 stays empty, each further load tries the system texture again.
  if (rdr::rdrSettings.systemTexture && !texSlots[0].current) TEXloadSystem(kSystemTexture);
  // Freeing first means a failed load leaves the slot empty and unnamed. path must not point at
  // the slot's own path, which is emptied here.
  TEXfree(slot);
  TEXload(&s->object, dev, path);
  // The slot counts as loaded when the object has a device texture; TEXload's return value isn't
  // used.
  s->current = s->object.d3d;
  s->view.celTable = celTable;
  s->coordTable = coordTable;
  if (!s->current) return 0;
  TEXsetName(slot, path);
  s->view.useCount = 0;
  s->view.width = s->object.width, s->view.height = s->object.height;
  return 1;
}

int TEXloadPath(int slot, const char* path, uint32_t celTable) { return TEXloadPathEx(slot, path, celTable, 0); }

int TEXreleaseAll() {
  for (auto& s : texSlots)
    if (s.current) TEXreleaseDevice(&s.object);
  return 1;
}

// Reads each file again by its stored path. If that fails the size becomes 0 but the path remains,
// so a later reload can try again.
int TEXreloadAll() {
  plat::D3DDevice* dev = rdr::rdrState.device.get();
  for (auto& s : texSlots) {
    if (!s.path[0]) continue;
    TEXload(&s.object, dev, s.path);
    s.current = s.object.d3d;
    s.view.width = s.current ? s.object.width : 0, s.view.height = s.current ? s.object.height : 0;
  }
  return 1;
}

void TEXregister() {
  // Starts from the installed table so that hooks set by others are kept.
  KyrDisplay d = KYRgetDisplay();
  d.texLoadPath = [](int slot, const char* path, uint32_t cels) { return TEXloadPath(slot, path, cels); };
  d.texFree = [](int slot) { TEXfree(slot); };
  d.texSlot = [](int slot) {
    TextureSlot* s = TEXslot(slot, "TEXslot");
    return s ? &s->view : nullptr;
  };
  KYRsetDisplay(d);
  // A slot without a current texture gives a null surface, so blitters can't draw into an empty
  // slot.
  dgl::DGLsetTextureSurfaces({[](int n) {
                                TextureSlot* s = TEXslot(n, "TEXsource");
                                return s && s->current ? s->object.source : plat::DDSurfaceRef{};
                              },
                              [](int n) {
                                TextureSlot* s = TEXslot(n, "TEXupload");
                                if (s && s->current) TEXupload(&s->object);
                              }});
}

}  // namespace kyr::tex
