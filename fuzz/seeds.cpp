// Writes the seed corpora of the fuzz targets: one small valid file of each kind and
// the edge cases the readers' tests build, made by the writers in tools/, one folder
// a target.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/ovl.h"
#include "engine/svd.h"
#include "menu/grp.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "tools/writers/anmwriter.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/cxfwriter.h"
#include "tools/writers/fldwriter.h"
#include "tools/writers/gcswriter.h"
#include "tools/writers/gsqasm.h"
#include "tools/writers/imgwriter.h"
#include "tools/writers/itemwriter.h"
#include "tools/writers/savwriter.h"
#include "tools/writers/mapwriter.h"
#include "tools/writers/mlkwriter.h"
#include "tools/writers/msqasm.h"
#include "tools/writers/sqasm.h"
#include "tools/writers/tacwriter.h"
#include "tools/writers/kmapwriter.h"
#include "tools/writers/wlkwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Set once in main before a generator runs; put builds each path from it as folder, target, name.
std::string gOut;
// Turns false at the first failed write and stays so; main turns it into the exit code after the
// last generator.
bool gOk = true;

void put(const std::string& target, const std::string& name, const Bytes& bytes) {
  // The write stands left of && so that it still happens when an earlier one failed; with gOk
  // first, one failure would skip the files after it.
  gOk = plat::writeHostFile(gOut + "/" + target + "/" + name, std::string(bytes.begin(), bytes.end())) && gOk;
}
void putText(const std::string& target, const std::string& name, const std::string& text) {
  put(target, name, Bytes(text.begin(), text.end()));
}
// Puts a target's selector byte in front of the file. The save, sav2d and wlk targets read data[0]
// as their choice and take the file from data + 1.
Bytes with(uint8_t first, const Bytes& rest) {
  Bytes b(rest.size() + 1);
  b[0] = first;
  std::copy(rest.begin(), rest.end(), b.begin() + 1);
  return b;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Bytes of i * step / 3, cut to eight bits. Step 1 gives 0 0 0 1 1 1 2 and so on, starting over
// after 768 bytes; step 17 gives 0 5 11 17.
Bytes ramp(size_t n, int step = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = uint8_t(i * step / 3);
  return b;
}

// Pixels step by 7 modulo colours, so an index stays inside the palette, which gets exactly
// colours entries. As 7 shares no factor with 2, 16 or 256, the run visits each colour before
// repeating. colours must not pass 256, since a pixel is one byte.
IndexedImage picture(int w, int h, int colours) {
  IndexedImage img;
  img.width = w;
  img.height = h;
  for (int i = 0; i < w * h; i++) img.pixels.push_back(uint8_t((i * 7) % colours));
  for (int c = 0; c < colours; c++) img.paletteRgb.insert(img.paletteRgb.end(), {uint8_t(c), uint8_t(255 - c), 9});
  return img;
}

void codecs() {
  Bytes words = text("The menu's pages, titles and texts repeat: page page page title title text.");
  put("gcs", "text", GCSencode(words.data(), words.size()));
  // The temporary ramp lives until the whole statement ends, so the pointer taken from it holds
  // through the call.
  put("gcs", "ramp", GCSencode(ramp(600).data(), 600));
  // A null pointer goes with length 0 here, the smallest input the encoder can be given.
  put("gcs", "empty", GCSencode(nullptr, 0));
  put("cnx", "text", CNXencode(words.data(), words.size()));
  // Longer than the 768 bytes after which ramp repeats, so the encoder meets the same run several
  // times.
  Bytes r = ramp(3000);
  put("cnx", "segments", CNXencode(r.data(), r.size(), 512));
  put("cnx", "zeros", CNXencode(Bytes(5000).data(), 5000));
  put("cnx", "empty", CNXwrap({}, 0));
}

void archives() {
  Bytes song = text("plain member");
  Bytes packed = CNXencode(ramp(300).data(), 300);
  Bytes inner;
  // Packed first because its finished bytes become the member sub.fld of the outer archive, which
  // makes an archive within an archive. The same compressed bytes sit in both, under the
  // extensions .cnx and .cfs.
  FLDpack("sub", {{"in.txt", text("inside")}, {"b.cnx", packed}}, inner);
  Bytes outer;
  // empty.bin has no bytes, so the archive also holds a zero-length member between two filled
  // ones.
  FLDpack("dat", {{"a.txt", song}, {"b.cfs", packed}, {"empty.bin", {}}, {"sub.fld", inner}}, outer);
  put("fld", "nested", outer);
  Bytes flat;
  FLDpack("", {{"one.dat", ramp(40)}}, flat);
  put("fld", "flat", flat);
  Bytes none;
  FLDpack("x", {}, none);
  put("fld", "none", none);
}

void images() {
  put("image", "bmp8", with(0x00, BMPwrite(picture(9, 5, 256), 8)));
  put("image", "bmp4", with(0x18, BMPwrite(picture(7, 3, 16), 4)));
  put("image", "gmp8", with(0x01, GMPwrite(picture(10, 4, 256), 8)));
  put("image", "gmp4", with(0x21, GMPwrite(picture(5, 6, 16), 4, 12)));
  Bytes gmp = GMPwrite(picture(16, 16, 256), 8);
  // The picture is written as a whole .gmp first and compressed afterwards, so a reader has to
  // unpack it before it can parse the header.
  put("image", "cnx", with(0x02, CNXencode(gmp.data(), gmp.size())));
  put("kyrimage", "bmp8", with(0x00, BMPwrite(picture(9, 5, 256), 8, 124)));
  put("kyrimage", "bmp8pal", with(0x06, BMPwrite(picture(30, 4, 16), 8, 40, 16)));
  put("kyrimage", "bmp1", with(0x00, BMPwrite(picture(13, 3, 2), 1)));
  // 45 bytes are 5 by 3 pixels of three bytes.
  put("kyrimage", "bmp24", with(0x04, BMPwrite24(5, 3, ramp(45, 17))));
  std::vector<uint16_t> px16(12, 0x7C1F);
  // Channel masks of 5, 6 and 5 bits. The pixel 0x7C1F falls apart under them into red 15, green
  // 32 and blue 31.
  const uint32_t m565[3] = {0xF800, 0x07E0, 0x001F};
  put("kyrimage", "bmp16", with(0x08, BMPwrite16(4, 3, px16, m565)));
  put("kyrimage", "paths", with(0x01, SPRwrite(8, 8, {{{0, 0, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}}},
                                                     {{3, 3, {{1, 1}}}, {-2, 0, {{-1, 0}}}}})));
  // The menu's own images: even rows at every depth, a top-down one, and a .gcs.
  std::vector<uint8_t> px(size_t(GRProwBytes(6, 32)) * 4, 0x5A);
  // 256 entries cover the largest index an 8-bit pixel can hold; the same table is passed at the
  // other depths too.
  std::vector<plat::RgbQuad> table(256, plat::RgbQuad{1, 2, 3, 0});
  for (int depth : {4, 8, 16, 24, 32})
    put("menuimage", "gmp" + std::to_string(depth), with(0x01, GRPwriteGmp(5, 4, depth, table.data(), px.data())));
  // The negative height marks the row order, not the amount of data: four rows are still taken
  // from px, which was sized for 6 pixels at 32 bits and so covers the smaller images here.
  put("menuimage", "topdown", with(0x31, GRPwriteGmp(5, -4, 8, table.data(), px.data())));
  Bytes menuGmp = GRPwriteGmp(6, 4, 8, table.data(), px.data());
  put("menuimage", "gcs", with(0x82, GCSencode(menuGmp.data(), menuGmp.size())));
  put("menuimage", "bmp8", with(0x00, BMPwrite(picture(9, 5, 256), 8)));
  put("menuimage", "bmp4", with(0x90, BMPwrite(picture(7, 3, 16), 4)));
  put("kyrlauncher", "bmp8", BMPwrite(picture(24, 18, 256), 8));
  put("kyrlauncher", "bmp4", BMPwrite(picture(7, 5, 16), 4, 40, 16));
  put("kyrlauncher", "bmp24", BMPwrite24(5, 3, ramp(45, 17)));
  put("cel", "three", CELwrite({{0, 0, 8, 8, 4, 4}, {8, 0, 8, 16, -1, 9}, {2, 3, 4, 5, 0, 0}}));
  put("cel", "empty", CELwrite({}));
  Bytes noEnd = CELwrite({{1, 2, 3, 4, 5, 6}});
  // Forces the length to 24 bytes, the room of six 32-bit values, so that the list stops without
  // whatever the writer puts behind its one record.
  noEnd.resize(24);
  put("cel", "noend", noEnd);
}

void sound() {
  WlkEntry a;
  a.data = ramp(64);
  WlkEntry b;
  b.flags = 0xE1;
  b.rate = 11025;
  b.volume = -300;
  b.pan = 200;
  b.data = ramp(128, 5);
  // An entry with no data and a rate of 0, placed last in the first archive so that a reader meets
  // both zeros after two ordinary entries.
  WlkEntry empty;
  empty.rate = 0;
  put("wlk", "v0200", with(0xFF, WLKbuild(WlkLayout::V0200, {a, b, empty})));
  // The target hands a first byte other than 0xFF on as the entry number, so this seed asks for
  // entry 1, while the 0xFF ones read the whole bank.
  put("wlk", "flags", with(0x01, WLKbuild(WlkLayout::V0200, {a, b}, 3)));
  put("wlk", "old", with(0xFF, WLKbuild(WlkLayout::Old, {b, a})));
  Bytes notes;
  // Three notes one after another on channel 0: note on at delta 0 with velocity 0x40, note off
  // 0x30 = 48 ticks later. At 96 ticks a quarter note that is an eighth; at 480 it is a tenth of a
  // quarter.
  for (uint8_t k : {60, 64, 67}) {
    notes.insert(notes.end(), {0x00, 0x90, k, 0x40});
    notes.insert(notes.end(), {0x30, 0x80, k, 0x00});
  }
  // Program change to 5, a tempo event of 0x07A120 = 500000 microseconds a quarter note, and 16
  // ticks later controller 7 (volume) set to 100.
  Bytes track2 = {0x00, 0xC0, 0x05, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x10, 0xB0, 0x07, 0x64};
  // Both tracks need the end-of-track event FF 2F 00 before they go into a file; it is appended
  // here once, after the last note.
  for (Bytes* t : {&notes, &track2}) t->insert(t->end(), {0x00, 0xFF, 0x2F, 0x00});
  Bytes smf0 = SMFbuild(0, 96, {notes});
  Bytes smf1 = SMFbuild(1, 480, {track2, notes});
  put("mlk", "songs", with(0x01, MLKbuild({{0, smf0}, {1, smf1}})));
  // Here the song is compressed before it goes into the archive, so the member is packed and the
  // archive around it is not.
  put("mlk", "packed", with(0x80, MLKbuild({{1, CNXencode(smf1.data(), smf1.size())}})));
  put("mlk", "none", with(0x00, MLKbuild({})));
}

// Slot files and the registry file as our own programs write them.
void written() {
  plat::Sandbox sb;
  static uint32_t flags[64];
  static int32_t vars[4096];
  static char folder[260] = "C:\\SAVE";
  // The folder must exist on the host before SVDwrite puts a slot file there.
  mkdir((sb.driveC() + "/SAVE").c_str(), 0755);
  for (SvdBuildKind kind : {SVD_BUILD_3D, SVD_BUILD_2D}) {
    // The product wraps modulo 2^32, so the words differ in their bit patterns; word 0 stays
    // clear.
    for (int i = 0; i < 64; i++) flags[i] = 0x9249249u * uint32_t(i);
    // Values start at -900 and turn positive at index 25 (25 * 37 - 900 = 25), so both signs are
    // saved.
    for (int i = 0; i < 4096; i++) vars[i] = i * 37 - 900;
    // The counts must match those the save target passes for the same build, or the file would be
    // read against other stores. Flags are counted in bits: 64 words of 32 make the 2048 of the 2D
    // build.
    SVDinit(kind, SvdStores{flags, kind == SVD_BUILD_3D ? 256u : 2048u, vars, kind == SVD_BUILD_3D ? 256u : 4096u,
                            folder});
    // The puts follow the order in which the target gets them back: flags 0 to 255, vars 0 to 255,
    // then the byte block. The image has to be filled before SVDwrite stores it.
    SVDbegin(1);
    SVDputFlags(0, 255);
    SVDputVars(0, 255);
    Bytes block = ramp(100);
    SVDputBytes(block.data(), uint32_t(block.size()));
    SVDwrite();
    // SVDslotPath answers with a Windows path, so the part after the last backslash is joined to
    // the sandbox's host folder.
    std::string path = SVDslotPath(1), bytes;
    plat::readHostFile(sb.driveC() + "/SAVE/" + path.substr(path.rfind('\\') + 1), bytes);
    // Bit 7 picks the 2D build in the target and the low two bits the slot: 0x81 is 2D, slot 1,
    // and 0x01 is 3D, slot 1.
    uint8_t first = kind == SVD_BUILD_2D ? 0x81 : 0x01;
    put("save", kind == SVD_BUILD_2D ? "fernel2" : "kyr4_1", with(first, Bytes(bytes.begin(), bytes.end())));
  }
  // Selector 0x02 means the 3D build and slot 2; the file itself is four bytes long, too short for
  // the blocks the target asks for.
  put("save", "short", with(0x02, {8, 0, 0, 0}));

  using namespace plat;
  // One handle serves both keys in turn, closed before it is opened again. Between them the two
  // keys put a binary, a DWORD and string values under two roots.
  HKey k = 0;
  regCreateKey(HKEY_CURRENT_USER, "Software\\Talvero\\SystemInfo", &k, nullptr);
  uint8_t lang = 0x11;
  regSetValue(k, "Language", REG_BINARY, &lang, 1);
  uint32_t dw = 80;
  regSetValue(k, "WavVolume", REG_DWORD, &dw, 4);
  static const char path[] = "C:\\Talvero\\Kyr4_1";
  // sizeof counts the closing zero, which a REG_SZ value includes; for DisplayName below that
  // makes 8 letters and 1 zero, 9 bytes.
  regSetValue(k, "Path", REG_SZ, path, sizeof path);
  regCloseKey(k);
  regCreateKey(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GP25", &k, nullptr);
  static const char name[] = "Gramport";
  regSetValue(k, "DisplayName", REG_SZ, name, sizeof name);
  regCloseKey(k);
  // The text form is read from the sandbox's own registry file after both keys are closed, so the
  // seed has the layout the registry code writes.
  std::string reg;
  readHostFile(sb.prefix() + "/registry.txt", reg);
  put("registry", "written", Bytes(reg.begin(), reg.end()));
}

void textFiles() {
  putText("drives", "default", "C: fixed drive_c\n");
  putText("drives", "kinds",
          "C: fixed drive_c\nD: cdrom disc\nA: removable size=1440 nomedia\nE: removable size=100 media\n"
          "N: network net\nR: ramdisk ram\n# a comment\n");
  putText("input", "keys", "0 +RIGHT\n30 -RIGHT +Z\n31 -Z\n");
  putText("input", "stall", "0 +RIGHT\n3 stall=40\n4 stall=3000 -RIGHT\n5 stall=0 stall=16\n");
  // The label, del and goto form a loop that ends once the file is gone, so an interpreter has to
  // carry out the delete to get past it. Lines end in CR LF, as batch files do.
  putText("batch", "uninstall",
          ":Repeat\r\ndel \"C:\\Talvero\\Gramport Vol.25\\gpuninst.exe\"\r\n"
          "if exist \"C:\\Talvero\\Gramport Vol.25\\gpuninst.exe\" goto Repeat\r\n"
          "echo Y | del \"C:\\Talvero\\Gramport Vol.25\\*.*\"\r\nrmdir \"C:\\Talvero\\Gramport Vol.25\"\r\n"
          "rmdir \"C:\\Talvero\"\r\ndel \"\\run.bat\"\r\n");
  // The file's backslashes are escaped twice, for C++ and for the desktop entry format: it
  // contains a\sb, where \s stands for a space, and C:\\a.exe, which means one backslash.
  putText("batch", "link",
          "[Desktop Entry]\nType=Application\nName=a\nComment=a\\sb\nExec=\"/x\"\n"
          "X-Gramport-Target=C:\\\\a.exe\nX-Gramport-WorkDir=C:\\\\\n");
  putText("input", "all",
          "0 +LMB move=3,-2 at=100,200 joy0.x=0 joy0.pov=9000 +joy0.b3 joy1.name=Pad joy1.ff=1\n"
          "2 -LMB +RMB +MMB +0x2C +NUMPAD4 lost focus=0 # comment\n"
          "3 focus=1 lost=joy0 lost=mouse joys=1 +F5 +LSHIFT joy0.rz=65535 joy0.s1=1\n");
}

void maps() {
  MapLayer l;
  l.width = 6, l.height = 5;
  // 30 cells fill the 6 by 5 layer exactly. The third value is true for cells 0, 7, 14, 21 and 28.
  for (int i = 0; i < 30; i++) l.cells.push_back(MAPWcell(i % 3, i % 5, i % 7 == 0));
  put("map", "small", with(0, MAPWbuild(l)));
  put("map", "shadow", with(3, MAPWbuild(l)));
  // Changed after the first two maps are written, so they keep the default. The value lies 16
  // below 2^32: adding 16 or more in 32 bits wraps round to a small number.
  l.listing = 0xFFFFFFF0;
  put("map", "listing", with(0, MAPWbuild(l)));
}

void models() {
  CxfWSpec c;
  c.version = 210;
  c.names = {"stone.bmp"};
  c.pointers = {16};
  // The second root is left as the spec's default, so the first one has a bare sibling. The size
  // must be final before r is taken, since growing the vector later would leave the reference
  // dangling.
  c.roots.resize(2);
  CxfWNode& r = c.roots[0];
  // A unit square: four corners of three numbers each, one shared normal and four texture pairs,
  // joined by a single four-cornered face below.
  r.vertices = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  r.normals = {0, 0, -1};
  r.coords = {0, 0, 1, 0, 1, 1, 0, 1};
  r.materials = {{255, 255, 255, 255, 0}};
  CxfWFace q;
  q.corners = 4, q.vertex[1] = 1, q.vertex[2] = 2, q.vertex[3] = 3, q.texture = 0, q.coordBlock = 0;
  r.faces = {q};
  r.children.resize(1);
  put("cxf", "tree", with(0, CXFWbuild(c)));
  AnmWSpec a;
  a.length = 10;
  a.tableA = {4};
  a.tableB = 1;
  a.tracks.resize(2);
  // In the frame, w, x, y, z order of RotationKey this goes from no turn at frame 0 to a half turn
  // about z at frame 10. The second track has a single scale key at frame 3, which holds before
  // and after that frame alike.
  a.tracks[0].rotation = {{0, 1, 0, 0, 0}, {10, 0, 0, 0, 1}};
  a.tracks[0].position = {{0, 0, 0, 0}, {5, 1, 2, 3}};
  a.tracks[1].scale = {{3, 2, 2, 2}};
  put("cxf", "anim", with(1, ANMWbuild(a)));
}

void saves2d() {
  SavFile sys = SAVWnew(SavKind::System);
  put("sav2d", "system", with(0, SAVWbuild(sys)));
  SavFile slot = SAVWnew(SavKind::Slot);
  // The selectors 0, 1 and 2 in this function match the target's three files: settings, slot and
  // cleared save.
  slot.key = 0x5A5A;
  slot.words[27] = 4;
  put("sav2d", "slot", with(1, SAVWbuild(slot)));
  SavFile cleared = SAVWnew(SavKind::Cleared);
  cleared.key = 99;
  cleared.words[27] = 40, cleared.words[88] = 12;
  // 0x901 is the fixed item the target builds into its own item.sq, and 0x120000 below has 0x12,
  // its one base, above bit 15. Other numbers would find nothing there to import.
  cleared.words[1024] = 0x901;
  cleared.words[1032] = 0x1FF, cleared.words[1033] = 0x120000;
  put("sav2d", "cleared", with(2, SAVWbuild(cleared)));

  ItemSqSpec spec;
  ItemRecord potion{};
  potion.code = 0x901, potion.icon = 3, potion.ench[0] = 8 | 2;
  spec.fixed[0x901] = potion;
  spec.fixedNames[0x901] = "Potion";
  spec.bases[0x12] = ItemSqBase{20, 10, 32, 500, 80, "Sword", {}};
  spec.prefixes[0] = ItemSqAffix{};
  // The shift binds before the |, so this key is 10 and the suffix key below is 15.
  spec.prefixes[1 << 3 | 2] = ItemSqAffix{16, 5, "Cold", {}};
  spec.suffixes[1 << 3 | 7] = ItemSqAffix{8 | 7, 5, "of Ages", {}};
  // Eight codes of four bytes, lowest byte first: 0x80120000 is stored as 00 00 12 80. The item
  // file is appended behind them and so starts at byte 32.
  Bytes codes(32, 0);
  // Mixes codes that use entries set above, such as 0x901 and base 0x12, with ones this spec was
  // given nothing for, such as 0xF01 and base 0x70.
  const uint32_t cs[8] = {0x901, 0x80120000, 0x8012120F, 0x80000000, 0x80700000, 0x1FF, 0x80121000, 0xF01};
  for (int i = 0; i < 8; i++)
    for (int k = 0; k < 4; k++) codes[4 * i + k] = uint8_t(cs[i] >> (8 * k));
  Bytes sq = ITMWbuild(spec);
  codes.insert(codes.end(), sq.begin(), sq.end());
  put("itemsq", "small", codes);
}

void scripts() {
  // var1 = 5; if var1 == 5 goto ok (a relocated address); var2 = 1; ok: var3 = 7
  GsqAsm a;
  a.entry("start");
  // The address of ok is used before the label exists, so it is settled when the image is built.
  // The closing jump goes back to ok, which keeps the script from running past its end.
  a.label("start").op(2, 0x40, 1, 5).op(6, 0x41, 1, 5).addr("ok").op(2, 0x40, 2, 1);
  a.label("ok").op(2, 0x40, 3, 7).op(0x10, 11).jump(0x10, 17, "ok");
  for (int bank : {1, 3, 8}) {
    uint16_t id = ovlBankTable[bank].id;
    // The table is indexed by bank, while the selector counts from zero: banks 1, 3 and 8 become
    // 0, 2 and 7. The staged seeds set the top two bits as well, giving 0xC0, 0xC2 and 0xC7.
    uint8_t sel = uint8_t(bank - 1);
    put("ovl", "rsq" + std::to_string(bank), with(sel, a.image(GsqAsm::RSQ, id)));
    put("ovl", "staged" + std::to_string(bank), with(sel | 0xC0, a.image(GsqAsm::RSQ, id)));
    Bytes fsq = a.image(GsqAsm::FSQ, id, 0x41000000);
    put("ovl", "fsq" + std::to_string(bank), with(sel, CNXencode(fsq.data(), fsq.size())));
  }
  put("gsq", "loop", a.image(GsqAsm::RSQ, 0x10));
  // A call, a return, a counted loop and a switch through a table.
  GsqAsm b;
  b.entry("main");
  // The call to sub comes first, then a loop with a count of 3 back to main, then the switch,
  // whose table t0, t1 must follow its instruction directly.
  b.label("main").jump(0x10, 18, "sub").op16(0x10, 22, 3).addr("main").op(0x10, 25, 1).addr("t0").addr("t1");
  b.label("t0").op(0x02, 0x41, 1, 1).op(0x10, 11).jump(0x10, 17, "main");
  b.label("t1").op(0x10, 12, 0, 2).jump(0x10, 17, "t0");
  b.label("sub").op(0x02, 0x41, 2, 3).op(0x10, 21);
  Bytes img = b.image(GsqAsm::RSQ, 0x10);
  put("gsq", "calls", CNXencode(img.data(), img.size()));
  // The cameras: reset, a pose from immediates with apply, an eased move, the hold jump.
  GsqAsm c;
  c.entry("main");
  c.label("main").op(0x16, 0).op(0x16, 4, 1, 0x95);
  // The pose as raw IEEE floats: 1, 0, 0, 0, 0.5, 0 and 10.
  for (uint32_t f : {0x3F800000u, 0u, 0u, 0u, 0x3F000000u, 0u, 0x41200000u}) c.word(f);
  c.op(0x16, 9, 1).word(8).op(0x16, 10, 1, 1).jump(0x16, 11, "main", 1, 0);
  c.label("wait").op(0x10, 11).jump(0x10, 17, "wait");
  put("gsq", "camera", c.image(GsqAsm::RSQ, 0x10));
}

// Message texts and 2D scripts: markup of every kind, text jumps and calls, and a
// script of graphics instructions.
std::string code(uint8_t c, uint16_t v = 0) { return std::string{'@', char(c), char(v), char(v >> 8)}; }

void messages() {
  // A markup code is four bytes: @, the code, then its value with the low byte first, so code(3,
  // 0x8004) is 40 03 04 80. Zero bytes are part of the text, which is why strings are joined here
  // and not C strings.
  SqAsm t;
  t.label("t").text(code(11, 0) + code(1, 1) + code(9, 1) + code(2, 1) + "Hi " + "\x82\xa0" + code(5) +
                    code(20, 2) + code(3, 0x8004) + code(14, 0x0600) + code(18, 3) + "@@" + code(4) + code(0));
  t.label("jump").text(code(17, 0));
  t.label("sub").text("sub" + code(22));
  t.label("tbl").w16(2).w16(1);
  Bytes f = t.bytes();
  put("msq", "text", f);
  SqAsm g;
  g.label("main").op(0x11, 18, 1, 4).op(0x11, 17, 0, 2).w32(0).op(0x11, 24, 7).op(0x11, 23, 7);
  g.op(0x11, 50, 17, 2).w16(0).w16(0).w16(100).w16(100).op(0x11, 37).op(0x11, 1).w32(0);
  g.op16(0x11, 7, 20).w16(64).w16(64).w16(16).w16(16).op16(0x11, 11, 20).w32(5).op16(0x11, 10, 20);
  g.op(0x11, 1).w32(0);
  f = g.bytes();
  put("msq", "graphics", f);
}

}  // namespace

// The corps data image: equipment with skills and elements, members in a squad, a
// monster row and a mission.
void corps() {
  // The records refer to one another: member 1 equips items 41 and 40, and item 40 lists skill 60,
  // which has its own skill and step lines. A reader following them gets from one table into the
  // next.
  Bytes image;
  TACbuildImage(
      "item 40 slot=1 mask=0x3 power=5 elements=10,-128 attackBits=0x3 skills=60,0x8046 gains=4,1\n"
      "item 41 slot=0 mask=0x1 defence=-100\nitem 3 price=5 power=30\nskill 1 60 uses=3 steps=1\n"
      "step 1 60 0 mode=50 effect=1\nmember 1 level=20 equip=41,40 baseStats=1,2,3\nmember 2 level=5\n"
      "monster 3 level=4\nmission 0 level=9 name=\"M\"\n",
      image, nullptr);
  put("corps", "small", image);
}

// Scripts of the corps group's map, status-display and tool commands.
void corpsCommands() {
  GsqAsm a;
  std::string err;
  // Operands that do not fit the op line follow it as .b8, .w16 and .w32 data, and .addr main
  // leaves an address to relocate. The wait loop at the end keeps control inside the script.
  GSQassemble(
      "entry main\nlabel main\n"
      "op 0x1F 34 1 56\n.w32 1\nop 0x1F 27 0\nop16 0x1F 22 1\n.w16 42 0\nop 0x1F 23 83 4\n.w16 10 20 30 40\n"
      "op 0x1F 23 16 2\nop 0x1F 24 2 1\n.b8 2 3\n.w16 7\nop16 0x1F 25 0\n.w16 -1 5\n.addr main\n"
      "op 0x1F 26 16\n.w16 1 2\nop 0x1F 27 1\nop 0x1F 28 1 32\n.b8 1 2 3 4\nop 0x1F 29 0 32\n"
      "op 0x1F 30 1 32\n.w16 4 0\nop 0x1F 30 2 32\n.w16 1\n.b8 40 0\nop 0x1F 30 19\n.w16 0 200\n.addr main\n"
      "op 0x1F 30 32 32\n.w16 1 2\n.w16 1 0\nop 0x1F 31 34 0\n.w16 5 0\nop 0x1F 32 3\nop 0x1F 33 16 16\n.w16 3 0\n"
      "op16 0x1F 36 0x0111\n.b8 124 128 132 118\n.b8 76 80 84 0\nop 0x1F 27 3\nop 0x1F 35\n"
      "label wait\nop 0x10 11\njump 0x10 17 wait\n",
      a, &err);
  put("corpscmd", "all", a.image(GsqAsm::RSQ, 0x10));
}

void kmaps() {
  KMapWFile f;
  std::string err;
  KMAPWparse(
      "start 0 0 0\nblock 0 0 0 2 2 1\n1/ES/0 1/WE/0\n1/N/0 -1/-/0\nlink 1 0 E 00 2 0 0\n"
      "block 10 0 0 2 1\n1/E/0 1/WE/1\nlink 1 0 E 80 1 0 0\n",
      f, &err);
  put("kmap", "grid", with(1, KMAPWbuild(f)));
  KMapWSet s;
  s.pieces = {{1, "a.cxf"}, {7, "b.cxf"}};
  s.rects = {{"wall.bmp", 0, 0, 64, 32}};
  // Selector 0 takes the set as text. The hand-written last line has spaces round the colon, a
  // trailing comment and no newline, a form added to what the writer makes.
  put("kmap", "set", with(0, text(KMAPWsetText(s) + "M 9 : c.cxf ; comment")));
}

// The text's bytes with its addresses where the fuzz target puts it.
Bytes ktextAt(const MsqTextAsm& a) {
  // Works on a copy, so the assembler's body keeps its unfilled addresses. Each reference gets
  // 0x58000000 plus the label's offset, lowest byte first: offset 0x24 becomes 24 00 00 58. A name
  // without a label makes at() throw.
  Bytes b = a.body;
  for (const auto& [at, name] : a.refs) {
    uint32_t v = 0x58000000u + a.labels.at(name);
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  }
  return b;
}

// 3D message texts: windows, waits, calls, lists, switches, numbers, names, the box.
void ktexts() {
  MsqTextAsm a;
  // sub is defined after main's last code, so its address stays a named reference until ktextAt
  // fills it in.
  a.label("main").code(13).w16(3).w16(0).code(3, 1).code(4, 2, 0).text("_A_B").code(9).addr("sub");
  a.code(17, 1).b8(9).b8(7).w16(0).w32(5).b8(255).b8(0).w16(0).code(18, 1).addr("main").b8(1).b8(7).b8(5).b8(0);
  a.b8(0).b8(0).w16(0).code(19, 1, 7).b8(2).b8(0).w16(0).addr("sub").addr("main").code(33, 1, 0xFD).b8(7).b8(0).w16(0);
  a.code(50, 0, 1).b8(8).b8(0).w16(0).code(51, 0).code(51, 19).code(5, 2, 0x80).code(6).code(11).code(0);
  a.label("sub").text("_S").code(10);
  put("ktext", "codes", ktextAt(a));
  // This text names no label as an address, so ktextAt has nothing to fill in.
  MsqTextAsm b;
  b.label("main").code(55, 0, 2).w16(10).w16(10).w16(50).w16(20).w16(0).w16(0).w32(0xFF).w32(0xFF00).w32(0).w32(0);
  b.code(55, 2, 1).code(55, 4, 3).code(55, 2, 4).code(55, 4, 5).code(28, 4, 4).code(56, 1, 2).w32(0).w32(0);
  b.code(57, 3).code(22, 4).w32(0).code(15).code(0);
  put("ktext", "box", ktextAt(b));
}

int main(int argc, char** argv) {
  // Exactly one argument is taken, the output folder.
  if (argc != 2) {
    std::fprintf(stderr, "usage: gp25_fuzz_seeds OUTDIR\n");
    return 1;
  }
  gOut = argv[1];
  // The generators share nothing but gOut and gOk, so their order does not matter, and a failed
  // write in one does not stop the rest.
  codecs();
  archives();
  images();
  sound();
  written();
  textFiles();
  scripts();
  maps();
  models();
  saves2d();
  messages();
  corps();
  corpsCommands();
  kmaps();
  ktexts();
  if (!gOk) std::fprintf(stderr, "gp25_fuzz_seeds: cannot write into %s\n", argv[1]);
  return gOk ? 0 : 1;
}
