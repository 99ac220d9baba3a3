// The Serpent: its emergence, the body on the head's history, the pain gauge and the
// collapse, the tail's blows while it lies, the death order and a head removed by
// other means.
#include "fernel2/enemies/enmserpent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/gsq.h"
#include "engine/snd.h"
#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmtesting.h"
#include "fernel2/field/eff.h"
#include "fernel2/field/effspr.h"
#include "fernel2/gfx/sfx.h"

namespace {

using enmtest::PX;

// The stats give family 0x15 alone 200 HP and a defence of 10; the damage figures expected below
// hold for this set-up.
struct Serpent : enmtest::Field {
  Serpent() {
    load([](int f, int) {
      enmtest::Stats s;
      if (f == 0x15) s.hp = 200, s.defence = 10;
      return s;
    });
  }
  // Spawns through slot 4, whose live count the death and full-pool tests read. A failed spawn is
  // reported but still returned as null, so a caller that uses the head would then crash.
  ActRecord* serpent(int x = 200, int y = 150, int z = 32) {
    mapSpawnSlots[4] = 0x1500;
    Fixed16 at[3] = {x * PX, y * PX, z * PX};
    ActRecord* h = ENMspawn(4, at, 0);
    EXPECT_NE(h, nullptr);
    return h;
  }
  // A head past its emergence, swimming.
  ActRecord* swimming() {
    // Skips the portal by writing the mode straight into the head. The drawn flag has to be set by
    // hand, because the emergence that would end with it never runs.
    ActRecord* h = serpent();
    ACTwordRef(h, ENM_MODE) = SRP_ACTIVE;
    h->flags |= ACT_DRAWN;
    return h;
  }
  static std::vector<ActRecord*> segments() { return enmtest::actors(3, ENMserpentSegmentExec); }
  static ActRecord* tail() {
    auto t = enmtest::actors(3, ENMserpentTailExec);
    return t.empty() ? nullptr : t[0];
  }
  // Strikes an actor through its own damage handler and returns the number its digits show, or -1
  // when no digits appeared. List 5 is emptied first so that digits left from an earlier blow
  // cannot be read as the answer.
  static int32_t blow(ActRecord* a, uint32_t bits, int32_t power) {
    ACTdeleteList(5);
    // The hit info is cleared so that whatever stands there afterwards is this handler's reply, as
    // the tests read it (256 from the head, 2 from the tail).
    a->result = int32_t(bits), a->power = power, a->hitInfo = 0;
    if (ActDamageFn f = SPCfunc<ActDamageFn>(a->onDamage)) f(a);
    auto d = enmtest::actors(5, EFFdigitsExec);
    if (d.empty()) return -1;
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(d.back()) + 260, 4);
    return v;
  }
};

TEST_F(Serpent, SpawnsAHeadWithItsHistoryEightSegmentsAndATail) {
  ActRecord* h = serpent(200, 150, 32);
  EXPECT_EQ(h->exec, SPCfuncId(ENMserpentExec));
  EXPECT_EQ(ACTlistOf(h), 3);
  EXPECT_EQ(h->pos[0], 216 * PX);
  EXPECT_EQ(ACTwordRef(h, ENM_MODE), SRP_EMERGING);
  EXPECT_EQ(h->vulnMask, 0xFFFD0u);
  EXPECT_EQ(ENMserpentHistories(), 1);
  // The first, a middle and the last entry all hold the spawn point, so a piece has a valid place
  // to follow before the head has moved at all.
  for (int e : {0, 100, 255}) {
    const Fixed16* at = ENMserpentEntry(h, e);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at[0], 216 * PX);
    EXPECT_EQ(at[2], 32 * PX);
  }
  auto s = segments();
  ASSERT_EQ(s.size(), 8u);
  for (int k = 0; k < 8; k++) {
    EXPECT_EQ(ACTwordRef(s[size_t(k)], SRP_INDEX), k);
    // A step of 0x2000 is an eighth of a turn, so the eight segments spread evenly over one full
    // wave, from 0 to 0xE000.
    EXPECT_EQ(ACTwordRef(s[size_t(k)], SRP_WOBBLE), k * 0x2000);
    // The segments differ from the head and the tail by one bit, 0x800, missing from their mask.
    EXPECT_EQ(s[size_t(k)]->vulnMask, 0xFF7D0u);
  }
  ASSERT_NE(tail(), nullptr);
  EXPECT_EQ(ACTwordRef(tail(), SRP_INDEX), 8);
  EXPECT_EQ(tail()->vulnMask, 0xFFFD0u);
  EXPECT_EQ(ACTwordRef(h, SRP_TAIL), int32_t(ACTaddr(tail())));
}

TEST_F(Serpent, RisesFromItsPortalAfter124HiddenFrames) {
  ActRecord* h = serpent();
  int hidden = 0;
  // The limit of 200 keeps the test from hanging if the head never leaves its emergence.
  while (ACTwordRef(h, ENM_MODE) == SRP_EMERGING && hidden < 200) {
    frames(1);
    // Counted after the frame has run, so the frame on which the head first appears is not among
    // the 124.
    hidden += !(h->flags & ACT_DRAWN);
    if (hidden == 40) {
      EXPECT_EQ(enmtest::actors(5, ENMserpentGlowExec).size(), 3u);
      EXPECT_FALSE(tail()->flags & ACT_DRAWN);
    }
    if (hidden == 111) {
      EXPECT_EQ(enmtest::actors(5, EFFswirlExec).size(), 25u);
    }
  }
  EXPECT_EQ(hidden, 124);
  EXPECT_TRUE(h->flags & ACT_DRAWN);
  EXPECT_EQ(ACTwordRef(h, SRP_HEADING), 0xC000);
  EXPECT_EQ(enmtest::actors(5, ENMserpentPortalExec).size(), 1u);
  EXPECT_FALSE(enmtest::actors(5, ENMserpentShardExec).empty());
  frames(60);
  EXPECT_TRUE(enmtest::actors(5, ENMserpentPortalExec).empty());
}

// The portal's sounds at shares of a 22,050-Hz wave; the sound layer refuses 750 %
// (above its 100,000 Hz) and the voice keeps its own rate.
TEST_F(Serpent, ThePortalsSoundsArePitched) {
  enmtest::waveBank(sb, 92, 22050);
  ActRecord* h = serpent();
  // The shares are cut to whole hertz: 25 % of 22,050 is 5,512, 27 % is 5,953 and 75 % is 16,537.
  // Sound 28 at 750 % would need 165,375 Hz, so its plain 22,050 is expected.
  struct Case {
    int frame;
    uint32_t id, hz;
  } cases[] = {{16, 90, 22050 * 25 / 100}, {32, 90, 22050 * 27 / 100}, {60, 28, 22050}, {110, 91, 22050 * 75 / 100}};
  int f = 0;
  for (const Case& c : cases) {
    // The repeat guard runs down as in the game's frame (the second sound 90 falls
    // inside the first one's guard).
    while (f < c.frame) SFXtickSE(), frames(1), f++;
    EXPECT_GT(sfxSeGuards[c.id].frames, 0u) << c.frame;
    EXPECT_EQ(SNDgetFrequency(sfxSeGuards[c.id].voice), c.hz) << c.frame;
  }
  (void)h;
  SNDterm();
}

TEST_F(Serpent, TheBodyFollowsTheHeadsHistory) {
  // Unsqueezed, piece k trails by 12 * (k + 1) entries. At squeeze 120 the step shrinks to 3, so
  // segment 6 follows entry 30, while segment 7 and the tail have places of their own at 16 and
  // 28.
  EXPECT_EQ(ENMserpentEntryOf(0, 0), 12);
  EXPECT_EQ(ENMserpentEntryOf(7, 0), 96);
  EXPECT_EQ(ENMserpentEntryOf(8, 0), 108);
  for (int k = 0; k < 7; k++) EXPECT_EQ(ENMserpentEntryOf(k, 120), 12 + 3 * k);
  EXPECT_EQ(ENMserpentEntryOf(7, 120), 16);
  EXPECT_EQ(ENMserpentEntryOf(8, 120), 28);
  ActRecord* h = swimming();
  frames(150);
  EXPECT_EQ(ACTwordRef(h, ENM_STATE), SRP_SWIMMING);
  auto s = segments();
  for (int k = 0; k < 8; k++) {
    const Fixed16* at = ENMserpentEntry(h, 12 * (k + 1));
    EXPECT_EQ(s[size_t(k)]->pos[0], at[0]) << k;
    EXPECT_EQ(s[size_t(k)]->pos[1], at[1]) << k;
  }
  EXPECT_EQ(tail()->pos[0], ENMserpentEntry(h, 108)[0]);
  // Unhurt, it swims at 1.5 to 3.5 px a frame.
  const double v = std::hypot(double(h->vel[0]), double(h->vel[1])) / PX;
  EXPECT_GE(v, 1.4);
  EXPECT_LE(v, 3.6);
}

// Blocked on x and y at once: swimming it turns once, racing once for each axis.
TEST_F(Serpent, TurnsAtHigherGround) {
  MapLayer l = enmtest::fieldMap();
  // Row 12 of 32-pixel cells begins at y = 384, and the whole row is raised, so the head meets the
  // ridge at whatever column it stands.
  for (int x = 0; x < 40; x++) l.cells[size_t(12) * 40 + size_t(x)] = MAPWcell(1);  // a ridge from y = 384
  fieldtest::loadMap(sb, l);
  for (bool racing : {false, true}) {
    SCOPED_TRACE(racing);
    ActRecord* h = swimming();
    // One fixed-point unit short of the limit on both axes, with a heading of 0x2000 pointing
    // right and down, so the very next step is blocked on x and y together.
    h->pos[0] = (enmtest::STEP_COLUMN * 32 - 23) * PX - 1;
    h->pos[1] = 384 * PX - 1;
    h->pos[2] = 10 * PX;
    ACTwordRef(h, SRP_HEADING) = 0x2000;
    if (racing) ACTwordRef(h, ENM_STATE) = SRP_RACING, ACTwordRef(h, SRP_GAUGE) = 300;
    const Fixed16 x = h->pos[0], y = h->pos[1];
    ENMserpentExec(h);
    EXPECT_EQ(h->pos[0], x);
    EXPECT_EQ(h->pos[1], y);
    // Adding 0x100 keeps a small backward weave from wrapping to nearly a full turn. One turn
    // lands between 0x6000 and 0xA200; two of them add up to 0xC000 or more and may pass 0x10000,
    // hence the split range for racing.
    const uint32_t turned = (uint32_t(ACTwordRef(h, SRP_HEADING)) - 0x2000 + 0x100) & 0xFFFF;  // less the weave
    if (racing) {
      EXPECT_TRUE(turned >= 0xC000 || turned < 0x4200) << std::hex << turned;
    } else {
      EXPECT_GE(turned, 0x6000u);
      EXPECT_LT(turned, 0xA200u);
    }
    ACTdeleteList(3);
  }
}

TEST_F(Serpent, PainCollapsesItAndItLiesThenRaces) {
  ActRecord* h = swimming();
  frames(2);
  const int32_t hp = ENMhp(h);
  EXPECT_EQ(blow(h, 0x2000080, 20), 20);
  EXPECT_EQ(h->hitInfo, 256u);
  EXPECT_EQ(ACTwordRef(h, SRP_GAUGE), 45);
  EXPECT_EQ(ACTwordRef(h, SRP_PAIN_TIMER), 90);
  EXPECT_EQ(ENMhp(h), hp);  // blows on the head take no HP
  frames(60);
  EXPECT_GT(ACTwordRef(h, SRP_PAIN), 300);
  EXPECT_LE(ACTwordRef(h, SRP_PAIN), 360);
  EXPECT_EQ(ACTwordRef(h, ENM_STATE), SRP_SWIMMING);
  // The blows come 45 frames apart, sooner than the 90 frames the pain timer was set to, and stop
  // as soon as the head leaves its swimming state.
  for (int i = 0; i < 3 && ACTwordRef(h, ENM_STATE) == SRP_SWIMMING; i++) {
    blow(h, 0x2000080, 20);
    frames(45);
  }
  ASSERT_EQ(ACTwordRef(h, ENM_STATE), SRP_COLLAPSING);
  // Not swimming: digits of 0 and no pain.
  EXPECT_EQ(blow(h, 0x2000080, 20), 0);
  EXPECT_EQ(ACTwordRef(h, SRP_GAUGE), 0);
  int f = 0;
  while (ACTwordRef(h, ENM_STATE) == SRP_COLLAPSING && f < 100) frames(1), f++;
  EXPECT_LE(f, 60);
  ASSERT_EQ(ACTwordRef(h, ENM_STATE), SRP_LYING);
  // It falls to the ground and lies for 300 frames, the thuds at ground frames 32 and 47.
  while (ACTwordRef(h, SRP_GROUNDED) < 30) frames(1);
  // Eleven ticks let a guard left by an earlier sound 66 run out, so a guard that is running after
  // the next frame proves a new thud.
  for (int i = 0; i < 11; i++) SFXtickSE();
  EXPECT_EQ(sfxSeGuards[66].frames, 0u);
  frames(1);
  EXPECT_GT(sfxSeGuards[66].frames, 0u);
  EXPECT_EQ(h->pos[2], 0);
  f = 0;
  while (ACTwordRef(h, ENM_STATE) == SRP_LYING && f < 400) frames(1), f++;
  EXPECT_EQ(ACTwordRef(h, ENM_STATE), SRP_RACING);
  frames(100);
  EXPECT_GT(ACTwordRef(h, SRP_SQUEEZE), 100);
  EXPECT_LE(ACTwordRef(h, SRP_SQUEEZE), 122);
  f = 0;
  while (ACTwordRef(h, ENM_STATE) == SRP_RACING && f < 400) frames(1), f++;
  // With the 100 frames already run above, the racing state lasts 300 frames in all.
  EXPECT_EQ(f, 200);
  EXPECT_EQ(ACTwordRef(h, ENM_STATE), SRP_SWIMMING);
}

TEST_F(Serpent, TheTailTakesTheHeadsHpOnlyWhileItLies) {
  ActRecord* h = swimming();
  frames(1);
  ActRecord* t = tail();
  const int32_t hp = ENMhp(h);
  EXPECT_EQ(blow(t, 0x2000080, 90), -1);
  EXPECT_EQ(t->hitInfo, 2u);
  EXPECT_EQ(ENMhp(h), hp);
  ACTwordRef(h, ENM_STATE) = SRP_LYING;
  // Damage does not simply follow power: with the same bits, 90 gives 20 and 12 gives 13. The five
  // blows add up to 83.
  struct Case {
    uint32_t bits;
    int32_t power, damage;
  } cases[] = {{0x2000080, 90, 20}, {0x2000300, 2, 5}, {0x2000080, 12, 13}, {0x200F000, 30, 30}, {0x2000040, 30, 15}};
  int32_t taken = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(blow(t, c.bits, c.power), c.damage) << c.power;
    taken += c.damage;
    EXPECT_EQ(ACTwordRef(t, SRP_TAKEN), taken);
    EXPECT_EQ(ACTwordRef(t, 129), taken);
  }
  EXPECT_EQ(ENMhp(h), hp - taken);
  frames(1);
  // The head works out the percentage in its own frame, hence the frame run first. The division
  // drops the fraction: 83 of 200 HP would be 41.
  EXPECT_EQ(ACTwordRef(h, SRP_PERCENT), 100 * taken / hp);
}

TEST_F(Serpent, DiesFromTheTailEndThenHeadThenTail) {
  ActRecord* h = swimming();
  frames(2);
  ACTwordRef(h, ENM_STATE) = SRP_LYING;
  // Fewer HP than the blow takes, so the test also shows that they stop at 0 and do not go
  // negative.
  ENMsetHp(h, 5);
  ActRecord* t = tail();
  blow(t, 0x200F000, 30);
  EXPECT_EQ(ENMhp(h), 0);
  EXPECT_EQ(ACTwordRef(h, ENM_MODE), SRP_DYING);
  EXPECT_EQ(ACTwordRef(h, ENM_STATE), SRP_DEATH);
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 4), 1);
  // A deleted record can be handed out again at the same address, so each actor is known by its
  // serial as well as by its pointer.
  const uint32_t hs = ACTserial(h), ts = ACTserial(t);
  auto s = segments();
  std::vector<uint32_t> ss;
  for (ActRecord* a : s) ss.push_back(ACTserial(a));
  auto alive = [](ActRecord* a, uint32_t serial) { return ACTisLive(a) && ACTserial(a) == serial; };
  std::vector<int> burst(8, 0);
  int headGone = 0, tailGone = 0, historyGone = 0;
  for (int f = 1; f <= 100; f++) {
    frames(1);
    for (int k = 0; k < 8; k++)
      if (!burst[size_t(k)] && !alive(s[size_t(k)], ss[size_t(k)])) burst[size_t(k)] = f;
    if (!tailGone && !alive(t, ts)) tailGone = f;
    if (!headGone && !alive(h, hs)) headGone = f;
    if (!historyGone && ENMserpentHistories() == 0) historyGone = f;
  }
  // The bursts run from the last segment to the first, six frames apart: segment 7 goes on frame 2
  // and segment 0 on frame 44.
  for (int k = 0; k < 8; k++) EXPECT_EQ(burst[size_t(k)], 44 - 6 * k) << k;
  EXPECT_EQ(historyGone, 60);
  EXPECT_EQ(tailGone, 80);
  EXPECT_EQ(headGone, 90);
  // The slot still counts as live at the killing blow and is given up by the time the head's
  // record has gone.
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 4), 0);
}

TEST_F(Serpent, AHeadDeletedByAScriptTakesItsBodyAndHistory) {
  ActRecord* h = swimming();
  frames(3);
  ACTdelete(h);
  frames(1);
  EXPECT_TRUE(segments().empty());
  EXPECT_EQ(tail(), nullptr);
  EXPECT_EQ(ENMserpentHistories(), 0);
  // A head cleared with its body: freed at the next spawn.
  h = swimming();
  ACTdeleteList(3);
  EXPECT_EQ(ENMserpentHistories(), 1);
  serpent();
  // The new head holds a history of its own, so a count of 1 means the stale one was released;
  // otherwise there would be 2.
  EXPECT_EQ(ENMserpentHistories(), 1);
}

TEST_F(Serpent, OnAFullPoolNothingIsLeftBehind) {
  std::vector<ActRecord*> fill;
  while (ActRecord* f = ACTcreate(enmtest::idle, 1)) fill.push_back(f);
  // A whole serpent needs ten records, so with six free the spawn fails halfway and has to take
  // back the head, the pieces, the history and the slot count.
  for (int i = 0; i < 6; i++) ACTdelete(fill.back()), fill.pop_back();  // a head and five pieces
  mapSpawnSlots[4] = 0x1500;
  Fixed16 at[3] = {200 * PX, 150 * PX, 0};
  EXPECT_EQ(ENMspawn(4, at, 0), nullptr);
  EXPECT_TRUE(segments().empty());
  EXPECT_EQ(ENMserpentHistories(), 0);
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 4), 0);
}

TEST_F(Serpent, APieceTheHoldStopsStaysWhereItIs) {
  ActRecord* h = swimming();
  frames(20);
  gsqGame.vars[GV_ENM_FLAGS] |= GV_ENM_HOLD_BIT;
  // One frame runs under the hold before the positions are noted, so the comparison covers held
  // frames only.
  frames(1);
  const Fixed16 x = tail()->pos[0], hx = h->pos[0];
  frames(10);
  EXPECT_EQ(tail()->pos[0], x);
  EXPECT_NE(h->pos[0], hx);
  gsqGame.vars[GV_ENM_FLAGS] &= ~GV_ENM_HOLD_BIT;
}

}  // namespace
