// disctool field as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/goldentest.h"
#include "platform/testing.h"
#include "tools/discs/fielddisc.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/gsqasm.h"

// Builds one disc from three small sources and one from none, then reads the written files back
// through other disctool commands, so the writers are checked by their readers.
TEST(Disctool, FieldDiscWithItsOwnScriptMapAndItems) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  // Three columns and two rows, the size that map info must report below.
  ASSERT_TRUE(plat::writeHostFile(d + "/map.txt", "3 2\n0010 0010 0011\n0011 0012 0010\n"));
  ASSERT_TRUE(plat::writeHostFile(d + "/items.txt", "fixed 0x901 icon=7 value=30 name=Potion\n"));
  ASSERT_TRUE(plat::writeHostFile(d + "/script.txt", "label 0\nend\nlabel 1\nredrawAll\nend\n"));
  ToolRun r = disctool(sb, "field disc '" + d + "/disc' --script '" + d + "/script.txt' --map '" + d +
                               "/map.txt' --items '" + d + "/items.txt'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string game = d + "/disc/Fernel2";
  // field1.map carries the heights given with --map and has no walls; the tiles are in field0.map,
  // whose expected 6 walls equal the 3 x 2 cells.
  EXPECT_NE(disctool(sb, "map info '" + game + "/map/field1.map'").out.find("size 3 x 2\nlisting offset 40\nwalls 0\n"),
            std::string::npos);
  // The tiles follow the heights, flat: grass in two shades, rock by level.
  EXPECT_NE(disctool(sb, "map info '" + game + "/map/field0.map'").out.find("walls 6\n"), std::string::npos);
  EXPECT_NE(disctool(sb, "map query '" + game + "/map/field1.map' 40 40").out.find("height 128\n"), std::string::npos);
  EXPECT_NE(disctool(sb, "item decode '" + game + "/seq/item.sq' 0x901").out.find("icon 7\n"), std::string::npos);
  std::string script;
  ASSERT_TRUE(plat::readHostFile(game + "/seq/initload.sq", script));
  // The 8 bytes are two label entries of 4 each, the 12 are the words for end, redrawAll and end
  // at 4 each.
  EXPECT_EQ(script.size(), 8u + 12u);  // two labels, three words
  EXPECT_NE(disctool(sb, "cel list '" + game + "/dat/p_zabu.cel'").out.find("\n124 records\n"), std::string::npos);
  for (const char* sheet : {"equip_ef", "wep_ef", "eff1", "gimmick1", "ringicon", "magic", "hp_bar", "messwin", "info",
                            "particle", "gameover", "telop", "sysfont", "p_zabu", "fieldts", "high", "tlvrlog",
                            "op_bg", "op_font", "titleall", "messwin2"})
    EXPECT_EQ(disctool(sb, std::string("img info '") + game + "/cnx/" + sheet + ".cnx'").code, 0) << sheet;
  EXPECT_NE(disctool(sb, "cel list '" + game + "/dat/titleall.cel'").out.find("\n32 records\n"), std::string::npos);
  EXPECT_NE(disctool(sb, "cel list '" + game + "/dat/op_font.cel'").out.find("\n8 records\n"), std::string::npos);
  // Sources that do not parse name themselves; the built-in ones need none.
  ASSERT_TRUE(plat::writeHostFile(d + "/bad.txt", "3\n"));
  // The prefix "map: " tells the user which of the sources was at fault.
  ToolRun bad = disctool(sb, "field disc '" + d + "/bad' --map '" + d + "/bad.txt'");
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("map: "), std::string::npos) << bad.err;
  // The option name is refused before its value is opened, so it does not matter that there is no
  // file x.
  EXPECT_EQ(disctool(sb, "field disc '" + d + "/bad' --other x").code, 1);
  // With no options at all the built-in script, map and items are used, which gives the 40 x 30
  // map.
  EXPECT_EQ(disctool(sb, "field disc '" + d + "/plain'").code, 0);
  EXPECT_NE(disctool(sb, "map info '" + d + "/plain/Fernel2/map/field1.map'").out.find("size 40 x 30\n"),
            std::string::npos);
}

// Checks that the enemy options reach the script on the disc, that the enemy's sheet is written,
// and that malformed values end with code 1.
TEST(Disctool, FieldDiscWithAnEnemySpawnsItFromTheScript) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  ToolRun r = disctool(sb, "field disc '" + d + "/disc' --enemy 0x0200 --enemy-at 10,14,2");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string game = d + "/disc/Fernel2";
  // initload.sq is the built-in script with the slot filled and the enemy spawned.
  FieldDiscOptions o;
  // The same values as on the command line above, so that both sides build the same script.
  o.enemy = 0x0200, o.enemyX = 10, o.enemyY = 14, o.enemyArg = 2;
  std::string src = FIELDenemyScript(o), script, expected;
  // The expected script comes from the function under test, so the comparison of bytes further
  // down could not notice wrong text; this literal pins the slot, code, tile and argument.
  EXPECT_NE(src.find("spawnSlot 0 0 0x0200 enemy\nspawnEnemy 0 10 14 0 2\nlabel idle\n"), std::string::npos) << src;
  ASSERT_TRUE(plat::writeHostFile(d + "/expected.txt", src));
  ASSERT_EQ(disctool(sb, "sq asm '" + d + "/expected.txt' '" + d + "/expected.sq'").code, 0);
  ASSERT_TRUE(plat::readHostFile(game + "/seq/initload.sq", script));
  ASSERT_TRUE(plat::readHostFile(d + "/expected.sq", expected));
  // Both files hold assembled bytes: the expected source went through 'sq asm', so a difference
  // means that the tool passed other options or assembled differently.
  EXPECT_EQ(script, expected);
  EXPECT_NE(disctool(sb, "cel list '" + game + "/dat/enemy.cel'").out.find("\n64 records\n"), std::string::npos);
  EXPECT_EQ(disctool(sb, "img info '" + game + "/cnx/enemy.cnx'").code, 0);
  // Without --enemy the script spawns nothing.
  EXPECT_EQ(FIELDenemyScript({}), FIELD_DEFAULT_SCRIPT);
  // In order: no digits, one above 0xFFFF, one number, an empty second number, a fourth number,
  // and a name without a value.
  for (const char* bad : {"--enemy x", "--enemy 0x10000", "--enemy-at 8", "--enemy-at 8,", "--enemy-at 1,2,3,4", "--enemy"})
    EXPECT_EQ(disctool(sb, "field disc '" + d + "/bad' " + bad).code, 1) << bad;
}

// Compares whole lines for one effect, then covers sounds, the effects level and refused
// arguments.
TEST(Disctool, FieldEffectPrintsTheEffectsActorsFrameByFrame) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "field effect EFFdebris --pos 100,200,40 --vel 1,0,0 --frames 3");
  ASSERT_EQ(r.code, 0) << r.err;
  // Each frame moves the actor by its speed before the speed falls by 0.5: z stays 40 in frame 1
  // while vz becomes -0.5, then goes to 39.5 and 38.5. x gains 1 a frame, and chr steps from 38 to
  // 39 in the third.
  EXPECT_EQ(r.out,
            "1 1 chr=00270038 pos=101.0000,200.0000,40.0000 vel=1.0000,0.0000,-0.5000 scale=1.0000,1.0000 blend=0 "
            "color=000000 flags=20080000 sounds=-\n"
            "2 1 chr=00270038 pos=102.0000,200.0000,39.5000 vel=1.0000,0.0000,-1.0000 scale=1.0000,1.0000 blend=0 "
            "color=000000 flags=20080000 sounds=-\n"
            "3 1 chr=00270039 pos=103.0000,200.0000,38.5000 vel=1.0000,0.0000,-1.5000 scale=1.0000,1.0000 blend=0 "
            "color=000000 flags=20080000 sounds=-\n");
  // A sound played in a frame that leaves no actor is still told.
  ToolRun s = disctool(sb, "field effect EFFdelayedSound --arg 5 --arg 3 --frames 4");
  // The arguments are the sound id 5 and the delay 3, so the sound shows in frame 3, with a dash
  // where the record number would stand.
  EXPECT_NE(s.out.find("\n3 - sounds=5\n"), std::string::npos) << s.out;
  // Frame 4 has neither an actor nor a sound and so prints no line.
  EXPECT_EQ(s.out.find("\n4 "), std::string::npos);
  // The flash ring only at effects level 2: six actors, else five.
  auto lines = [](const std::string& out) { return std::count(out.begin(), out.end(), '\n'); };
  // One frame prints one line per actor, so counting line ends counts actors; without --level the
  // level is 2.
  EXPECT_EQ(lines(disctool(sb, "field effect EFFhitSparks --arg 0 --arg 3 --frames 1").out), 6);
  EXPECT_EQ(lines(disctool(sb, "field effect EFFhitSparks --arg 0 --arg 3 --frames 1 --level 1").out), 5);
  EXPECT_EQ(disctool(sb, "field effect EFFnothing").code, 1);
  // A position needs all three coordinates.
  EXPECT_EQ(disctool(sb, "field effect EFFdebris --pos 1,2").code, 1);
}

// Runs a plain blow, a guarded blow and a kill, each in a fresh process with its state given by
// --var and --record.
TEST(Disctool, FieldHitAndRewardSettleOneBlowAndOneKill) {
  plat::Sandbox sb;
  ToolRun r = disctool(sb, "field hit --power 10 --bits 0x4000300 --var 22=50 --record 3=0x501 --var 18=3");
  ASSERT_EQ(r.code, 0) << r.err;
  // HP in variable 22 falls by 12, from 50 to 38. Variable 18 names record 3, which loses one
  // point of durability; slots 16 and 17 stay at -1, print no record line and show that nothing
  // was equipped there.
  EXPECT_EQ(r.out,
            "var[22] = 38\nvar[16] = -1\nvar[17] = -1\nvar[18] = 3\n"
            "slot 18 record 3 code 0x501 durability 499/500\n"
            "extra 0 stun 15 invulnerable 50 knock 0.0000,4.0000 vz 4.0000 sounds -\n");
  ToolRun g = disctool(sb, "field hit --power 10 --bits 0x4001000 --guard --record 2=0x200 --var 16=2 --var 64=1");
  // With the guard up, the record in slot 16 pays 8 points, 400 to 392, and the extra word, 0
  // going in, comes out as 1.
  EXPECT_NE(g.out.find("slot 16 record 2 code 0x200 durability 392/400\nextra 1 "), std::string::npos) << g.out;
  ToolRun k = disctool(sb, "field reward --exp 40 --gold 30 --rate 0 --var 29=32 --var 27=1 --seed 2");
  ASSERT_EQ(k.code, 0) << k.err;
  // The experience of 40 arrives in variable 28, and variable 29 grows by 34, from 32 to 66. The
  // four lines must be adjacent, so no other variable between 27 and 54 may change.
  EXPECT_NE(k.out.find("var[27] = 2\nvar[28] = 40\nvar[29] = 66\nvar[54] = 1\n"), std::string::npos) << k.out;
  EXPECT_NE(k.out.find("sounds 2\n"), std::string::npos) << k.out;
  EXPECT_EQ(disctool(sb, "field hit --power").code, 1);
  // 5000 lies beyond the 4096 variables.
  EXPECT_EQ(disctool(sb, "field reward --var 5000=1").code, 1);
}
