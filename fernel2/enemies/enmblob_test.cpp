// The SplitBlob: its rests, wobble and jumps, its landing sound, the blows that do
// and do not hurt it and its split into smaller blobs.
#include "fernel2/enemies/enmblob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fernel2/enemies/enmframe.h"
#include "fernel2/enemies/enmtesting.h"
#include "fernel2/field/effspr.h"
#include "fernel2/gfx/actblend.h"
#include "fernel2/gfx/sfx.h"

namespace {

using enmtest::PX;

// Base HP by size, large first; the fixture gives the defences 10, 11 and 12 in the same order.
constexpr uint16_t HP[3] = {40, 30, 20};

// Loads known statistics for family 0x13 alone, so that the damage and HP sums in the tests can be
// worked out by hand.
struct Blob : enmtest::Field {
  Blob() {
    load([](int f, int v) {
      enmtest::Stats s;
      if (f == 0x13 && v < 3) s.hp = HP[v], s.defence = uint8_t(10 + v);
      return s;
    });
  }
  ActRecord* blob(int size, int x, int y) {
    mapSpawnSlots[3] = 0x1300;
    Fixed16 at[3] = {x * PX, y * PX, 0};
    ActRecord* a = ENMspawn(3, at, size);
    EXPECT_NE(a, nullptr);
    return a;
  }
  static int32_t digitsShown() {
    auto d = enmtest::actors(5, EFFdigitsExec);
    // -1 means that no digits were made, which sets a push apart from a blow that shows a 0.
    if (d.empty()) return -1;
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(d.back()) + 260, 4);
    return v;
  }
  // Calls the handler named in the record directly, so a blow lands at once without a player or a
  // running frame.
  static void blow(ActRecord* a, uint32_t bits, int32_t power) {
    a->result = int32_t(bits), a->power = power, a->hitInfo = 0;
    if (ActDamageFn f = SPCfunc<ActDamageFn>(a->onDamage)) f(a);
  }
};

TEST_F(Blob, SpawnsItsThreeSizesAndJumpsAtOnce) {
  struct Case {
    ActExecFn exec;
    ActDamageFn onDamage;
    int32_t box[3];
  } cases[] = {
      {ENMblobLargeExec, ENMblobLargeHit, {31, 23, 64}},
      {ENMblobMediumExec, ENMblobHit, {24, 19, 48}},
      {ENMblobSmallExec, ENMblobHit, {15, 15, 32}},
  };
  // 300 px away, past the 128 px limit, so each size must take the random jump and its 10 px
  // upward speed.
  player(500, 150);  // too far to jump at
  for (int size = 0; size < 3; size++) {
    SCOPED_TRACE(size);
    const Case& c = cases[size];
    ActRecord* a = blob(size, 200, 150);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->exec, SPCfuncId(c.exec));
    EXPECT_EQ(a->onDamage, SPCfuncId(c.onDamage));
    EXPECT_EQ(ACTlistOf(a), 3);
    EXPECT_EQ(a->attr, 0x4070032u);
    EXPECT_EQ(a->draw, SPCfuncId<ActDrawFn>(ACTdrawAddMix));
    EXPECT_EQ(a->blend, 6);
    EXPECT_EQ(a->vulnMask, 0xFF7D0u);
    EXPECT_GE(ENMhp(a), HP[size]);  // the size's own statistics
    // The spawned HP may lie up to a sixteenth above the base: 40 to 42, 30 to 31 and 20 to 21.
    EXPECT_LE(ENMhp(a), HP[size] + HP[size] / 16);
    for (int i = 0; i < 3; i++) EXPECT_EQ(a->size[i], c.box[i]);
    c.exec(a);
    EXPECT_EQ(ACTwordRef(a, ENM_STATE), BLOB_AIRBORNE);
    EXPECT_EQ(ACTwordRef(a, ENM_ANIM_BITS), 1);
    EXPECT_EQ(a->pos[2], 10 * PX);
    // The move uses the full 10 px and gravity takes its half pixel afterwards, which is why
    // position and speed differ.
    EXPECT_EQ(a->vel[2], 10 * PX - 0x8000);
    ACTdelete(a);
  }
}

TEST_F(Blob, LandsWithOneSoundThenWobblesAndJumpsAgain) {
  ActRecord* a = blob(0, 200, 150);
  int f = 0;
  while (!(ACTwordRef(a, ENM_STATE) == BLOB_RESTING && f > 0) && f < 100) frames(1), f++;
  ASSERT_LT(f, 100);
  EXPECT_EQ(a->pos[2], 0);
  EXPECT_GT(sfxSeGuards[84].frames, 0u);
  const int32_t length = ACTwordRef(a, BLOB_REST_LENGTH);
  EXPECT_GE(length, 12);
  EXPECT_LE(length, 68);
  EXPECT_EQ((length - 12) % 8, 0);
  EXPECT_EQ(ACTwordRef(a, BLOB_REST), length);
  // Resting plays nothing; the wobble swings x and y the opposite ways.
  for (int i = 0; i < 11; i++) SFXtickSE();
  // The guard has run out after 11 ticks, so a nonzero value later on would mean a new sound.
  EXPECT_EQ(sfxSeGuards[84].frames, 0u);
  // The first two frames of the rest leave the scale alone; the third and fourth wobble.
  frames(4);
  EXPECT_EQ(a->pos[2], 0);
  EXPECT_NE(a->scaleX, PX);
  // A negative product means that one scale is above 1 and the other below it.
  EXPECT_EQ(int64_t(a->scaleX - PX) * (a->scaleY - PX) < 0, true);
  EXPECT_EQ(sfxSeGuards[84].frames, 0u);
  // Together with the four frames above this makes length - 1, leaving the countdown at 1; the
  // next frame jumps.
  frames(length - 5);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), BLOB_RESTING);
  frames(1);
  EXPECT_EQ(ACTwordRef(a, ENM_STATE), BLOB_AIRBORNE);
  EXPECT_EQ(a->scaleX, PX);
  EXPECT_EQ(a->scaleY, PX);
}

// The landing sound at the size's share of its 22,050-Hz wave.
TEST_F(Blob, LandsAtItsSizesPitch) {
  // The sound has index 84, so the bank needs 85 waves.
  enmtest::waveBank(sb, 85, 22050);
  // Whole hertz: 22050, 27562 and 33075.
  const uint32_t hz[3] = {22050, 22050 * 125 / 100, 22050 * 150 / 100};
  for (int size = 0; size < 3; size++) {
    ActRecord* a = blob(size, 200, 150);
    // Without clearing the guards, the sound of the size before would end the wait at once.
    std::memset(sfxSeGuards, 0, sizeof sfxSeGuards);
    int f = 0;
    while (sfxSeGuards[84].frames == 0 && f < 100) frames(1), f++;
    ASSERT_LT(f, 100);
    EXPECT_EQ(SNDgetFrequency(sfxSeGuards[84].voice), hz[size]) << size;
    ACTdelete(a);
  }
  SNDterm();
}

TEST_F(Blob, JumpsAtANearPlayerOneTimeInFour) {
  ActRecord* p = player(260, 150);
  int at = 0, jumps = 0;
  for (int seed = 1; seed <= 40; seed++) {
    ActRecord* a = blob(1, 200, 150);
    // Seeded after the spawn, so the jump's random numbers depend on the seed alone, whatever the
    // spawn may draw.
    UTLsrand(uint32_t(seed));
    ENMblobMediumExec(a);
    jumps++;
    // An aimed jump is told by its 12 px upward speed, less the half pixel of gravity from the
    // same frame.
    if (a->vel[2] == 12 * PX - 0x8000) {
      at++;
      EXPECT_EQ(a->vel[0], 60 * PX / 55);
      EXPECT_EQ(a->vel[1], 0);
    } else {
      EXPECT_EQ(a->vel[2], 10 * PX - 0x8000);
    }
    ACTdelete(a);
  }
  // About 10 of the 40 jumps should be aimed; 4 to 19 are accepted, since the seeds are fixed but
  // the draw is uneven.
  EXPECT_GT(at, 3);
  EXPECT_LT(at, jumps / 2);
  // Beyond 128 px, never.
  place(p, 330, 150);
  for (int seed = 1; seed <= 20; seed++) {
    ActRecord* a = blob(1, 200, 150);
    UTLsrand(uint32_t(seed));
    ENMblobMediumExec(a);
    EXPECT_EQ(a->vel[2], 10 * PX - 0x8000);
    ACTdelete(a);
  }
}

TEST_F(Blob, OnlyExplosionsHurt) {
  struct Case {
    const char* name;
    int size;
    uint32_t bits;
    int32_t power;
    uint32_t outcome;
    int32_t damage;
  } cases[] = {
      {"sword", 0, 0x2000080, 50, 256, 0},
      {"close blow", 1, 0x2000300, 50, 256, 0},
      {"element", 2, 0x200F000, 50, 2, 0},
      {"explosion on the large", 0, 0x2000040, 1, 2, 9999},
      {"explosion on the medium", 1, 0x2000040, 21, 2, 21 + (21 - 11) / 2},
      {"weak explosion on the small", 2, 0x2000040, 3, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActRecord* a = blob(c.size, 200, 150);
    // Sets the exact base HP, because the spawn may have added up to a sixteenth and the sums
    // below need the plain number.
    ENMsetHp(a, uint16_t(HP[c.size]));
    blow(a, c.bits, c.power);
    EXPECT_EQ(a->hitInfo, c.outcome);
    EXPECT_EQ(digitsShown(), c.damage);
    // The medium takes 21 + 5 = 26 of 30 and keeps 4; the small takes 3 of 20 and keeps 17.
    EXPECT_EQ(ENMhp(a), c.damage >= HP[c.size] ? 0 : HP[c.size] - c.damage);
    EXPECT_EQ(a->result, 0);
    if (c.bits & 0x40) {
      EXPECT_EQ(ACTwordRef(a, BLOB_HIT_TIMER), -30);
    }
    // Removes this case's digits, so the next case cannot read them.
    ACTdeleteList(5);
    ACTdelete(a);
  }
  // A push: knocked by half its power, no digits.
  ActRecord* a = blob(0, 200, 150);
  blow(a, 0x8100000, 8);
  EXPECT_EQ(a->hitInfo, 16u);
  EXPECT_EQ(ACTwordRef(a, BLOB_HIT_TIMER), 20);
  // The top byte 8 points toward -x, and half of power 8 gives 4 px.
  EXPECT_EQ(ACTwordRef(a, ENM_KNOCK), -4 * PX);
  EXPECT_EQ(digitsShown(), -1);
}

TEST_F(Blob, ALargeBlobSplitsIntoMediumsAndThoseIntoSmalls) {
  ActRecord* a = blob(0, 200, 150);
  frames(1);
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 3), 1);
  blow(a, 0x2000040, 5);
  ASSERT_EQ(ENMhp(a), 0);
  // The count goes up from the first frame at 0 HP, so four frames stop just short of the split at
  // five.
  frames(4);
  EXPECT_EQ(ACTwordRef(a, ENM_MODE), BLOB_DYING);
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 3), 1);
  ENMblobLargeExec(a);  // alone, to see the children as they leave
  // A child may have taken the freed record, so a live record counts as the parent only if it
  // still runs the large size's function.
  EXPECT_FALSE(ACTisLive(a) && a->exec == SPCfuncId(ENMblobLargeExec));
  auto kids = enmtest::actors(3, ENMblobMediumExec);
  ASSERT_EQ(kids.size(), 2u);
  // The parent left the count and both children entered it.
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 3), 2);
  for (ActRecord* k : kids) {
    EXPECT_GE(ENMhp(k), HP[1]);
    EXPECT_LE(ENMhp(k), HP[1] + HP[1] / 16);
    EXPECT_EQ(ACTwordRef(k, ENM_WORD_SLOT), 3);
    EXPECT_EQ(k->chr >> 16, 23u);
    // Both leave toward -x and -y at 2 to 4 px a frame.
    for (int i = 0; i < 2; i++) {
      EXPECT_GE(k->vel[i], -4 * PX);
      EXPECT_LE(k->vel[i], -2 * PX);
    }
    EXPECT_GE(k->vel[2], 0);
    EXPECT_LT(k->vel[2], 2 * PX);
  }
  // They keep that way until they land, and then rest and wobble.
  const Fixed16 vx = kids[0]->vel[0];
  frames(1);
  // An airborne blob keeps its ground speed; in the resting state it would have jumped off and
  // replaced it.
  EXPECT_EQ(kids[0]->vel[0], vx);
  int f = 0;
  while (ACTwordRef(kids[0], ENM_STATE) != BLOB_RESTING && f < 30) frames(1), f++;
  EXPECT_LT(f, 30);
  EXPECT_EQ(kids[0]->pos[2], 0);
  EXPECT_GE(ACTwordRef(kids[0], BLOB_REST_LENGTH), 12);
  // A medium blob gives two small ones; a small one leaves nothing.
  blow(kids[0], 0x2000040, 200);
  frames(5);
  auto smalls = enmtest::actors(3, ENMblobSmallExec);
  ASSERT_EQ(smalls.size(), 2u);
  // Two mediums, less the dead one, plus its two smalls make 3.
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 3), 3);
  blow(smalls[0], 0x2000040, 200);
  frames(5);
  EXPECT_EQ(enmtest::actors(3, ENMblobSmallExec).size(), 1u);
  // The dead small leaves the count and adds nothing: one medium and one small remain.
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 3), 2);
}

TEST_F(Blob, ASplitOnAFullPoolSkipsTheChildItCannotMake) {
  ActRecord* a = blob(0, 200, 150);
  blow(a, 0x2000040, 5);
  frames(4);
  std::vector<ActRecord*> fill;
  while (ActRecord* f = ACTcreate(enmtest::idle, 1)) fill.push_back(f);
  // The parent's own record is no help to the second child, because it is deleted only after the
  // split.
  for (int i = 0; i < 5; i++) ACTdelete(fill.back()), fill.pop_back();  // four puffs and one child
  ENMblobLargeExec(a);
  auto kids = enmtest::actors(3, ENMblobMediumExec);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_LE(kids[0]->vel[0], -2 * PX);
  // The parent leaves and one child enters; the child that could not be made is not counted.
  EXPECT_EQ(var(GV_ENM_SLOT_LIVE + 3), 1);
}

}  // namespace
