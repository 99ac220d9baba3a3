// The program draws its scene: a start-up script that resets the cameras, loads a
// model and places a plate and the model in the world shows both in its frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/ovl.h"
#include "kyr4_1/tactics/apptesting.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/png.h"
#include "tools/writers/cxfwriter.h"
#include "tools/writers/gsqasm.h"

namespace {

// Sets a 32-bit field of the running task's record: flags, display part.
std::string field(int offset, const std::string& value) {
  return "  op 4 0x80 " + std::to_string(offset) + " 0\n  " + value + "\n";
}
std::string place(const char* x, uint32_t displayFlags, uint32_t cel) {
  std::string s = field(0, ".w32 1") + field(156, ".w32 " + std::to_string(displayFlags)) +
                  field(160, ".w32 " + std::to_string(cel)) + field(168, std::string(".f32 ") + x) +
                  field(172, ".f32 0") + field(176, ".f32 0");
  for (int i = 0; i < 3; i++) s += field(180 + 4 * i, ".f32 1.5");
  for (int i = 0; i < 4; i++) s += field(208 + 4 * i, ".w32 0xFFFF0000");
  return s + "  jump 0x10 17 loop\n";
}

TEST(Kyr4_1Program, DrawsThePlateAndTheModelItsScriptPlaces) {
  std::string src =
      "entry main\n"
      "label main\n"
      "  op 0x16 0              # cameras and light\n"
      "  op 0x16 5 0 0x90       # camera 0 stands 40 units off the origin, applied\n"
      "  .f32 40\n"
      "  op 0x17 8 0x11 0       # model slot 1\n"
      "  .w32 1\n"
      "  .addr cube\n"
      "  jump 0x10 5 plate 0    # the plate's and the model's tasks\n"
      "  jump 0x10 5 model 0\n"
      "label loop\n"
      "  op 0x10 11\n"
      "  jump 0x10 17 loop\n"
      "label plate\n" +
      place("-3", 0x10005, 0) + "label model\n" + place("3", 10, 1) +
      "label cube\n"
      "  .text \"cube.cxf\"\n";
  GsqAsm a;
  std::string err;
  ASSERT_TRUE(GSQassemble(src, a, &err)) << err;
  KyrDisc d = KYRdefaultDisc();
  d.startup = a.image(GsqAsm::RSQ, ovlBankTable[1].id);
  std::string disc = writeDiscFolder(d);
  CxfWSpec cube;
  cube.roots = {CXFWcube(1, {{64, 255, 64, 255, 0}}, -1)};
  std::vector<uint8_t> f = CXFWbuild(cube);
  ASSERT_TRUE(plat::writeHostFile(disc + "/Kyr4_1/cube.cxf", std::string(f.begin(), f.end())));
  plat::Sandbox box;
  std::string out = box.scratch() + "/frames";
  std::string cmd = "'" + plat::programsDir() + "/Kyr4_1' --headless --prefix '" + box.prefix() + "' --disc '" +
                    disc + "' --frames 3 --frames-out '" + out + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  plat::PngImage png;
  ASSERT_TRUE(plat::readPng(out + "/frame000003.png", png, nullptr));
  // The eye stands 40 units before the origin: the plate left of the centre, the cube
  // right of it, nothing at the edges.
  int red = 0, lit = 0, edge = 0;
  for (int y = 0; y < png.height; y++)
    for (int x = 0; x < png.width; x++) {
      const uint8_t* p = &png.rgb[size_t(3 * (y * png.width + x))];
      bool any = p[0] || p[1] || p[2];
      if (x < 320 && p[0] > 200 && p[1] < 50 && p[2] < 50) red++;
      if (x > 320 && p[1] > p[0] && p[1] > p[2]) lit++;
      if (any && (x < 8 || x >= png.width - 8)) edge++;
    }
  EXPECT_GT(red, 1000);
  EXPECT_GT(lit, 1000);
  EXPECT_EQ(edge, 0);
  std::error_code ec;
  std::filesystem::remove_all(disc, ec);
}

}  // namespace
