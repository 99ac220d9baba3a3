// Texture slots: the format classes a device's formats give, loading 8- and 24-bit
// images into each class, names and sharing, freeing, release and reload around a
// device change, malformed files, and what the engine and the blitters see.
#include "kyr4_1/display/tex.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/rdr.h"
#include "platform/debug.h"
#include "platform/files.h"
#include "platform/testing.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/imgwriter.h"

using namespace kyr::tex;
using kyr::rdr::rdrSettings;

namespace {

// Takes the class numbers of tex.h; a number other than 1, 2 or 5 gives the 8-bit indexed format.
std::vector<plat::PixelFormat> formatsOf(std::initializer_list<int> classes) {
  std::vector<plat::PixelFormat> out;
  for (int c : classes)
    out.push_back(c == 1 ? plat::kRgb555 : c == 2 ? plat::kBgr555 : c == 5 ? plat::kArgb1555 : plat::kIndexed8);
  return out;
}

// 100 x 60: black at (0, 0), the colour table's entry 1 (red) at (1, 0), entry 2
// (blue) elsewhere.
IndexedImage image8() {
  IndexedImage img;
  img.width = 100, img.height = 60;
  // 6000 is 100 x 60, one index for each pixel.
  img.pixels.assign(6000, 2);
  img.pixels[0] = 0, img.pixels[1] = 1;
  img.paletteRgb = {0, 0, 0, 255, 0, 0, 0, 0, 255};
  return img;
}
// The same picture as image8 in true colour, so the tests can expect the same texels from both
// files.
std::vector<uint8_t> image24() {
  std::vector<uint8_t> rgb(100 * 60 * 3, 0);
  // Each pixel is three bytes in red, green, blue order, so the third byte of each makes the image
  // blue.
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i + 2] = 255;
  rgb[0] = rgb[1] = rgb[2] = 0;
  rgb[3] = 255, rgb[4] = 0, rgb[5] = 0;
  return BMPwrite24(100, 60, rgb);
}

// Reads a 16-bit texel, low byte first, from the source surface. It steps two bytes per texel, so
// it doesn't suit the palettized class, whose texels are single bytes.
uint16_t texel(const TextureObject& o, int x, int y) {
  const uint8_t* p = o.source->row(y) + 2 * x;
  return uint16_t(p[0] | p[1] << 8);
}

class Tex : public testing::Test {
 protected:
  plat::Sandbox box;
  void SetUp() override {
    kyr::rdr::RDRreset();
    plat::d3dResetDevices();
  }
  // The display table and the texture surface hooks are global, so a test that calls TEXregister
  // would otherwise leave them set for the next one.
  void TearDown() override {
    kyr::rdr::RDRreleaseDevice();
    kyr::rdr::RDRreset();
    plat::d3dResetDevices();
    kyr::KYRsetDisplay({});
    kyr::dgl::DGLsetTextureSurfaces({});
  }
  // Offers a single device with just these formats and opens the display on it. A test that calls
  // this a second time releases the device and resets the renderer first.
  void start(std::initializer_list<int> classes, bool hardware = true) {
    plat::D3DDeviceDesc d;
    d.name = "dev";
    d.hardware = hardware;
    d.textureFormats = formatsOf(classes);
    plat::d3dSetDevices({d});
    ASSERT_EQ(kyr::rdr::RDRinitDisplay(plat::Hwnd::None, 640, 480, kyr::dgl::DGL_FULLSCREEN | kyr::dgl::DGL_3DDEVICE), 1);
  }
  // Writes below the sandbox's drive C and creates the folders. Names use forward slashes here,
  // while the tests load the same files by backslash paths.
  void file(const std::string& name, const std::vector<uint8_t>& data) {
    std::string path = box.driveC() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    plat::writeHostFile(path, std::string(data.begin(), data.end()));
  }
};

}  // namespace

TEST_F(Tex, ClassesFromTheOfferedFormats) {
  struct Case {
    std::initializer_list<int> offered;
    // Each row gives the offered classes, the alpha key setting and the two expected classes.
    // Classes 1 and 7 give 7 for 8-bit and 1 for true colour; 5 and 7 give 5 for both with the key
    // on, but 7 and 5 with it off. An empty offer falls back to 7.
    int alphaKey, class8, classTrue;
  } cases[] = {{{1, 2, 5, 7}, 1, 5, 5}, {{7, 1}, 1, 7, 1}, {{1, 2}, 1, 1, 1}, {{2}, 1, 2, 2},
               {{}, 1, 7, 7},           {{5, 7}, 0, 7, 5}, {{5}, 0, 5, 5},    {{2, 5}, 0, 2, 2}};
  ASSERT_TRUE(plat::ddOpen());
  for (const Case& c : cases) {
    plat::D3DDeviceDesc d;
    d.textureFormats = formatsOf(c.offered);
    // The device needs a surface to draw on; its 5-6-5 format plays no part in the choice of
    // texture classes.
    auto target = plat::ddCreateSurface(8, 8, 0, &plat::kRgb565);
    auto dev = plat::d3dCreateDevice(d, target);
    ASSERT_TRUE(dev);
    // No class is forced, and -1 leaves the colour key setting as it was.
    TEXchooseFormats(dev.get(), 0, -1, c.alphaKey);
    EXPECT_EQ(texFormats.class8, c.class8) << c.offered.size() << " " << c.alphaKey;
    EXPECT_EQ(texFormats.classTrue, c.classTrue) << c.offered.size() << " " << c.alphaKey;
  }
  // 5-6-5 is a 16-bit format too, but its masks match none of the classes.
  EXPECT_EQ(TEXclassifyFormat(plat::kRgb565), 0);
  EXPECT_EQ(TEXclassifyFormat(plat::kIndexed8), TEX_PAL8);
  plat::ddClose();
}

TEST_F(Tex, ImagesBecomePowerOfTwoTexturesInTheirClass) {
  file("a8.bmp", BMPwrite(image8(), 8));
  file("a24.bmp", image24());
  // Class 5: black texels have alpha 0, all others alpha 1; outside the image 0.
  start({1, 2, 5, 7});
  for (const char* name : {"a8.bmp", "a24.bmp"}) {
    ASSERT_EQ(TEXloadPath(3, name, 0x1234), 1) << name;
    const TextureSlot& s = texSlots[3];
    // 100 x 60 rounds up to 128 x 64.
    EXPECT_EQ(s.view.width, 128);
    EXPECT_EQ(s.view.height, 64);
    EXPECT_EQ(s.view.celTable, 0x1234u);
    EXPECT_EQ(texel(s.object, 0, 0), 0x0000);
    // Red 255 / 8 is 31, shifted by 10 gives 0x7C00, and the alpha bit makes 0xFC00.
    EXPECT_EQ(texel(s.object, 1, 0), 0xFC00);
    EXPECT_EQ(texel(s.object, 5, 5), 0x801F);
    // Column 100 and row 60 are the first ones outside the image.
    EXPECT_EQ(texel(s.object, 100, 0), 0x0000);
    EXPECT_EQ(texel(s.object, 0, 60), 0x0000);
    EXPECT_TRUE(s.object.source->keyed);
    // A hardware device draws from its own surface, brought up to date.
    EXPECT_NE(s.object.source, s.object.texture);
    // Equal pixels show that the load itself uploaded the source, with no further call.
    EXPECT_EQ(s.object.texture->pixels, s.object.source->pixels);
  }
  kyr::rdr::RDRreleaseDevice();
  kyr::rdr::RDRreset();
  // Classes 7 and 1: the 8-bit image keeps its indexes and shows its own colours.
  start({7, 1});
  ASSERT_EQ(TEXloadPath(4, "a8.bmp", 0), 1);
  const TextureObject& o = texSlots[4].object;
  EXPECT_TRUE(o.format.palettized);
  // The stored byte is the image's own index 1, not a colour.
  EXPECT_EQ(o.source->row(0)[1], 1);
  EXPECT_EQ(o.source->row(3)[3], 2);
  EXPECT_EQ(o.palette->entries[1].red, 255);
  EXPECT_EQ(o.palette->entries[1].blue, 0);
  EXPECT_EQ(o.palette->entries[2].blue, 255);
  ASSERT_EQ(TEXloadPath(5, "a24.bmp", 0), 1);
  // Class 1 has no alpha bit, so red stays 0x7C00 where class 5 gave 0xFC00.
  EXPECT_EQ(texel(texSlots[5].object, 1, 0), 0x7C00);  // 5-5-5 without alpha
  EXPECT_EQ(texel(texSlots[5].object, 5, 5), 0x001F);
}

TEST_F(Tex, NamesSharingFreeingAndFailedLoads) {
  file("Grp/c256/stone.bmp", BMPwrite(image8(), 8));
  file("plain.bmp", BMPwrite(image8(), 8));
  // This is the file kSystemTexture names, packed so that the load goes through the CNX branch.
  file("grp/system.cnx", [] {
    auto b = BMPwrite(image8(), 8);
    return CNXencode(b.data(), b.size());
  }());
  start({1, 2, 5, 7});
  ASSERT_EQ(TEXloadPath(7, "Grp\\c256\\stone.bmp", 0), 1);
  EXPECT_STREQ(texSlots[7].view.name, "stone.bmp");
  // The system texture came with the first load (CNX-packed).
  EXPECT_TRUE(texSlots[0].current);
  // Nothing here asked for slot 0; TEXloadPathEx fills it before the requested slot.
  EXPECT_STREQ(texSlots[0].view.name, "system.cnx");
  ASSERT_EQ(TEXloadPath(8, "plain.bmp", 0), 1);
  EXPECT_STREQ(texSlots[8].view.name, "plain.bmp");
  // Replacing, and a failed load leaving the slot empty and unnamed.
  ASSERT_EQ(TEXloadPath(8, "Grp\\c256\\stone.bmp", 0), 1);
  EXPECT_STREQ(texSlots[8].view.name, "stone.bmp");
  // The old texture was freed before the missing file was tried, so the slot ends empty instead of
  // keeping stone.bmp.
  EXPECT_EQ(TEXloadPath(8, "missing.bmp", 0), 0);
  EXPECT_FALSE(texSlots[8].current);
  EXPECT_STREQ(texSlots[8].view.name, "");
  EXPECT_EQ(texSlots[8].view.width, 0);
  // Slot numbers are checked.
  EXPECT_EQ(TEXloadPath(128, "plain.bmp", 0), 0);
  EXPECT_EQ(TEXfree(200), 0);
  // Freeing keeps the count; -1 empties 1..127 and keeps 0.
  texSlots[7].view.useCount = 3;
  EXPECT_EQ(TEXfree(-1), 1);
  EXPECT_FALSE(texSlots[7].current);
  // TEXfree clears the name, path and size but not the use count, so the 3 set above survives.
  EXPECT_EQ(texSlots[7].view.useCount, 3);
  EXPECT_TRUE(texSlots[0].current);
}

TEST_F(Tex, ReleaseAndReloadAroundADeviceChange) {
  file("Grp/c256/stone.bmp", BMPwrite(image8(), 8));
  start({5});
  ASSERT_EQ(TEXloadPath(9, "Grp\\c256\\stone.bmp", 0), 1);
  // Only the device's side goes; on a hardware device the source is a separate surface and stays.
  TEXreleaseAll();
  EXPECT_FALSE(texSlots[9].object.texture);
  EXPECT_TRUE(texSlots[9].object.source);
  // The device is made again and every texture reloaded from its full path.
  ASSERT_EQ(kyr::rdr::RDRcreateDevice(640, 480), 1);
  ASSERT_TRUE(texSlots[9].current);
  EXPECT_TRUE(texSlots[9].object.texture);
  // Red with its alpha bit shows that the pixels came back, not just an empty surface.
  EXPECT_EQ(texel(texSlots[9].object, 1, 0), 0xFC00);
  kyr::rdr::RDRreleaseDevice();
  kyr::rdr::RDRreset();
  // A software device: one surface for both, and still a texture in the slot.
  start({5}, false);
  ASSERT_EQ(TEXloadPath(9, "Grp\\c256\\stone.bmp", 0), 1);
  EXPECT_TRUE(texSlots[9].current);
  // Although nothing has to be copied here, TEXupload still takes the device texture, which keeps
  // current set.
  EXPECT_EQ(texSlots[9].object.source, texSlots[9].object.texture);
}

TEST_F(Tex, MalformedFilesAreRefused) {
  std::vector<uint8_t> good = BMPwrite(image8(), 8);
  // Copies the good file and overwrites bytes from an offset. In a BMP, offset 14 holds the header
  // size, 18 the width and 46 the colour count, all little-endian: 9C FF FF FF is -100, and 00 00
  // 01 00 is 65536 colours, whose entries alone need 262144 bytes.
  auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    std::vector<uint8_t> f = good;
    size_t i = at;
    for (uint8_t b : bytes) f[i++] = b;
    return f;
  };
  IndexedImage four = image8();
  // Keeps the indexes to 0 and 1 so that they fit in 4 bits; the file is well formed and is
  // refused for its depth alone.
  for (auto& p : four.pixels) p &= 1;
  std::vector<uint8_t> w16(100 * 60, 0);
  uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
  struct Case {
    const char* why;
    std::vector<uint8_t> data;
  } cases[] = {
      {"empty", {}},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
      {"rows cut", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"header size past the file", with(14, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"colour count past the file", with(46, {0x00, 0x00, 0x01, 0x00})},
      {"4-bit", BMPwrite(four, 4)},
      {"16-bit", BMPwrite16(10, 6, std::vector<uint16_t>(60, 1), masks)},
      {"negative width", with(18, {0x9C, 0xFF, 0xFF, 0xFF})},
      {"not a BMP", with(0, {'X'})},
      {"bad CNX", CNXwrap({0xFF, 0xFF, 0xFF}, 5000)},
  };
  start({1, 2, 5, 7});
  for (const Case& c : cases) {
    file("bad.bmp", c.data);
    // Every case reuses the name bad.bmp, so the log and the record of files already reported are
    // both cleared; a message from an earlier case must not count for this one.
    plat::clearDebugLog();
    plat::forgetToldBadFiles();
    EXPECT_EQ(TEXloadPath(10, "bad.bmp", 0), 0) << c.why;
    EXPECT_TRUE(plat::debugLogHas("cannot use C:\\bad.bmp (")) << c.why;  // named on standard error
    EXPECT_FALSE(texSlots[10].current) << c.why;
  }
  // The pixels follow the header's own size and its colours: a 56-byte header loads.
  file("long.bmp", BMPwrite(image8(), 8, 56, 3));
  ASSERT_EQ(TEXloadPath(10, "long.bmp", 0), 1);
  // Right colours prove that the table and rows were found behind the longer header; a wrong start
  // would shift them.
  EXPECT_EQ(texel(texSlots[10].object, 1, 0), 0xFC00);
  EXPECT_EQ(texel(texSlots[10].object, 7, 7), 0x801F);
}

TEST_F(Tex, EngineAndBlittersReachTheSlots) {
  file("plain.bmp", BMPwrite(image8(), 8));
  start({1, 2, 5, 7});
  TEXregister();
  // The kyr:: functions are the engine's side and reach the slots through the table TEXregister
  // filled.
  EXPECT_EQ(kyr::TEXloadPath(11, "plain.bmp", 5), 1);
  // This points into the static slot table, so it stays valid after the slot is freed and can be
  // read again at the end.
  kyr::KyrTexSlot* v = kyr::TEXslot(11);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->width, 128);
  EXPECT_STREQ(v->name, "plain.bmp");
  EXPECT_FALSE(kyr::TEXslot(128));
  char name[64];
  EXPECT_STREQ(kyr::TEXmakeName256("stone.bmp", name, sizeof name), "c256\\stone.bmp");
  // A software draw into the source shows on the device's surface after its upload.
  int dummy;
  // 0x8000 plus a slot number names a texture's source surface to the display layer.
  plat::DDSurfaceRef src = kyr::dgl::DGLdestSurface(0x8000 + 11, &dummy);
  ASSERT_EQ(src, texSlots[11].object.source);
  src->row(2)[4] = 0x55;
  // Byte 4 of the row is the low byte of texel 2, which is blue 0x801F, so the device's copy still
  // holds 0x1F.
  EXPECT_NE(texSlots[11].object.texture->row(2)[4], 0x55);
  // Runs the upload hook, which copies the whole source to the device's surface.
  kyr::dgl::DGLtextureDrawn(11);
  EXPECT_EQ(texSlots[11].object.texture->row(2)[4], 0x55);
  kyr::TEXfree(11);
  EXPECT_EQ(v->width, 0);
  // With current reset the surface hook returns null, so a freed slot is no longer a draw target.
  EXPECT_FALSE(kyr::dgl::DGLdestSurface(0x8000 + 11, &dummy));
}

// The same image looks the same in every class when the device draws it.
TEST_F(Tex, EveryClassShowsTheImagesColours) {
  file("a8.bmp", BMPwrite(image8(), 8));
  file("a24.bmp", image24());
  // Offering one class at a time forces both the 8-bit and the 24-bit image into it.
  for (int cls : {1, 2, 5, 7}) {
    for (const char* name : {"a8.bmp", "a24.bmp"}) {
      kyr::rdr::RDRreleaseDevice();
      kyr::rdr::RDRreset();
      // Set before the display is opened, because the pixel values expected below are in 5-6-5.
      plat::ddSetDisplayFormat(plat::kRgb565);
      start({cls});
      ASSERT_EQ(TEXloadPath(3, name, 0), 1) << cls << name;
      EXPECT_EQ(texSlots[3].object.cls, cls);
      plat::D3DDevice& dev = *kyr::rdr::rdrState.device;
      plat::DDSurface& back = *kyr::dgl::dglSlots[1].surface;
      // Green occurs nowhere in the image, so a pixel that is still green was not drawn.
      plat::ddFill(back, nullptr, 0x07E0);
      plat::d3dClearZ(dev, {0, 0, 640, 480});
      plat::d3dSetTexture(dev, texSlots[3].current);
      plat::d3dSetState(dev, plat::D3DState::ColorKey, 1);
      // The rectangle is 128 x 64, the texture's own size, so each screen pixel shows the texel at
      // the same position.
      plat::D3DTLVertex v[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                                {128, 0, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0},
                                {0, 64, 0.5f, 1, 0xFFFFFFFF, 0, 0, 1},
                                {128, 64, 0.5f, 1, 0xFFFFFFFF, 0, 1, 1}};
      // Two triangles share the edge between corners 1 and 2 and together cover the rectangle.
      uint16_t idx[6] = {0, 1, 2, 3, 2, 1};
      ASSERT_TRUE(plat::d3dDrawTL(dev, plat::D3DPrimitive::TriangleList, v, 4, idx, 6));
      auto px = [&](int x, int y) { return uint16_t(back.row(y)[2 * x] | back.row(y)[2 * x + 1] << 8); };
      EXPECT_EQ(px(1, 0), 0xF800) << cls << name;  // red
      EXPECT_EQ(px(5, 5), 0x001F) << cls << name;  // blue
      // The keyed texel is skipped and the green fill shows through.
      EXPECT_EQ(px(0, 0), 0x07E0) << cls << name;  // black is the colour key
    }
  }
}
