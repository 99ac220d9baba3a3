// Pad edges from the input library and the player's command sequences.
#include "fernel2/gfx/pad.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/inp.h"
#include "platform/backend/headless/headless_input.h"
#include "platform/testing.h"

namespace {
// The pad word's direction bits, as PADdirection reads them.
constexpr uint32_t L = 1, R = 2, U = 4, D = 8;

struct Hold {
  uint32_t pad;
  int frames;
};

// A fresh history fed with pads held for their frames, oldest first.
void feed(const std::vector<Hold>& holds) {
  PADclearHistory();
  for (const Hold& h : holds)
    for (int i = 0; i < h.frames; i++) PADrecord(h.pad);
}
}  // namespace

// The track presses Z in frame 0, which sets two bits (0x110), adds LEFT in frame 1, releases both
// in frame 3 and presses Z again in frame 4. In the second pass Z is still held and gives no new
// edge, while LEFT gives 0x001; after the release Z gives its edge again.
TEST(PadUpdate, PressedOnlyInTheFirstPassAndCopiedForScripts) {
  plat::Sandbox sb;
  std::string err;
  ASSERT_TRUE(plat::headless::loadInputTrack("0 +Z\n1 +LEFT\n3 -Z -LEFT\n4 +Z\n", &err)) << err;
  INPsetBuild(INP_FERNEL2);
  ASSERT_EQ(INPinit(nullptr, plat::Hwnd::None, 7, 0), 1);
  INPactiveKeyboard(1);
  uint32_t scriptPressed = 0, scriptHeld = 0;
  PADsetScriptWords(&scriptPressed, &scriptHeld);
  // padPrev is a global, and a bit left in it would hide the first edge.
  padPrev = 0;
  struct Pass {
    uint16_t held, pressed;
  } passes[] = {{0x110, 0x110}, {0x111, 0x001}, {0x111, 0}, {0, 0}, {0x110, 0x110}};
  for (const Pass& p : passes) {
    INPscan();
    EXPECT_EQ(PADupdate(), p.held);
    EXPECT_EQ(padHeld, p.held);
    EXPECT_EQ(padPressed, p.pressed);
    EXPECT_EQ(scriptHeld, p.held);
    EXPECT_EQ(scriptPressed, p.pressed);
  }
  // The registered pointers refer to locals of this test; a later PADupdate would write through
  // them after they are gone.
  PADsetScriptWords(nullptr, nullptr);
  INPterm();
}

// Opposite directions held together give 0, even with a third one added, and the bits above the
// low four do not change the code.
TEST(PadDirection, CodesOfTheDirectionBits) {
  struct {
    uint32_t pad, code;
  } cases[] = {{U, 1}, {U | R, 2}, {R, 3}, {D | R, 4}, {D, 5}, {D | L, 6}, {L, 7}, {U | L, 8},
               {0, 0}, {U | D, 0}, {L | R, 0}, {U | L | R, 0}, {15, 0}, {0x110 | U, 1}};
  for (auto c : cases) EXPECT_EQ(PADdirection(c.pad), c.code) << c.pad;
}

// The holds are listed oldest first, the reverse of the pairs in PlayerCommands. Several cases sit
// on both sides of a limit, such as 15 and 16 frames for the newest run or 16 and 17 for the gap.
TEST(PadCommands, PlayerSequencesMatchAndTimeOut) {
  struct Case {
    const char* what;
    std::vector<Hold> holds;
    int set, command;
  } cases[] = {
      {"dash: up, release, up", {{U, 5}, {0, 5}, {U, 3}}, 0, 2},
      {"the older run may last 20 frames", {{U, 20}, {0, 5}, {U, 3}}, 0, 2},
      {"held 21 frames is too long", {{U, 21}, {0, 5}, {U, 3}}, 0, 0},
      {"the newest run may last 15 frames", {{U, 3}, {0, 2}, {U, 15}}, 0, 2},
      {"the newest run held 16 frames", {{U, 3}, {0, 2}, {U, 16}}, 0, 0},
      {"16 frames between the taps", {{U, 3}, {0, 16}, {U, 3}}, 0, 2},
      {"17 frames between the taps time out", {{U, 3}, {0, 17}, {U, 3}}, 0, 0},
      {"14 neutral frames since the last tap", {{U, 3}, {0, 5}, {U, 3}, {0, 14}}, 0, 2},
      {"15 neutral frames: no recent input", {{U, 3}, {0, 5}, {U, 3}, {0, 15}}, 0, 0},
      {"other directions in between are gaps", {{U, 3}, {L, 4}, {U | L, 2}, {U, 3}}, 0, 2},
      {"critical: up, down, up", {{U, 3}, {D, 3}, {U, 3}}, 0, 1},
      {"yokonagi-A facing up: right, then up", {{R, 3}, {U, 3}}, 0, 3},
      {"yokonagi-B facing up: left, then up", {{L, 3}, {U, 3}}, 0, 4},
      {"dash facing right", {{R, 2}, {0, 1}, {R, 2}}, 1, 2},
      {"critical facing left", {{L, 2}, {R, 2}, {L, 2}}, 3, 1},
      {"yokonagi-A facing down: left within 10", {{L, 10}, {D, 2}}, 2, 3},
      {"yokonagi-A facing down: left held 11", {{L, 11}, {D, 2}}, 2, 0},
      {"a set outside the table", {{U, 3}, {0, 2}, {U, 3}}, 4, 0},
  };
  for (const Case& c : cases) {
    feed(c.holds);
    EXPECT_EQ(PADmatchCommand(c.set), c.command) << c.what;
  }
}

TEST(PadCommands, EmptyHistoryAndWrapAround) {
  PADclearHistory();
  EXPECT_EQ(padHistoryPos, 0u);
  // A cleared ring holds neutral entries, which count as no recent input.
  for (int s = 0; s < 4; s++) EXPECT_EQ(PADmatchCommand(s), 0);
  // Long play wraps the ring; the newest entries still match.
  feed({{L, 100}, {0, 90}, {U, 3}, {0, 4}, {U, 2}});
  // 199 entries leave the position at 71; the oldest 71 of the left entries have been overwritten
  // by then.
  EXPECT_EQ(padHistoryPos, (100 + 90 + 3 + 4 + 2) % 128u);
  EXPECT_EQ(PADmatchCommand(0), 2);
  // A whole ring of one direction fails instead of walking on.
  feed({{U, 300}});
  // The newest run fills the ring, so the walk runs out of entries before it finds the run's end.
  EXPECT_EQ(PADmatchCommand(0), 0);
}
