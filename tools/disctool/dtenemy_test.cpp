// disctool enemy as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/gsqasm.h"

// ---- disctool enemy --------------------------------------------------------------------
namespace {
// The lines of one frame of disctool enemy run's output ("frame F" up to the next).
std::vector<std::string> enemyFrame(const std::string& out, int f) {
  std::vector<std::string> lines;
  std::string head = "frame " + std::to_string(f) + "\n";
  size_t at = out.rfind(head, 0) == 0 ? 0 : out.find("\n" + head);
  if (at == std::string::npos) return lines;
  at = out.find('\n', at + (at ? 1 : 0)) + 1;
  while (at < out.size() && out.compare(at, 6, "frame ") != 0) {
    size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}
bool hasLine(const std::vector<std::string>& lines, const std::string& start) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}
// The first line of frame f that starts with `start`, empty when none does.
std::string frameLine(const std::string& out, int f, const std::string& start) {
  for (const std::string& l : enemyFrame(out, f))
    if (l.rfind(start, 0) == 0) return l;
  return std::string();
}
}  // namespace

TEST(Disctool, EnemyAngle) {
  plat::Sandbox sb;
  const struct {
    const char* args;
    const char* out;
  } cases[] = {{"5,5 5,5", "C000\n"}, {"0,0 10,0", "0000\n"}, {"0,0 0,10", "4000\n"}, {"0,0 -10,0", "8000\n"},
               {"0,0 0,-10", "C000\n"}};
  for (const auto& c : cases) EXPECT_EQ(disctool(sb, std::string("enemy angle ") + c.args).out, c.out) << c.args;
  EXPECT_EQ(disctool(sb, "enemy angle 1,2").code, 1);
}

TEST(Disctool, EnemyRunShowsAnExplosionFrameByFrame) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "enemy run --make explosion --at 320,240,16 --player 320,240,0 --frames 16 --log-rand");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> f0 = enemyFrame(r.out, 0), f1 = enemyFrame(r.out, 1), f2 = enemyFrame(r.out, 2);
  EXPECT_TRUE(hasLine(f0, "make ENMexplosion 0x01400000 0x00F00000 0x00100000 #1 pos 01400000,00F00000,00100000"));
  EXPECT_TRUE(hasLine(f0, "#1 ENMexplosionExec list 4 pos 01400000,00F00000,00100000 vel 00000000,00000000,00000000"));
  EXPECT_TRUE(hasLine(f0, "player player list 2 pos 01400000,00F00000,00000000"));
  ASSERT_GE(f1.size(), 3u);
  EXPECT_EQ(f1[0], "se 34 voice 0 freq 22050");
  EXPECT_EQ(f1[1], "shake 0 4");
  EXPECT_EQ(f1[2], "fade 0001AAAA 00010000 30 0");
  EXPECT_EQ(std::count_if(f1.begin(), f1.end(), [](const std::string& l) { return l.rfind("make EFFfallingSpark #", 0) == 0; }), 4);
  EXPECT_TRUE(hasLine(f1, "rand 255 -> "));
  EXPECT_TRUE(hasLine(f2, "blow "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 14), "#1 ENMexplosionExec"));
  EXPECT_FALSE(hasLine(enemyFrame(r.out, 15), "#1 "));

  // Made quiet before its second frame, it deals no blow; a blow on it finds no handler.
  r = disctool(sb, "enemy run --make explosion --at 320,240,16 --player 320,240,0 --frames 3 --poke 2:#1:166=1 "
                   "--hit 1:1:20:0x40:0");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(hasLine(enemyFrame(r.out, 2), "blow "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "hit #1 none"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 2), "#1 ENMexplosionExec list 4 pos 01400000,00F00000,00100000 vel 00000000,00000000,00000000 mode 1 "));
}

TEST(Disctool, EnemyRunOfACodeWithoutASpeciesSpawnsNothing) {
  plat::Sandbox sb;
  for (const char* code : {"0x0800", "0x0330", "-1"}) {
    ToolRun r = disctool(sb, std::string("enemy run --code ") + code + " --frames 1 --words 77,133");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> f0 = enemyFrame(r.out, 0);
    EXPECT_TRUE(hasLine(f0, "spawn 0 0 none")) << code;
    EXPECT_FALSE(hasLine(f0, "#1 "));
    EXPECT_TRUE(hasLine(f0, "player player list 2 pos 01800000,00F00000,00000000"));
    EXPECT_NE(r.out.find(" w77 00000000 w133 00000000\n"), std::string::npos);
  }
  EXPECT_EQ(disctool(sb, "enemy run --frames 1").code, 1);
  EXPECT_EQ(disctool(sb, "enemy run --code 0 --map nowhere").code, 1);
  ToolRun help = disctool(sb, "enemy --help");
  EXPECT_NE(help.out.find("corridor"), std::string::npos);
  EXPECT_NE(help.out.find("--poke F:WHO:WORD=V"), std::string::npos);
}

TEST(Disctool, EnemyRunShowsAHopperHopping) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "enemy run --code 0 --frames 40");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string head = "#1 ENMhopperExec list 4 pos ";
  std::vector<int32_t> x, z;
  for (int f = 0; f <= 40; f++) {
    std::vector<std::string> lines = enemyFrame(r.out, f);
    auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    ASSERT_NE(it, lines.end()) << f;
    x.push_back(int32_t(std::stoul(it->substr(head.size(), 8), nullptr, 16)));
    z.push_back(int32_t(std::stoul(it->substr(head.size() + 18, 8), nullptr, 16)));
    if (f > 0) {
      EXPECT_NE(it->find(" mode 1 "), std::string::npos) << f;  // the player 64 px away wakes it
    }
  }
  // Up from the ground, down again, and up once more: a new hop at each landing.
  auto top = std::max_element(z.begin(), z.end());
  EXPECT_GT(*top, 40 * 0x10000);
  auto landed = std::find(top, z.end(), 0);
  ASSERT_NE(landed, z.end());
  EXPECT_TRUE(std::any_of(landed, z.end(), [](int32_t v) { return v > 0; }));
  EXPECT_GT(x.back(), x.front());  // after the player, on its right

  // Beyond 128 px it lies dormant: untouchable, on the ground, cel 7.
  r = disctool(sb, "enemy run --code 0 --frames 3 --player 600,240,0");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 3), head + "01400000,00F00000,00000000 vel 00000000,00000000,00000000 mode 0 "
                                                   "state 0 modeTimer 0 animBits 00000004 facing 0 hp 10 attack 8 "
                                                   "defence 4 chr 00140007 flags 20000000 vuln 00000000"));
  // The default statistics make it an enemy.
  EXPECT_NE(frameLine(r.out, 3, "#1 ").find(" kind 00020000"), std::string::npos);

  // Its statistics from --stats, spread in their order (hp, defence, attack, gold) by the
  // generator seeded right before the spawn (after the phase).
  r = disctool(sb, "enemy run --code 0x0010 --stats 200,250,9,5,6,7,0x30000 --frames 0 --log-rand --no-player");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> f0 = enemyFrame(r.out, 0);
  std::vector<std::string> want = {"rand 65535 -> 36916", "rand 200 -> 38", "rand 9 -> 7", "rand 250 -> 82",
                                   "rand 5 -> 1", "var 85 0 -> 1", "var 1008 0 -> 1"};
  ASSERT_GE(f0.size(), want.size() + 2);
  EXPECT_EQ(std::vector<std::string>(f0.begin(), f0.begin() + long(want.size())), want);
  EXPECT_NE(f0.back().find(" hp 202 attack 255 defence 9 chr 00140000 flags 20000000 vuln 001FFFD0 kind 00030000"),
            std::string::npos);
}

TEST(Disctool, EnemyRunShowsTheSplitBlobTheSerpentAndTheCharger) {
  plat::Sandbox sb;
  ToolRun r;
  auto line = [&](int f, const std::string& who) {
    for (const std::string& l : enemyFrame(r.out, f))
      if (l.rfind(who, 0) == 0) return l;
    return std::string();
  };
  // A medium blob jumps at once and lands with sound 84 at 125 % of its wave's rate.
  r = disctool(sb, "enemy run --code 0x1300 --arg 1 --frames 60");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "#1 ENMblobMediumExec list 3 "));
  EXPECT_NE(line(1, "#1 ").find(" state 1 "), std::string::npos);
  size_t landings = 0, at = 0;
  while ((at = r.out.find("\nse 84 ", at + 1)) != std::string::npos) landings++;
  EXPECT_EQ(landings, 1u);
  // An explosion ends a large one, which splits into two medium blobs five frames on.
  r = disctool(sb, "enemy run --code 0x1300 --arg 0 --frames 6 --hit 1:1:5:0x2000040:0");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "digits 9999 "));
  std::vector<std::string> f6 = enemyFrame(r.out, 6);
  EXPECT_EQ(std::count_if(f6.begin(), f6.end(), [](const std::string& l) { return l.rfind("spawn 0 1 #", 0) == 0; }), 2);
  EXPECT_FALSE(hasLine(f6, "#1 "));
  // The Serpent: the head #1, segments #2-#9, the tail #10, shown after 124 hidden frames.
  r = disctool(sb, "enemy run --code 0x1500 --frames 125");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> f0 = enemyFrame(r.out, 0);
  EXPECT_TRUE(hasLine(f0, "#1 ENMserpentExec list 3 "));
  for (int k = 2; k <= 9; k++) EXPECT_TRUE(hasLine(f0, "#" + std::to_string(k) + " ENMserpentSegmentExec ")) << k;
  EXPECT_TRUE(hasLine(f0, "#10 ENMserpentTailExec "));
  EXPECT_NE(line(124, "#1 ").find(" flags 00000000 "), std::string::npos);
  EXPECT_NE(line(125, "#1 ").find(" flags 20000000 "), std::string::npos);
  // The Charger lines up with the player 64 px to its right and charges.
  r = disctool(sb, "enemy run --code 0x1600 --frames 1");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "#1 ENMchargerExec list 4 "));
  EXPECT_NE(line(1, "#1 ").find(" state 1 "), std::string::npos);
}

TEST(Disctool, EnemyRunShowsTheSpinnerItsShotsTetherAndMarker) {
  plat::Sandbox sb;
  // Placed below the view, so that its marker shows; struck twice, the second time
  // after a strike wrote its effect value into word 129.
  ToolRun r = disctool(sb, "enemy run --code 0x1400 --stats 100,8,4,0,0,0,0x20000 --frames 6 --view 0,400 "
                           "--words 74,129,132,133,134,180 --hit 5:1:20:0x2000300:0 --poke 6:#1:129=5 "
                           "--hit 6:1:20:0x2000300:0");
  ASSERT_EQ(r.code, 0) << r.err;
  auto line = [&](int f, const std::string& who) { return frameLine(r.out, f, who); };
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "#1 ENMspinnerExec list 3 pos 01400000,00F00000,00000000 "));
  EXPECT_NE(line(0, "#1 ").find(" w74 01400000 "), std::string::npos);  // the target: where it is
  // It flew off at once toward a new target and hovers, its attack window open.
  const std::string f1 = line(1, "#1 ");
  EXPECT_NE(f1.find(" state 1 "), std::string::npos) << f1;
  EXPECT_EQ(f1.find(" w74 01400000 "), std::string::npos);
  EXPECT_EQ(f1.find(" w133 00000000 "), std::string::npos);
  std::vector<std::string> f2 = enemyFrame(r.out, 2);
  for (const char* cel : {"0014000B", "0014000C", "0014000D", "0014000F"})
    EXPECT_EQ(std::count_if(f2.begin(), f2.end(),
                            [&](const std::string& l) {
                              return l.find(" EFFexpire list 5 ") != std::string::npos &&
                                     l.find(std::string(" chr ") + cel + " ") != std::string::npos;
                            }),
              1)
        << cel;
  EXPECT_TRUE(std::any_of(f2.begin(), f2.end(), [](const std::string& l) {
    return l.find(" ENMspinnerSprayExec list 4 ") != std::string::npos && l.find(" chr 00380079 ") != std::string::npos;
  }));
  // The damage taken stays counted in word 180 and is shown in word 129.
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 5), "digits 24 "));
  EXPECT_NE(line(5, "#1 ").find(" w129 00000018 "), std::string::npos);
  EXPECT_NE(line(6, "#1 ").find(" w129 00000030 "), std::string::npos);
  EXPECT_NE(line(6, "#1 ").find(" w180 00000030"), std::string::npos);
}

TEST(Disctool, EnemyRunShowsTheCasterStartedFlashingFlooredAndGettingUp) {
  plat::Sandbox sb;
  // Started by a poke of its mode at frame 2; a bomb at 10 only flashes it, the blow
  // at 12 floors it, two blows hurt it lying and the third gets it up.
  ToolRun r = disctool(sb, "enemy run --code 0x1100 --stats 100,8,4,0,0,0,0x20000 --frames 267 --poke 2:#1:166=0 "
                           "--words 77,133,173,174 --hit 10:1:20:0x2000040:0 --hit 12:1:20:0x2000300:0 "
                           "--hit 14:1:20:0x2000300:0 --hit 15:1:3:0x2000300:0 --hit 16:1:20:0x2000300:0");
  ASSERT_EQ(r.code, 0) << r.err;
  auto line = [&](int f, const std::string& who) { return frameLine(r.out, f, who); };
  EXPECT_NE(line(1, "#1 ENMcasterExec list 3 ").find(" mode 9 state 0 "), std::string::npos);
  EXPECT_NE(line(1, "#1 ").find(" w173 00000066 "), std::string::npos);  // its HP, recorded
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "#2 ENMcasterCompanionExec list 5 "));
  EXPECT_NE(line(2, "#1 ").find(" mode 0 state 2 "), std::string::npos);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 10), "make ENMcasterFlash "));
  EXPECT_NE(line(10, "#1 ").find(" mode 0 "), std::string::npos);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 12), "make ENMcasterEcho "));
  EXPECT_NE(line(12, "#1 ").find(" mode 1 state 0 "), std::string::npos);
  EXPECT_NE(line(13, "#1 ").find(" mode 1 state 1 "), std::string::npos);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 14), "digits 10 "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 15), "digits 5 "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 16), "hit #1 20 02000300 00000000 -> 2"));
  EXPECT_NE(line(16, "#1 ").find(" mode 1 state 2 "), std::string::npos);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 17), "make ENMcasterFlash "));
  EXPECT_NE(line(17, "#1 ").find(" kind 30020000 "), std::string::npos);
  // Up after 90 frames, untouchable, it takes up cycle A by its 15 HP lost: orbs.
  EXPECT_NE(line(107, "#1 ").find(" mode 0 state 1 "), std::string::npos);
  EXPECT_NE(line(107, "#1 ").find(" vuln 00000000 "), std::string::npos);
  EXPECT_NE(line(107, "#1 ").find(" w77 00000001 "), std::string::npos);
  EXPECT_NE(line(107, "#1 ").find(" w174 0000000F"), std::string::npos);
  // Circling, its volley comes 160 frames on.
  const std::vector<std::string> f267 = enemyFrame(r.out, 267);
  EXPECT_EQ(std::count_if(f267.begin(), f267.end(),
                          [](const std::string& l) { return l.rfind("make ENMcasterOrb ", 0) == 0; }),
            3);
  EXPECT_FALSE(hasLine(enemyFrame(r.out, 266), "make ENMcasterOrb "));
}

TEST(Disctool, EnemyRunShowsTheCastersBoltsFlamesAndRing) {
  plat::Sandbox sb;
  // Poked into its bolt circling just before a volley, then sent home for the ring.
  ToolRun r = disctool(sb, "enemy run --code 0x1100 --frames 280 --player 320,400,0 --poke 2:#1:166=0 "
                           "--poke 3:#1:168=4 --poke 3:#1:132=119 --poke 140:#1:168=8 --poke 140:#1:132=0");
  ASSERT_EQ(r.code, 0) << r.err;
  auto count = [&](int f, const std::string& start) {
    const std::vector<std::string> lines = enemyFrame(r.out, f);
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  EXPECT_EQ(count(3, "make ENMcasterBolt "), 3);
  int flames = 0, ring = -1;
  for (int f = 4; f <= 280; f++) {
    flames += int(count(f, "make ENMcasterFlame "));
    if (count(f, "make ENMcasterGroundShot ") == 19 && count(f, "se 77 ") == 1) ring = f;
  }
  EXPECT_GE(flames, 5);
  EXPECT_GT(ring, 200);
  EXPECT_NE(frameLine(r.out, ring, "#1 ").find(" mode 0 state 9 modeTimer 60 "), std::string::npos);
}

TEST(Disctool, EnemyRunShowsTheLeapersGrabHoldExposureAndCore) {
  plat::Sandbox sb;
  ToolRun r;
  auto line = [&](int f, const std::string& who) { return frameLine(r.out, f, who); };
  // On the player with its phase in the grab window: it grabs at once, holds 180
  // frames hurting six times and springs off as the hold lets go.
  r = disctool(sb, "enemy run --code 0x1200 --stats 100,8,4,0,0,0,0x20000 --player 320,240,0 --poke 0:#1:100=0 "
                   "--frames 200 --words 133");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(line(1, "#1 ENMleaperExec list 3 ").find(" mode 1 "), std::string::npos);
  EXPECT_NE(line(1, "player ").find(" w133 00000018"), std::string::npos);
  int ticks = 0, last = -1;
  for (int f = 1; f <= 200; f++)
    for (const std::string& l : enemyFrame(r.out, f))
      if (l.rfind("blow ", 0) == 0 && l.find(" 0F000300 ") != std::string::npos) ticks++, last = f;
  EXPECT_EQ(ticks, 6);
  const std::string off = line(last, "#1 ");
  EXPECT_NE(off.find(" mode 0 state 1 "), std::string::npos) << off;
  EXPECT_NE(off.find(",000D8000 mode"), std::string::npos) << off;  // 14 px a frame less its gravity
  EXPECT_NE(line(last, "player ").find(" w133 00000000"), std::string::npos);

  // The large one: exposed by bit 0x10, killed while exposed, its core thrown at 110
  // frames of dying and its slot counted at 118.
  r = disctool(sb, "enemy run --code 0x1210 --stats 100,8,4,0,0,0,0x20000 --frames 123 "
                   "--hit 1:1:5:0x2000010:0 --hit 3:1:200:0x2000300:0");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "digits 5 "));
  EXPECT_NE(line(1, "#1 ENMbigLeaperExec list 3 ").find(" mode 1 state 1 modeTimer 120 "), std::string::npos);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 3), "digits 200 "));
  EXPECT_NE(line(4, "#1 ").find(" mode 4 "), std::string::npos);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 113), "make ENMleaperCore #"));
  EXPECT_FALSE(hasLine(enemyFrame(r.out, 112), "make ENMleaperCore #"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 121), "var 1008 1 -> 0"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 122), "#1 ENMbigLeaperExec "));
  EXPECT_FALSE(hasLine(enemyFrame(r.out, 123), "#1 "));
  const std::vector<std::string> f123 = enemyFrame(r.out, 123);
  EXPECT_TRUE(std::any_of(f123.begin(), f123.end(),
                          [](const std::string& l) { return l.find(" ENMleaperCoreExec list 3 ") != std::string::npos; }));
}

TEST(Disctool, EnemyRunShowsAWispBlinkerCrawlerAndBlockWheel) {
  plat::Sandbox sb;
  const struct {
    const char* args;
    int frame;
    const char* line;
  } cases[] = {
      {"--code 0x0400 --frames 2", 2, "#1 ENMwispExec list 4 "},
      {"--code 0x0410 --frames 1", 1, "#1 ENMwisp2Exec list 4 "},
      {"--code 0x0600 --frames 1", 1, "#1 ENMblinkerExec list 4 pos 01400000,00F00000,00000000 vel 00000000,00000000,"
                                      "00000000 mode 2 "},
      {"--code 0x0700 --frames 2", 2, "#1 ENMcrawlerExec list 4 pos 01410000,00F10000,00000000 "},
  };
  for (const auto& c : cases) {
    ToolRun r = disctool(sb, std::string("enemy run ") + c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(hasLine(enemyFrame(r.out, c.frame), c.line)) << c.args;
  }
  // The wheel: full speed after 24 frames, its blocks on the loop; a poke of the class stops it.
  ToolRun r = disctool(sb, "enemy run --make wheel --frames 26 --words 74,75,76,100 --poke 26:#1:76=0");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> f24 = enemyFrame(r.out, 24), f26 = enemyFrame(r.out, 26);
  auto hub = [](const std::vector<std::string>& lines) {
    auto it = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("#1 ENMblockWheelExec list 3 ", 0) == 0; });
    return it == lines.end() ? std::string() : it->substr(it->find(" w74 "));
  };
  EXPECT_EQ(hub(f24), " w74 0000C000 w75 00000000 w76 00000002 w100 000008A0");  // 8 x (0 + 1 + ... + 23)
  EXPECT_EQ(hub(f26), " w74 00000000 w75 00000000 w76 00000000 w100 00000A20");  // 2 more of 192, then stopped
  EXPECT_EQ(std::count_if(f24.begin(), f24.end(),
                          [](const std::string& l) { return l.find(" ENMwheelBlockExec list 3 ") != std::string::npos; }),
            8);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "#2 ENMwheelBlockExec list 3 pos 00B00000,02000000,00C00000 "));
}

TEST(Disctool, EnemyRunSpawnsTheDropperThumperSlasherAndBrawler) {
  plat::Sandbox sb;
  const struct {
    const char* code;
    const char* exec;
  } cases[] = {{"0x0100", "ENMdropperExec"}, {"0x0210", "ENMthumperExec"}, {"0x0300", "ENMslasherExec"},
               {"0x0320", "ENMdasherExec"},  {"0x0520", "ENMbrawlerExec"}, {"0x0530", "ENMbrawler2Exec"}};
  for (const auto& c : cases) {
    ToolRun r = disctool(sb, std::string("enemy run --code ") + c.code + " --frames 2");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), std::string("#1 ") + c.exec + " list 4 ")) << c.code << "\n" << r.out;
  }
}

TEST(Disctool, EnemyRunShowsTheJumpingDekuItsCoreBombsAndCollapse) {
  plat::Sandbox sb;
  ToolRun r;
  auto line = [&](int f, const std::string& who) { return frameLine(r.out, f, who); };
  // Asleep: the body #1 on list 3, its core #2 on list 4 held open over it.
  r = disctool(sb, "enemy run --code 0x1000 --frames 20 --words 76,134");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "#1 ENMdekuExec list 3 pos 01400000,00F00000,00000000 "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "#2 ENMdekuCoreExec list 4 pos 01400000,00F00000,00800000 "));
  EXPECT_NE(line(20, "#1 ").find(" mode 4 "), std::string::npos);
  EXPECT_NE(line(20, "#2 ").find(" mode 0 "), std::string::npos);
  // A blow on the core wakes it with 5; the closing core sets it idle; a small jump, a
  // rest, the big jump and, in the throw, three bombs.
  r = disctool(sb, "enemy run --code 0x1000 --frames 450 --hit 0:#2:3:0x2000300:0 --words 76");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "hit #2 3 02000300 00000000 -> 0"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "digits 5 "));
  EXPECT_NE(line(1, "#1 ").find(" mode 0 state 0 "), std::string::npos);
  EXPECT_NE(line(33, "#1 ").find(" mode 0 state 1 "), std::string::npos);
  size_t bombs = 0, at = 0;
  while ((at = r.out.find("\nmake ENMdekuBomb #", at + 1)) != std::string::npos) bombs++;
  EXPECT_EQ(bombs, 3u);
  EXPECT_NE(r.out.find(" ENMdekuBombExec list 4 "), std::string::npos);
  // 10 HP and a blow of 40 on the sleeping core: the kill, the reward from the body and
  // the collapse: brighter from 90, hidden at 159, back from 160, gone with its core at 165.
  r = disctool(sb, "enemy run --code 0x1000 --frames 165 --hit 0:2:40:0:0");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "digits 10 "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "reward #1 "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "fade 00010000 00018000 3 15"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 90), "fade 00010000 00020000 60 0"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 160), "fade 00020000 00010000 30 0"));
  EXPECT_NE(line(158, "#1 ").find(" flags 20000000 "), std::string::npos);
  EXPECT_NE(line(159, "#1 ").find(" flags 00000000 "), std::string::npos);
  EXPECT_NE(line(164, "#2 "), "");
  EXPECT_EQ(line(165, "#1 "), "");
  EXPECT_EQ(line(165, "#2 "), "");
}

TEST(Disctool, EnemyRunShowsTheHoveringDekuBroughtDown) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "enemy run --code 0x1010 --at 320,240,256 --frames 140 --hit 1:#1:10:0x400:0");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "#1 ENMdekuHoverExec list 3 pos 01400000,00F00000,00400000 "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 0), "#2 ENMdekuHoverCoreExec list 4 "));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "hit #1 10 00000400 00000000 -> 2"));
  // Down at 32 px with its core open, shown by a one-frame copy on list 5.
  int down = -1;
  for (int f = 2; f <= 140 && down < 0; f++)
    if (frameLine(r.out, f, "#1 ").find(",00200000 vel ") != std::string::npos &&
        frameLine(r.out, f, "#1 ").find(" mode 1 ") != std::string::npos) down = f;
  ASSERT_GT(down, 0);
  EXPECT_NE(frameLine(r.out, down + 1, "#2 ").find(" mode 2 "), std::string::npos);
  EXPECT_NE(r.out.find(" EFFexpire list 5 "), std::string::npos);
}

TEST(Disctool, EnemyRunShowsTheArmedDekuChargingWithItsArms) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "enemy run --code 0x1020 --at 320,240,128 --frames 120 --hit 2:#2:7:0x1000300:0 "
                           "--words 133,168");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> f0 = enemyFrame(r.out, 0);
  EXPECT_TRUE(hasLine(f0, "#1 ENMdekuArmedExec list 3 pos 01400000,00F00000,00200000 "));
  EXPECT_TRUE(hasLine(f0, "#2 ENMdekuArmedCoreExec list 4 "));
  EXPECT_TRUE(hasLine(f0, "#3 ENMdekuArmExec list 5 pos 01100000,00F00000,00000000 "));
  EXPECT_TRUE(hasLine(f0, "#4 ENMdekuArmExec list 5 pos 01700000,00F00000,00000000 "));
  // It charges at once with its core open; a blow from the north counts.
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 1), "se 28 "));
  EXPECT_NE(frameLine(r.out, 1, "#2 ").find(" mode 1 "), std::string::npos);
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 2), "hit #2 7 01000300 00000000 -> 1"));
  EXPECT_TRUE(hasLine(enemyFrame(r.out, 2), "digits 7 "));
  // At timer 5 the ball or the eight wave shots.
  const std::vector<std::string> f116 = enemyFrame(r.out, 116);
  const auto waves = std::count_if(f116.begin(), f116.end(),
                                   [](const std::string& l) { return l.rfind("make ENMdekuWave #", 0) == 0; });
  EXPECT_TRUE(waves == 8 || hasLine(f116, "make ENMdekuBall #")) << waves;
}
