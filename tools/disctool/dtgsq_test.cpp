// disctool gsq as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/files.h"
#include "platform/goldentest.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/gsqasm.h"

// The same image is run raw as .rsq and packed by CNXencode as .cfs, and both must print the same
// text. The expected report holds only values that are not 0: var9 is tested by the script but
// never set, so it has no line.
TEST(Disctool, GsqRunsAScriptImageAndPrintsVariablesAndFlags) {
  plat::Sandbox sb;
  GsqAsm a;
  a.entry("main");
  // var1 = 5, var7 = 33; then var2 += 1 each frame (an unknown word ends the turn)
  // until var2 = 3; then a display setting and a test of var9 that waits at "end".
  a.label("main").op(2, 0x40, 1, 5).op(2, 0x40, 7, 33).op16(0x10, 46, 200).op16(0x10, 46, 3);
  // Each pass adds one, gives up the turn and compares only when it resumes. Frame 1 leaves var2
  // at 1, frame 2 at 2, frame 3 at 3, and in frame 4 the compare falls through to "end". The ten
  // frames used below therefore run well past the loop, and var2 must not grow further.
  a.label("loop").op(2, 0x41, 2, 1).op(0x13, 0).op(6, 0x4B, 2, 3).addr("loop");
  a.label("end").op(0x13, 0).op(0x17, 32, 16).op(6, 0x40 | 9, 9, 0).addr("end").op(0x13, 0);
  std::vector<uint8_t> img = a.image(GsqAsm::RSQ, 0x10);
  std::string plain = sb.scratch() + "/s.rsq", packed = sb.scratch() + "/s.cfs";
  plat::writeHostFile(plain, std::string(img.begin(), img.end()));
  std::vector<uint8_t> cnx = CNXencode(img.data(), img.size());
  plat::writeHostFile(packed, std::string(cnx.begin(), cnx.end()));
  for (const std::string& f : {plain, packed}) {
    ToolRun r = disctool(sb, "gsq run '" + f + "' --frames 10");
    EXPECT_EQ(r.code, 0) << r.err;
    // The script sets flag 200 before flag 3, yet 3 is expected first: the report goes by index,
    // not by the order of setting.
    EXPECT_EQ(r.out, "var[1] = 5\nvar[2] = 3\nvar[7] = 33\nflag[3]\nflag[200]\n") << f;
  }
  // One frame stops at the first yield, after a single add, so var2 is 1 while the values set
  // before the loop are already complete.
  ToolRun few = disctool(sb, "gsq run '" + plain + "' --frames 1");
  EXPECT_EQ(few.out, "var[1] = 5\nvar[2] = 1\nvar[7] = 33\nflag[3]\nflag[200]\n");
  img[12] = 0x11;  // the bank id of bank 2
  plat::writeHostFile(plain, std::string(img.begin(), img.end()));
  // Apart from the changed byte this is the image that has just run, so the refusal comes from the
  // bank id alone. It must give exit code 1 and the message on the error stream.
  ToolRun bad = disctool(sb, "gsq run '" + plain + "'");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find(plat::u8str(u8"オーバーレイバンク不一致")), std::string::npos) << bad.err;
  EXPECT_EQ(disctool(sb, "gsq run /nonexistent").code, 1);
  EXPECT_EQ(disctool(sb, "gsq --help").code, 0);
}

// With an input track the pads are scanned every logic frame as the game does: a
// script's pad reading sees the held key, and the mouse position by the 3D game's rule
// (10000, 10000 while keys were the last input, the cursor again once it moves).
TEST(Disctool, GsqRunReadsThePadsAndTheMouseOfTheInputTrack) {
  plat::Sandbox sb;
  std::string d = sb.scratch();
  // The script jumps back to main after each yield and overwrites both variables, so the report
  // shows the readings of the last frame run. That lets the cases below look at different moments
  // of one track just by changing the frame count.
  plat::writeHostFile(d + "/p.txt",
                      "entry main\n"
                      "label main\n"
                      "  op 0x10 9            # the pads\n"
                      "  op 0 1 1             # var1 = the held pad word, var2 = the mouse (y << 16 | x)\n"
                      "  .b8 0xB6 1 0 0\n  .b8 0xB4 2 0 0\n  .b8 0xFF 0 0 0\n"
                      "  op 0x10 11\n"
                      "  jump 0x10 17 main\n");
  // This is an ASSERT because the runs below need the image; a failed assembly would otherwise
  // show up as confusing run errors.
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/p.txt' '" + d + "/p.rsq'").code, 0);
  plat::writeHostFile(d + "/track.txt", "0 at=100,50\n3 +Z\n6 -Z move=4,0\n");
  // The mouse word is y << 16 | x. At 100,50 it is 50 * 65536 + 100 = 3276900; under the key rule
  // it is 10000 * 65536 + 10000 = 655370000; after move=4,0 it is 3276904. Two frames end before
  // the key goes down at 3, five end while Z is held (var1 = 256), and eight end after its release
  // at 6, when var1 is 0 again and loses its line.
  const struct {
    int frames;
    const char* out;
  } cases[] = {
      {2, "var[2] = 3276900\n"},
      {5, "var[1] = 256\nvar[2] = 655370000\n"},
      {8, "var[2] = 3276904\n"},
  };
  for (const auto& c : cases) {
    ToolRun r = disctool(sb, "gsq run '" + d + "/p.rsq' --frames " + std::to_string(c.frames) + " --input '" + d +
                                 "/track.txt'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.frames;
  }
  // Without a track nothing is scanned.
  EXPECT_EQ(disctool(sb, "gsq run '" + d + "/p.rsq' --frames 5").out, "");
}

// Camera 1 is caught halfway through an eased move, so the printed current values prove the
// interpolation as well as the print format. The other cameras stay as the reset left them, except
// for the hold flag of camera 2.
TEST(Disctool, GsqRunMovesTheCamerasAndPrintsThem) {
  plat::Sandbox sb;
  std::string d = sb.scratch();
  plat::writeHostFile(d + "/c.txt",
                      "entry main\n"
                      "label main\n"
                      "  op 0x16 0            # reset\n"
                      "  op 0x16 4 1 0x15     # camera 1's destination from immediates\n"
                      "  .f32 4\n  .f32 8\n  .f32 12\n  .f32 0\n  .f32 0\n  .f32 0\n  .f32 20\n"
                      "  op 0x16 9 1          # eased over 4 frames\n"
                      "  .w16 4 0\n"
                      "  op 0x16 10 2 1       # camera 2 held\n"
                      "label wait\n"
                      "  op 0x10 11\n"
                      "  jump 0x10 17 wait\n");
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/c.txt' '" + d + "/c.rsq'").code, 0);
  ToolRun r = disctool(sb, "gsq run '" + d + "/c.rsq' --frames 2 --cameras");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string zero = " 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000 0.000000\n";
  std::string want;
  // The expected text is built per camera because the four share one layout. For camera 1, two of
  // the four frames have passed (length 4, counter 2), so each current value is half its
  // destination: 4, 8, 12 and 20 give 2, 4, 6 and 10. Its start values are 0, as it set out from
  // the reset state.
  for (int n = 0; n < 4; n++) {
    std::string c = "cam " + std::to_string(n);
    if (n == 1) {
      want += c + " base" + zero + c + " dest 4.000000 8.000000 12.000000 0.000000 0.000000 0.000000 20.000000\n" + c +
              " cur 2.000000 4.000000 6.000000 0.000000 0.000000 0.000000 10.000000\n" + c + " start" + zero + c +
              " mode 2 length 4 counter 2 hold 0\n";
    } else {
      want += c + " base" + zero + c + " dest" + zero + c + " cur" + zero + c + " start" + zero + c +
              " mode 0 length 0 counter 0 hold " + (n == 2 ? "1" : "0") + "\n";
    }
  }
  // With all angles 0 the eye differs from camera 1's current point only in z, by the seventh
  // value: 6 - 10 = -4.
  want += "view eye 2.000000 4.000000 -4.000000 angles 0.000000 0.000000 0.000000\n";
  EXPECT_EQ(r.out, want);
  // A frame count that is no number must fail the command, not run with some default.
  EXPECT_EQ(disctool(sb, "gsq run '" + d + "/c.rsq' --cameras --frames x").code, 1);
}

// One source is assembled into each output form, its bytes are checked where they can be read
// directly, and each result is then run. The items after the code are never executed, since the
// script loops at "end"; they are there to pin down the data layout.
TEST(Disctool, GsqAsmMakesImagesThatGsqRunRuns) {
  plat::Sandbox sb;
  // var1 = 5; var2 += 1 each frame until it is 3; the data items after the code.
  const std::string src =
      "# a counting script\n"
      "entry main\n"
      "label main\n"
      "  op 2 0x40 1 5      # var1 = 5\n"
      "label loop\n"
      "  op 2 0x41 2 1\n"
      "  op 0x10 11         # yield\n"
      "  op 6 0x4B 2 3\n"
      "  .addr loop\n"
      "label end\n"
      "  op 0x10 11\n"
      "  jump 0x10 17 end\n"
      ".w32 -1 0x12345678\n"
      ".w16 1 2 3\n"
      ".b8 9\n"
      ".f32 0.5\n"
      ".text \"" + plat::u8str(u8"ゲーム") + "\\\"\"\n";
  std::string s = sb.scratch();
  plat::writeHostFile(s + "/a.txt", src);
  // The output's name and the options choose the form. A null magic marks the packed .cfs, whose
  // bytes cannot be compared at fixed places, so for it only the run is checked.
  struct Case {
    const char* out;
    const char* options;
    const char* magic;
  } cases[] = {{"/a.rsq", "", "RSQ"}, {"/a.cfs", "", nullptr}, {"/a.fsq", " --fsq 0x41000000", "FSQ"}};
  for (const Case& c : cases) {
    ToolRun r = disctool(sb, "gsq asm '" + s + "/a.txt' '" + s + c.out + "'" + c.options);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string img;
    ASSERT_TRUE(plat::readHostFile(s + c.out, img));
    if (c.magic) {
      EXPECT_EQ(img.substr(0, 3), c.magic);
      EXPECT_EQ(uint8_t(img[12]), 0x10);  // bank 1's id
      // The data items end the image proper: 0.5f, then the text in code page 932.
      uint32_t end = uint8_t(img[4]) | uint8_t(img[5]) << 8;
      // Offsets count back from the end, so the code's length does not matter. The text takes 6
      // bytes for three characters, then the escaped quote and a closing zero: 8 in all. The
      // explicit length is needed because a string built from the bare literal would stop at its
      // first zero byte.
      EXPECT_EQ(img.substr(end - 8, 8), std::string("\x83\x51\x81\x5B\x83\x80\"\0", 8));
      // 0.5f is 0x3F000000, stored low byte first. The literal begins with a zero, so without the
      // length 4 the expected string would be empty.
      EXPECT_EQ(img.substr(end - 12, 4), std::string("\0\0\0\x3F", 4));
      // .w16 and .b8 run on into one another.
      EXPECT_EQ(img.substr(end - 20, 8), std::string("\x01\0\x02\0\x03\0\x09\0", 8));
      EXPECT_EQ(img.substr(end - 28, 8), std::string("\xFF\xFF\xFF\xFF\x78\x56\x34\x12", 8));
    }
    // All three forms must behave alike. This script sets no flags, so two variable lines are the
    // whole output.
    ToolRun run = disctool(sb, "gsq run '" + s + c.out + "' --frames 10");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "var[1] = 5\nvar[2] = 3\n") << c.out;
  }
  // Without --bank the id was 0x10; --bank 2 must give 0x11, the id that gsq run refuses in the
  // first test. The image is therefore only inspected here, not run.
  ToolRun bank2 = disctool(sb, "gsq asm '" + s + "/a.txt' '" + s + "/b.rsq' --bank 2");
  ASSERT_EQ(bank2.code, 0) << bank2.err;
  std::string img;
  ASSERT_TRUE(plat::readHostFile(s + "/b.rsq", img));
  EXPECT_EQ(uint8_t(img[12]), 0x11);
  // The messages are matched as substrings. Lines count from 1 and a duplicate label is reported
  // at its second definition. An undefined label is expected without a line number. "op 1" has too
  // few values and "op 256 0" has one that does not fit a byte, and both get the same message.
  struct Bad {
    const char* text;
    const char* why;
  } bad[] = {{"op 1\n", "line 1: op takes"},           {"entry x\n", "label x is used but not defined"},
             {"label a\nlabel a\n", "line 2: label a defined twice"}, {"mov 1 2\n", "line 1: unknown item mov"},
             {".text \"open\n", "line 1: text not closed"},  {"op 256 0\n", "line 1: op takes"},
             {".f32 x\n", "line 1: .f32"}};
  for (const Bad& b : bad) {
    plat::writeHostFile(s + "/bad.txt", b.text);
    ToolRun r = disctool(sb, "gsq asm '" + s + "/bad.txt' '" + s + "/bad.rsq'");
    EXPECT_EQ(r.code, 1) << b.text;
    EXPECT_NE(r.err.find(b.why), std::string::npos) << r.err;
  }
}

// The script adds one event, whose condition script launches "ev" at once, and "ev" then ends
// itself. The trace must show these stages in that order.
TEST(Disctool, GsqRunTracesTheBattle) {
  plat::Sandbox sb;
  std::string d = sb.scratch();
  plat::writeHostFile(d + "/b.txt",
                      "entry main\n"
                      "label main\n"
                      "  op 0x1E 0            # start: no combatants\n"
                      "  op 0x1E 50           # add the event\n"
                      "  .addr cond\n"
                      "  op 0x1E 52           # its condition launches it\n"
                      "  op 0x10 0\n"
                      "label cond\n"
                      "  op 0x1E 53 1\n"
                      "  .addr cond\n"
                      "  .addr ev\n"
                      "  op 0x10 0\n"
                      "label ev\n"
                      "  op 0x1E 67\n"
                      "  op 0x10 0\n");
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/b.txt' '" + d + "/b.rsq'").code, 0);
  ToolRun r = disctool(sb, "gsq run '" + d + "/b.rsq' --frames 3 --trace");
  ASSERT_EQ(r.code, 0) << r.err;
  size_t start = r.out.find("start first none gauges - - - - - - - - - -\n");
  // Only the text up to 0x is searched for, so the test does not depend on the addresses that
  // follow.
  size_t add = r.out.find("event add 0x"), launch = r.out.find("event launch 0x"), end = r.out.find("event end 0x");
  EXPECT_EQ(start, 0u) << r.out;
  // A missing text gives npos, the largest size_t. A lost launch would pass launch > add but fails
  // end > launch; a lost end would pass end > launch, so it needs its own check against npos.
  EXPECT_TRUE(add != std::string::npos && launch > add && end != std::string::npos && end > launch) << r.out;
  // The same run without --trace must stay silent about events.
  EXPECT_EQ(disctool(sb, "gsq run '" + d + "/b.rsq' --frames 3").out.find("event"), std::string::npos);
}

// A small game folder is built with the tool's own commands: data image, save, startup script and
// a battle sub-image. One run must then combine the save's records with what the script changes in
// them.
TEST(Disctool, GsqRunsTheCorpsGroupOverTheTacticalRecords) {
  plat::Sandbox sb;
  const std::string d = sb.scratch(), game = d + "/game";
  // No command below names this file. It is written so that game/seq exists when the tools put
  // their images there.
  plat::writeHostFile(game + "/seq/readme.txt", "");
  // Member 3 has no exp here but 55 in the save, so the 55 in the expected report shows that the
  // save's record is the one in use.
  plat::writeHostFile(d + "/data.txt", "member 3 id=3 level=7 maxHp=40 hp=12\nmember 5 id=5 level=2\nitem 5 price=10\n");
  plat::writeHostFile(d + "/save.txt",
                      "corps status.2=0x06 funds=100 squadAt=1\nsquad 1 members=3,0,5 funds=900\n"
                      "member 3 id=3 level=7 maxHp=40 hp=12 exp=55\nmember 5 id=5 level=2\n");
  plat::writeHostFile(d + "/s.txt",
                      "entry main\nlabel main\n"
                      "op 0x1F 6 3 9          # period (b + max(b, 2)) * 9\n"
                      "op 0x1F 34 0x41 44     # options u32 at 44 += 5\n.w32 5\n"
                      "op 0x1F 21 16 0x00     # item 5, 3 units\n.w16 5 3\n"
                      "op 0x1F 20 2 4         # leader of the current squad: task word 0 (0)\n.b8 0 0 0 0\n"
                      "op 0x1F 14 1           # into the battle: its sub-image is for another bank\n"
                      "label wait\nop 0x10 11\njump 0x10 17 wait\n");
  ASSERT_EQ(disctool(sb, "tac build '" + d + "/data.txt' '" + game + "/seq/seq_dat.cfs'").code, 0);
  ASSERT_EQ(disctool(sb, "tac save '" + d + "/save.txt' '" + d + "/save.dat'").code, 0);
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/s.txt' '" + game + "/seq/startup.cfs'").code, 0);
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/s.txt' '" + game + "/seq/btl_sub.cfs' --bank 2").code, 0);
  // No script path is given: with --game the run starts from seq/startup.cfs in that folder.
  ToolRun r = disctool(sb, "gsq run --game '" + game + "' --save '" + d + "/save.dat' --frames 3 --seed 7 --corps");
  EXPECT_EQ(r.code, 0) << r.err;
  // The refused battle image is reported as a message box line, and the run still ends with code
  // 0. The period is (0 + max(0, 2)) * 9 = 18, since the loaded options are 0, and option 44 is 0
  // + 5. Stock 0x8003 is the 3 units with the top bit set. The save's status.2=0x06 appears with
  // member 3.
  EXPECT_EQ(r.out, plat::u8str(u8"box Error: オーバーレイバンク不一致\n") +
                       // The slot's options block (all 0) replaced the starting values.
                       "period 18\noption 44 5\n"
                       "corps renown 0 funds 100 incidents 0 succeeded 0 failed 0\nstock 5 0x8003\n"
                       "squad 0 leader 0 members 0,0,0,0 funds 0 cost 0 mission 0\n"
                       "squad 1 leader 0 members 3,0,5,0 funds 900 cost 420 mission 0\n"
                       "squad 2 leader 0 members 0,0,0,0 funds 0 cost 0 mission 0\n"
                       "squad 3 leader 0 members 0,0,0,0 funds 0 cost 0 mission 0\n"
                       "member 3 level 7 hp 12/40 exp 55 status 0x06\n");
  // Failures of the command line itself: neither an image nor a game folder, a seed that is no
  // number, and a save that is really a script text.
  EXPECT_EQ(disctool(sb, "gsq run --frames 1").code, 1);
  EXPECT_EQ(disctool(sb, "gsq run --game '" + game + "' --seed x").code, 1);
  EXPECT_EQ(disctool(sb, "gsq run --game '" + game + "' --save '" + d + "/s.txt'").code, 1);
}

// The map is a corridor of three cells joined east to west, so a party starting at x = 0 can take
// just two steps east. The data image's table decides which walker script is loaded.
TEST(Disctool, GsqRunWalksAWalkerFromTheDataImagesWalkerTable) {
  plat::Sandbox sb;
  const std::string d = sb.scratch(), game = d + "/game";
  plat::writeHostFile(game + "/seq/readme.txt", "");
  ASSERT_TRUE(plat::writeHostFile(d + "/map.txt", "start 0 0 0\nblock 0 0 0 3 1 5\n1/E/0 1/WE/0 1/W/0\n"));
  ASSERT_EQ(disctool(sb, "kmap build '" + d + "/map.txt' '" + d + "/map.bin'").code, 0);
  // Index 1 is left out: its empty path keeps the table going up to index 2.
  ASSERT_TRUE(plat::writeHostFile(d + "/data.txt", "walker 0 \"seq\\missing.cfs\"\nwalker 2 \"seq\\walk.cfs\"\n"));
  ASSERT_EQ(disctool(sb, "tac build '" + d + "/data.txt' '" + game + "/seq/seq_dat.cfs'").code, 0);
  // Dumping the table must give back the source text exactly, with no line for the empty index 1.
  ToolRun dump = disctool(sb, "tac dump '" + game + "/seq/seq_dat.cfs'");
  EXPECT_EQ(dump.out, "walker 0 \"seq\\missing.cfs\"\nwalker 2 \"seq\\walk.cfs\"\n") << dump.err;
  // The walker's set-up sets variable 9; its state scripts wait.
  std::string walker;
  // The walker script declares 16 entries, e0 to e15. Only e0 does any work; labels e1 to e15
  // stand together in front of "idle", so each of them starts the same waiting loop.
  for (int e = 0; e < 16; e++) walker += "entry e" + std::to_string(e) + "\n";
  walker += "label e0\nop 2 0x40 9 1\nop 0x10 11\nlabel e1\n";
  for (int e = 2; e < 16; e++) walker += "label e" + std::to_string(e) + "\n";
  walker += "label idle\nop 0x10 11\njump 0x10 17 idle\n";
  ASSERT_TRUE(plat::writeHostFile(d + "/walk.txt", walker));
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/walk.txt' '" + game + "/seq/walk.cfs' --bank 11").code, 0);
  // Walker images 0 (missing: -1) and 1 (empty path: -1) make nothing; image 2 becomes
  // the party and is asked to step east every frame: two steps, then the edge refuses.
  struct Case {
    int index;
    const char* out;
  } cases[] = {
      {2, "var[9] = 1\nvar[46] = 5\n"},  // walker 0 (var 20 stays 0), on a floor of byte 5
      {1, "var[20] = -1\n"},
      {0, "var[20] = -1\n"},
  };
  // The startup script is written anew for each case because the walker index is an operand in its
  // text. Thirty frames leave time for both steps and for further requests that must be refused at
  // the edge.
  for (const Case& c : cases) {
    std::string script = "entry main\nlabel main\nop 0x1B 2 0\nop 0x1B 10 16 " + std::to_string(c.index) +
                         "\nop 0x1B 10 18\nop 0x1B 10 19\n"
                         "op 4 0x60 20 32\n"  // var20 = the task's result word
                         "label wait\nop 0x10 11\nop 0x1B 10 33\n.w32 0x80000\njump 0x10 17 wait\n";
    ASSERT_TRUE(plat::writeHostFile(d + "/s.txt", script));
    ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/s.txt' '" + game + "/seq/startup.cfs'").code, 0);
    ToolRun r = disctool(sb, "gsq run --game '" + game + "' --map '" + d + "/map.bin' --frames 30 --dump squad0");
    ASSERT_EQ(r.code, 0) << r.err;
    // The variables are printed ahead of the dump, so the text before the first "squad0" is the
    // variable report alone.
    EXPECT_EQ(r.out.substr(0, r.out.find("squad0")), c.out) << c.index;
    // The 02 is the low byte of the word at offset 0x1C. It would be 00 had the party never moved,
    // and 01 after one step.
    if (c.index == 2) {  // the squad's position words follow the party: (2,0,0), facing east
      EXPECT_NE(r.out.find("squad0 0010: 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00\n"
                           "squad0 0020: 00 00 08 00"), std::string::npos) << r.out;
    }
  }
}

// Pokes set up a state that the script itself never makes, and the dump, task list and gauges then
// show what the display made of it.
TEST(Disctool, GsqRunPokesAndShowsTheStatusDisplay) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  plat::writeHostFile(d + "/data.txt", "member 1 id=1 level=5 hp=40 maxHp=50 exp=11548\n");
  plat::writeHostFile(d + "/s.txt",
                      "entry main\nlabel main\n"
                      "op 0x1F 27 0           # the squad display\n"
                      "label wait\nop 0x10 11\njump 0x10 17 wait\n");
  ASSERT_EQ(disctool(sb, "tac build '" + d + "/data.txt' '" + d + "/seq_dat.cfs'").code, 0);
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/s.txt' '" + d + "/s.rsq'").code, 0);
  // The trailing space lets each option under test be appended directly.
  const std::string run = "gsq run '" + d + "/s.rsq' --data '" + d + "/seq_dat.cfs' --frames 2 ";
  // Variables are 4 bytes wide, so offset 400 in var is variable 100. The poke at squad0:2 puts
  // member 1 into the squad, and the one at member1:8 lowers its hp from 40 to 20.
  ToolRun r = disctool(sb, run +
                               "--poke options:56:1=1 --poke squad0:2:1=1 --poke member1:8:4=20 --poke var:400:4=-7 "
                               "--dump squad0 --tasks 11 --gauges");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("var[100] = -7\n"), std::string::npos) << r.out;
  // Byte 2 holds the poked 1. Matching on into the next row's label proves that a row is 16 bytes
  // long.
  EXPECT_NE(r.out.find("squad0 0000: 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00\nsquad0 0010:"),
            std::string::npos);
  EXPECT_NE(r.out.find("CRPstatusRootTask flags 0x00000100 cel 0x00000000 pos 0.0000,0.0000,0.0000"),
            std::string::npos);
  EXPECT_NE(r.out.find("CRPfollowerTask flags 0x00000002 cel 0x002A0012 pos 340.0000,68.0000,0.0000"),
            std::string::npos);
  EXPECT_NE(r.out.find(" priority 32760\n"), std::string::npos);
  EXPECT_NE(r.out.find("WNDgaugeExec flags 0x00000043"), std::string::npos);
  // Channel 0 reads 50 20 20: the maximum from the data image and the poked 20 rather than the
  // stored 40. The pokes must therefore be in place before the display first reads the member.
  EXPECT_NE(r.out.find("gauge 16 points 406,91 400,97 463,91 457,97 empty 007F0000 004C0000 00FF0000 007F0000 "
                       "full 00FF0000 00FF7F7F 00FF0000 00FF0000 ch0 50 20 20 0x00000003 ch1 50 20 20 0x00000003\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("gauge 28 "), std::string::npos);
  // The space after the number keeps the search to the whole gauge number. A gauge that nothing
  // made must not be listed.
  EXPECT_EQ(r.out.find("gauge 17 "), std::string::npos);
  // In turn: an unknown block, an offset past the block's end, a width of 3, a missing value, a
  // squad beyond 0-3, a run list beyond 0-31 and a member number beyond the records. Each must
  // fail the whole command.
  for (const char* bad : {"--poke nowhere:0:1=1", "--poke corps:2116:1=1", "--poke corps:0:3=1", "--poke corps:0:1",
                          "--dump squad4", "--tasks 32", "--poke member40:0:1=1"})
    EXPECT_EQ(disctool(sb, run + bad).code, 1) << bad;
  // Members need the data image.
  EXPECT_EQ(disctool(sb, "gsq run '" + d + "/s.rsq' --poke member1:8:4=20").code, 1);
}

// The script keeps its operands in words at 228, 236 and 240 and passes their offsets. The word
// 0x00060007 serves twice: its low half at 236 is the cursor cell 7, its high half at 238 the
// list's count 6.
TEST(Disctool, GsqRunShowsTheWindowsAScriptMade) {
  plat::Sandbox sb;
  std::string d = sb.scratch();
  plat::writeHostFile(d + "/w.txt",
                      "entry main\n"
                      "label main\n"
                      "  op 4 0x80 228 0\n  .w32 0xFFFFFFFF\n"
                      "  op 4 0x80 236 0\n  .w32 0x00060007\n"
                      "  op 4 0x80 240 0\n  .w32 0x00020001\n"
                      "  op 0x1F 18 0 0       # windows\n"
                      "  op 0x1F 18 112 0     # states\n"
                      "  op 0x1F 18 96 228    # lists of any ids\n"
                      "  op 0x1F 18 32 232    # window 0 pushed: kind 18, 5 x 4 cells of 20 x 40 at 100,40\n"
                      "  .w16 18 0 100 40 0 0 5 4 20 40\n  .w32 0\n"
                      "  op 0x1F 18 19 232    # open, wrapping\n  .w16 0x8003 0\n"
                      "  op 0x1F 18 64 232    # a cursor, at cell 7\n  .addr idle\n"
                      "  op 0x1F 18 68 232\n  .b8 236 0 0 0\n"
                      "  op 0x1F 18 113 10    # state 18 value 10 = 3\n  .w16 3 18\n"
                      "  op 0x1F 18 97 240    # the list 2,1 with count y 6\n"
                      "  op 0x1F 18 100 240\n  .b8 0 238 0 0\n"
                      "label idle\n"
                      "  op 0x10 11\n"
                      "  jump 0x10 17 idle\n");
  ASSERT_EQ(disctool(sb, "gsq asm '" + d + "/w.txt' '" + d + "/w.rsq'").code, 0);
  ToolRun r = disctool(sb, "gsq run '" + d + "/w.rsq' --frames 2 --windows");
  ASSERT_EQ(r.code, 0) << r.err;
  // The values pushed by the script come back field by field, along with the flags given on
  // opening and the cursor's cell.
  EXPECT_NE(r.out.find("window 0 kind 18 sub 0 flags 8003 pos 100,40 step 0,0 cell 20,40 cols 5 rows 4 cursors 7\n"),
            std::string::npos)
      << r.out;
  // 0x00020001 holds 1 in its low half and 2 in its high half, and the list is printed high id
  // first. The 6 lands in the y of the second pair.
  EXPECT_NE(r.out.find("list 0 ids 2,1 flags 0000 extra 0 pairs 0,0 0,6 0,0 0,0 0,0 0,0 0,0 0,0\n"), std::string::npos);
  EXPECT_NE(r.out.find("state 18 10=3\n"), std::string::npos);
  // The newlines on both sides make this match the whole line: window 0 is the only one on the
  // stack.
  EXPECT_NE(r.out.find("\nstack 0\n"), std::string::npos);
  EXPECT_EQ(r.out.find("window 1 "), std::string::npos);
}
