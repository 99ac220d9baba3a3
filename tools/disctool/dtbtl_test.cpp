// disctool btl as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/gsqasm.h"

namespace {

// The corps data of the whole battles: members 1 and 2 and monsters 17 and 18 that
// know only the attack (skill 1 of each table), and a flight for the party (skill 6).
const char kBattleData[] =
    "skill 1 1 steps=1\nstep 1 1 0 mode=14 effect=1 motion=1 event=16 attackBits=0x0001\n"
    "skill 2 1 steps=1\nstep 2 1 0 mode=50 effect=1 motion=1 event=16 attackBits=0x0001\n"
    "skill 1 6 steps=1\nstep 1 6 0 mode=1 effect=4\n"
    "monster 17 kind=2 id=17 level=5 hp=2000 maxHp=2000 stats=60,0,40,40,100,100,20,20 expReward=40 goldReward=25 "
    "spirit=100\n"
    "monster 18 kind=2 id=18 level=30 hp=5000 maxHp=5000 stats=400,0,200,200,200,120,50,20 expReward=900 "
    "goldReward=500 spirit=100\n"
    "corps status=1,1 squadAt=2 position=0\n";
// Three units of a healing item (item 1) for the recovery after the battle.
const char kPair[] = "squad 0 leader=0 count=2 members=1,2 funds=99990 skillWeight=100 itemWeight=100 stock=3\n"
                     "item 1 power=1 rule=3\n";

// One member line for the fixture source. Members differ only in id, command and the extra fields,
// which go last so that a case can add, for example, states=0x01.
std::string battleMember(int id, int command, const std::string& more = "") {
  return "member " + std::to_string(id) + " kind=1 id=" + std::to_string(id) +
         " level=10 hp=800 maxHp=800 stats=150,50,80,80,150,110,60,40 spirit=100 command=" + std::to_string(command) +
         " weights=100,100,100,100,100 exp=1000 " + more + "\n";
}

}  // namespace

// Builds a small data image with tac build, then checks calc on a damaging skill, a healing skill,
// the automatic choice and two refused command lines.
TEST(Disctool, BtlCalcWorksOutAnAction) {
  plat::Sandbox sb;
  const std::string src = sb.scratch() + "/battle.txt", img = sb.scratch() + "/seq_dat.cfs";
  plat::writeHostFile(src,
                      "member 1 kind=1 id=1 hp=1000 maxHp=1000 stats=100,120,50,40,100,100,100,50 skills=1,2 "
                      "uses=255,3 weights=100,100,100,100,100\n"
                      "member 2 kind=1 id=2 hp=100 maxHp=1000 stats=20,20,50,40,100,100,100,50\n"
                      "monster 7 kind=2 id=7 hp=400 maxHp=400 stats=80,0,50,30,100,100,100,50 elements=120\n"
                      "skill 1 1 steps=1\nstep 1 1 0 mode=50 effect=2 stateChance=30 attackBits=0x0001\n"
                      "skill 1 2 steps=1 category=0x0C00\nstep 1 2 0 mode=49 effect=3 attackBits=0x0C00\n");
  // The later runs all read this image, so the test stops here if it cannot be built.
  ASSERT_EQ(disctool(sb, "tac build '" + src + "' '" + img + "'").code, 0);
  // Power 100 against defence 50: 312, turned into healing by element 0 at 120 percent.
  ToolRun hit = disctool(sb, "btl calc '" + img + "' m1 e7 --skill 1 --morale 100");
  EXPECT_EQ(hit.code, 0) << hit.err;
  // Only the text before the result line is compared exactly, as the applied amount includes the
  // random spread. An element of 120 percent leaves 100 - 120 = -20 percent: 312 * -20 / 100 =
  // -62.4, printed as 62 heals. stateChance=30 prints as 3000.
  EXPECT_EQ(hit.out.substr(0, hit.out.find("result")),
            "hit 75\ncritical 304\ndamage 62 heals\nheal 312\nstate 3000\n");
  // Both searches must meet at one place, so the first result is for slot 4, the first enemy slot.
  EXPECT_EQ(hit.out.find("result target 4 amount "), hit.out.find("result"));
  // Power 20 heals 15 without a spread: 3200 / 210 - 100 / 220.
  ToolRun heal = disctool(sb, "btl calc '" + img + "' m2 m2 --skill 2");
  // The same member is named twice and fills slots 0 and 1, so the result is for target 1, whose
  // hp goes from 100 to 115. With no spread the whole output can be compared.
  EXPECT_EQ(heal.out,
            "hit 75\ncritical 304\ndamage 1\nheal 15\nstate 0\n"
            "result target 1 amount 15 flags 0x08 states 0x0000 hp 115 code 3\n");
  ToolRun choose = disctool(sb, "btl calc '" + img + "' m1 e7 --choose --seed 3");
  EXPECT_EQ(choose.code, 0) << choose.err;
  // The two positions agree when the first mention of candidate 43 has score 1 and is followed at
  // once by the choice, which makes it the last candidate listed.
  EXPECT_EQ(choose.out.rfind("candidate 43 score 1\nchosen "), choose.out.find("candidate 43")) << choose.out;
  // Monster 99999 has no record, so place() gives -1; the next command names neither a skill, an
  // item nor --choose.
  EXPECT_EQ(disctool(sb, "btl calc '" + img + "' m1 e99999 --skill 1").code, 1);
  EXPECT_EQ(disctool(sb, "btl calc '" + img + "' m1 e7").code, 1);
}

// Takes three battles from source text to game folder to finished run, one for each outcome: 0
// victory, 1 defeat, 2 flight. The folders stay in the sandbox after the loop because the last
// check combines two of them.
TEST(Disctool, BtlFixtureBattlesRunToTheirEnds) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  // In the victory, the 0 in monsters=17,0,17 leaves a slot empty, so the second enemy is target
  // 6. Two enemies give 2 * 25 = 50 gold, and 99990 + 50 passes the limit of 99999. Of the 1280
  // experience, 15 * 1280 / 20 = 960 and 15 * 960 / 20 = 720, which takes each member from 1000 to
  // 1720. In the defeat, 4398 damage against 800 hit points leaves 0, and the experience stays at
  // 1000.
  struct Case {
    const char* name;
    std::string source, end;
    std::vector<std::string> lines;  // in the output, in order
  } cases[] = {
      // Two enemies of 40 experience for two survivors (times 16); member 2 poisoned; the
      // funds stop at 99,999; the members of level 10 gain 15 * (15 * 1280 / 20) / 20 and
      // are healed from 723 and 664 hit points.
      {"victory", std::string(kBattleData) + kPair + battleMember(1, 100) + battleMember(2, 100, "states=0x01") +
                      "battle monsters=17,0,17 x=0,0,-16 booty=5,2,10\n",
       "end outcome 0 exp 1280 gold 50 booty 5 2",
       {"start first none gauges", "turn 1 actor 0", "result actor 0 step 0 target 6", "commit actor 0",
        "turn 3 actor 4", "status slot 1 amount 40", "flags 0x40", "end outcome 0", "var[58] = 9",
        "squad 0 leader 0 members 1,2,0,0 funds 99999", "member 1 level 10 hp 800/800 exp 1720 status 0x01",
        "member 2 level 10 hp 800/800 exp 1720 status 0x01"}},
      // Alone, so that nobody flees when the leader falls.
      {"defeat", std::string(kBattleData) + "squad 0 leader=0 count=1 members=1\n" + battleMember(1, 100) +
                     battleMember(2, 100) + "battle monsters=18 booty=5,2,10\n",
       "end outcome 1 exp 0 gold 0 booty 0 0",
       {"start first", "turn 1 actor 4", "target 0 amount 4398 flags 0x40", "end outcome 1", "option 72 1",
        "member 1 level 10 hp 0/800 exp 1000 status 0x03"}},
      // A leader without command: morale 0, and the leader flees at its first turn.
      {"flight", std::string(kBattleData) + kPair + battleMember(1, 0) + battleMember(2, 100) +
                     "battle monsters=17 noFirstStrike=1\n",
       "end outcome 2 exp 0 gold 0 booty 0 0",
       {"start first none", "flee actor 0", "target 0 amount 0 flags 0x04", "end outcome 2", "option 72 2",
        "member 1 level 10 hp 800/800 exp 1000 status 0x01"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = d + "/" + c.name + ".txt", game = d + "/" + c.name;
    ASSERT_TRUE(plat::writeHostFile(src, c.source));
    ToolRun f = disctool(sb, "btl fixture '" + src + "' '" + game + "'");
    ASSERT_EQ(f.code, 0) << f.err;
    // One list fits all three cases because each source names both members and both monsters, even
    // where the squad or the battle uses fewer, and each has the corps and squad lines that call
    // for a save.
    for (const char* file : {"seq/seq_dat.cfs", "seq/btl_sub.cfs", "seq/btl_001.crs", "seq/btl_002.crs",
                             "seq/btl_017.crs", "seq/btl_018.crs", "seq/startup.cfs", "Kyr4_1_0.dat"}) {
      std::string bytes;
      EXPECT_TRUE(plat::readHostFile(game + "/" + file, bytes)) << file;
    }
    // The fixed seed keeps turns and amounts the same from run to run; the expected lines depend
    // on it.
    ToolRun r = disctool(sb, "btl run '" + game + "' --seed 5");
    ASSERT_EQ(r.code, 0) << r.err << r.out;
    EXPECT_EQ(r.out.find("box "), std::string::npos) << r.out;
    size_t at = 0;
    for (const std::string& l : c.lines) {
      size_t next = r.out.find(l, at);
      EXPECT_NE(next, std::string::npos) << l << "\n" << r.out;
      // The next search starts at the beginning of this match, not after it, so two neighbouring
      // entries may be found in the same output line. After a miss the position stays, and the
      // remaining entries are still checked.
      at = next == std::string::npos ? at : next;
    }
    size_t end = r.out.find("end ");
    ASSERT_NE(end, std::string::npos) << r.out;
    // The entries above may match part of a line; this one compares the whole end line, up to its
    // newline.
    EXPECT_EQ(r.out.substr(end, r.out.find('\n', end) - end), c.end);
  }
  // Another save: the victory's enemies against the flight's leader without command.
  ToolRun other = disctool(sb, "btl run '" + d + "/victory' --save '" + d + "/flight/Kyr4_1_0.dat'");
  EXPECT_EQ(other.code, 0) << other.err;
  EXPECT_NE(other.out.find("flee actor 0\n"), std::string::npos) << other.out;
  // The victory folder's own save ends with outcome 0, so outcome 2 shows that --save took the
  // place of that save.
  EXPECT_NE(other.out.find("end outcome 2 "), std::string::npos) << other.out;
}

// Checks that fixture names the reason and line of a bad source, that a battle which never ends is
// reported by run, and that the reward formulas give known values.
TEST(Disctool, BtlFixtureRefusesBadBattlesAndFnGivesTheRewards) {
  plat::Sandbox sb;
  const std::string d = sb.scratch(), src = d + "/b.txt";
  // Source lines count from 1. A missing battle line belongs to no line, so that message carries
  // no number.
  struct Bad {
    const char* source;
    const char* why;
  } bad[] = {{"monster 17 id=17\n", "no battle line"},
             {"monster 17 id=17\nbattle monsters=5\n", "line 2: monster 5 has no battle image"},
             {"battle monsters=17\n", "line 1: monster 17 has no monster line"},
             {"monster 17 id=17\nbattle monsters=17 booty=5,1\n", "line 2: booty takes item,count,weight triples"},
             {"monster 17 id=17\nbattle monsters=17\nbattle monsters=17\n", "line 3: a second battle line"},
             {"monster 17 colour=1\nbattle monsters=17\n", "line 1: unknown field 'colour' of monster"}};
  for (const Bad& b : bad) {
    ASSERT_TRUE(plat::writeHostFile(src, b.source));
    ToolRun r = disctool(sb, "btl fixture '" + src + "' '" + d + "/g'");
    EXPECT_EQ(r.code, 1) << b.source;
    // The reason is looked for inside the message, so whatever else the tool prints around it does
    // not matter.
    EXPECT_NE(r.err.find(b.why), std::string::npos) << r.err;
  }
  // Without a save the script has no party and never ends the battle.
  ASSERT_TRUE(plat::writeHostFile(src, "monster 17 id=17 hp=10 maxHp=10\nbattle monsters=17\n"));
  ASSERT_EQ(disctool(sb, "btl fixture '" + src + "' '" + d + "/g'").code, 0);
  // The limit of 50 replaces the default of 20000 logic frames, so the run that cannot finish
  // gives up early.
  ToolRun stuck = disctool(sb, "btl run '" + d + "/g' --frames 50");
  EXPECT_EQ(stuck.code, 1);
  EXPECT_NE(stuck.err.find("did not quit within 50 logic frames"), std::string::npos) << stuck.err;
  // The first number of scale picks the factor: 30, 16, 12 and 10 for 1 to 4, so 7 gives 210, 112,
  // 84 and 70, and 0 gives nothing. For exp 5 10 100, 15 * 100 / 20 = 75 and 15 * 75 / 20 = 56.25,
  // cut to 56. For exp 0 50 the ratio is 10 / 60, applied twice: 4000000000 / 36 is 111111111,
  // from an amount too large for a signed 32-bit number.
  struct Fn {
    const char* args;
    const char* out;
  } fns[] = {{"scale 1 7", "exp 210\n"},          {"scale 2 7", "exp 112\n"},   {"scale 3 7", "exp 84\n"},
             {"scale 4 7", "exp 70\n"},           {"scale 0 7", "exp 0\n"},     {"scale 1 2097152", "exp 62914560\n"},
             {"exp 9 5 100", "gain 100\n"},       {"exp 5 10 100", "gain 56\n"}, {"exp 0 50 4000000000", "gain 111111111\n"}};
  for (const Fn& f : fns) EXPECT_EQ(disctool(sb, std::string("tac fn ") + f.args).out, f.out) << f.args;
  // A negative amount is refused, and so is exp without its third number.
  EXPECT_EQ(disctool(sb, "tac fn scale 1 -3").code, 1);
  EXPECT_EQ(disctool(sb, "tac fn exp 1 2").code, 1);
}
