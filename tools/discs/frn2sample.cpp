#include "tools/discs/frn2sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstdint>
#include <string>

#include "tools/discs/enmfield.h"
#include "tools/discs/fielddisc.h"
#include "tools/writers/mlkwriter.h"
#include "tools/writers/wlkwriter.h"

// Labels 0 and 1 first: the set-up starts label 1. Objects run their labels of this
// file (the field's data slot 2); a window's text runs in the same slot.
static const char* const kScript = R"(; the village green
label 0
end
label 1
loadMap l0 l1 none none none ts
placePlayer 6 12 0 1
camera 0 0 0 0
setPalette 0
music 2 1
; a load from a list closes the screen wipe, if there is one (the title's lives on into
; the field): the field opens it again
wipeControl 0
; the hero's blade in hand 0, once a game (flag 102): a continue keeps the saved bag;
; the other slots, which a new game leaves at bag record 0, empty
ifflag 102 armed
setflag 102
itemQuery 5 0x102
setvar 16 0
setvar 17 -1
setvar 18 -1
setvar 19 -1
label armed
spriteSet 0 0 1 villager villager
spriteSet 0 1 2 merchant merchant
spriteSet 0 2 3 stone stone
spawnNpc 7 12 0 0 0 npc
spawnNpc 6 15 0 1 0 shop
spawnNpc 4 12 0 2 0 record
spawnChest 6 9 0 chest 0x900
flagItem 1 0 15 20 0
flagItem 1 1 36 6 0
flagItem 1 2 9 28 0
flagItem 1 3 11 17 0
flagItem 1 4 3 7 0
spawnSlot 0 0 0x0000 hopper
spawnSlot 0 1 0x0200 thumper
spawnSlot 0 2 0x0400 wisp
spawnEnemy 0 20 14 0 0
spawnEnemy 0 27 19 0 0
spawnEnemy 1 33 26 0 0
spawnEnemy 2 31 8 0 0
label idle
wait 60
goto idle

; the villager talks when the hero touches it (Z facing it)
label npc
testContact 0 0x0F000000
if talk
yield
goto npc
label talk
freezeGroups 1
flagItem 4 0
get r1 own 36
calc r1 r1 ge 3
put r1 own 36
if thanks
messageWindow 0 talkWin
yield
goto npc
; three of the five pumpkins back: a reward of gold, once (flag 101)
label thanks
ifflag 101 thanked
setflag 101
addGold 0 100
messageWindow 0 thanksWin
yield
goto npc
label thanked
messageWindow 0 againWin
yield
goto npc
label thanksWin
runner 0 2 thanksText
goto winEnd
label againWin
runner 0 2 againText
goto winEnd
label chestWin
runner 0 2 chestText
goto winEnd
label talkWin
runner 0 2 talkText
label winEnd
parentControl 255
thawGroups 1
end

; the merchant greets the hero, then trades (the grid freezes the field itself); its
; owner settles a deal the money covers and closes any other
label shop
testContact 0 0x0F000000
if shopTalk
yield
goto shop
label shopTalk
freezeGroups 1
messageWindow 0 shopWin
yield
shopWindow 1 shopOwner
yield
goto shop
label shopOwner
get r1 link 135
calc r1 r1 eq 99
put r1 own 36
if shopDecide
yield
goto shopOwner
label shopDecide
get r1 link 131
calc r1 r1 eq 1
put r1 own 36
if shopSettle
setlinked 135 4 102
end
label shopSettle
setlinked 135 4 101
end
label shopWin
runner 0 2 shopText
goto winEnd

; the chest opens once: its flag (word 100) set, 30 gold into the bag (a potion there
; would have no use: potions heal when picked up off the ground)
label chest
setword 100 4 100
label chestShut
testContact 0 0x0F000000
if chestTouch
yield
goto chestShut
label chestTouch
flagOps 1 0
if chestOpen
yield
goto chestShut
label chestOpen
flagOps 2 0
addGold 0 30
music 8 42
freezeGroups 1
messageWindow 0 chestWin
yield
goto chestShut

; the record stone west of the start: its window, then a choice whose first answer
; (also X's) leaves; saving names the place in the slot, loading continues from one
label record
testContact 0 0x0F000000
if stoneTouch
yield
goto record
label stoneTouch
freezeGroups 1
messageWindow 0 stoneWin
yield
choice stoneChoices 3
saveLoadMenu 2 0
get r1 own 37
calc r1 r1 eq 1
put r1 own 36
if stoneSave
get r1 own 37
calc r1 r1 eq 2
put r1 own 36
if stoneLoad
goto record
label stoneSave
saveLoadMenu 1 placeName
saveLoadMenu 2 0
goto record
label stoneLoad
saveLoadMenu 0 0
saveLoadMenu 2 0
goto record
label stoneWin
runner 0 2 stoneText
goto winEnd
label placeName
.text "Fernel green"

; the key prompt, called from the texts
label arrow
keyArrow
yield

label villager
.text "villager"
label merchant
.text "merchant"
label hopper
.text "hopper"
label thumper
.text "thumper"
label wisp
.text "wisp"
label stone
.text "stone"
)";

// The texts of the windows, one line of text each: the window's cell 0 opened and
// cleared, font 2 in white, one character a frame; after the lines the key prompt
// (the script at "arrow"), a wait for a key and the end.
static const struct {
  const char* label;
  std::vector<const char*> lines;
} kTexts[] = {
    {"talkText",
     {"Welcome to Fernel, traveller!", "Our pumpkins rolled all over the green.",
      "Bring three back, and mind the beasts.", "Our old chest stands just north of you."}},
    {"thanksText", {"Three pumpkins! Thank you, traveller.", "Take these 100 gold for your trouble."}},
    {"againText", {"Thanks again! The beasts still roam", "the east meadow. Take care out there."}},
    {"chestText", {"The chest creaks open...", "You found 30 gold!"}},
    {"stoneText", {"A record stone hums under your hand.", "Here your journey can be kept."}},
    {"shopText", {"Fresh from the city! Have a look.", "Z picks a thing up and puts it down,", "X is done."}},
};

std::string FRN2sampleScript() {
  std::string s = kScript;
  for (const auto& t : kTexts) {
    s += std::string("label ") + t.label + "\n.b8 0x40 11 0 0 0x40 6 0 0 0x40 1 2 0 0x40 9 1 0 0x40 2 1 0\n";
    for (size_t i = 0; i < t.lines.size(); i++)
      s += std::string(i ? ".b8 0x40 5 0 0\n" : "") + ".text \"" + t.lines[i] + "\"\n";
    s += ".b8 0x40 16\n.w16 arrow\n.b8 0x40 4 0 0 0x40 0 0 0\n.align\n";
  }
  // The stone's choices: their count, then each text with its zero, packed.
  s += "label stoneChoices\n.b8 3";
  for (const char* c : {"Leave", "Save", "Load"})
    for (const char* b = c;; b++) {
      s += " " + std::to_string(uint8_t(*b));
      if (!*b) break;
    }
  s += "\n.align\n";
  return s + FIELD_MAP_LABELS;
}

std::string FRN2sampleItems() {
  return std::string(FIELD_DEFAULT_ITEMS) +
         "fixed 0x102 icon=1 attack=30 maxdur=100 dur=100 wait=20 value=60 name=Blade\n"
         "fixed 0x903 icon=12 name=Pumpkin\n";
}

std::vector<uint8_t> FRN2sampleEnemies() {
  // Family, HP, attack, defence, gold, EXP; the others keep the field disc's figures.
  static const struct {
    int family;
    uint16_t hp;
    uint8_t attack, defence;
    uint16_t gold, exp;
  } kBeasts[] = {{0x00, 10, 2, 2, 5, 3}, {0x02, 5, 4, 4, 12, 8}, {0x04, 8, 2, 2, 8, 5}};
  return enmfield::enemySq([](int family, int) {
    enmfield::Stats s;
    s.hp = FIELD_ENEMY_HP, s.attack = FIELD_ENEMY_ATTACK, s.defence = FIELD_ENEMY_DEFENCE;
    s.gold = FIELD_ENEMY_GOLD, s.exp = FIELD_ENEMY_EXP;
    for (const auto& b : kBeasts)
      if (b.family == family) s.hp = b.hp, s.attack = b.attack, s.defence = b.defence, s.gold = b.gold, s.exp = b.exp;
    return s;
  });
}

namespace {
using Bytes = std::vector<uint8_t>;

// Tiles of the tileset (16 a row, 32 x 32), the chest's cels after the 512 grid cels.
enum Tile : uint16_t { kGrassA, kGrassB, kRock1A, kRock1B, kRock2A, kRock2B, kPath, kFlowers, kWater, kTree, kTiles };

void grassTile(Frn2Picture& p, int x, int y, int seed) {
  p.fill(x, y, 32, 32, FRN2_GRASS);
  for (int k = 0; k < 6 + 2 * seed; k++) {
    int bx = x + (k * 11 + seed * 7) % 29 + 1, by = y + (k * 17 + seed * 5) % 27 + 2;
    p.fill(bx, by, 1, 3, FRN2_GRASS_DARK);
    p.fill(bx + 2, by + 1, 1, 2, FRN2_GRASS_DARK);
  }
}

void rockTile(Frn2Picture& p, int x, int y, int level, int seed) {
  int top = 8 + 6 * level;
  p.fill(x, y, 32, 32, FRN2_ROCK);
  p.fill(x, y, 32, top, FRN2_ROCK_TOP);
  p.fill(x, y + top, 32, 2, FRN2_DARK);
  for (int k = 0; k < 3; k++) p.fill(x + (k * 13 + seed * 5) % 26 + 2, y + top + 5 + k * 6 % 14, 5, 1, FRN2_DARK);
}

void tileset(Frn2Files& w) {
  Frn2Picture p(512, 96);
  grassTile(p, 0, 0, 0), grassTile(p, 32, 0, 1);
  rockTile(p, 64, 0, 1, 0), rockTile(p, 96, 0, 1, 1), rockTile(p, 128, 0, 2, 0), rockTile(p, 160, 0, 2, 1);
  p.fill(192, 0, 32, 32, FRN2_PATH);
  for (int k = 0; k < 7; k++) p.fill(192 + (k * 9) % 28 + 1, (k * 13) % 29 + 1, 3, 2, FRN2_PATH_DARK);
  grassTile(p, 224, 0, 0);
  for (int k = 0; k < 4; k++) {
    int fx = 224 + 4 + (k * 9) % 24, fy = 4 + (k * 11) % 24;
    p.oval(fx, fy, 5, 5, k & 1 ? FRN2_FLOWER_RED : FRN2_FLOWER_YELLOW);
    p.fill(fx + 2, fy + 2, 1, 1, FRN2_GOLD);
  }
  p.fill(256, 0, 32, 32, FRN2_WATER);
  for (int k = 0; k < 4; k++) p.fill(256 + 3 + (k * 7) % 20, 5 + k * 7, 8, 1, FRN2_WATER_LIGHT);
  grassTile(p, 288, 0, 1);
  p.fill(288 + 13, 20, 6, 12, FRN2_TRUNK);
  p.oval(288 + 2, 0, 28, 24, FRN2_LEAF_DARK);
  p.oval(288 + 5, 2, 20, 16, FRN2_LEAF);
  // The chest: its body and lid shut (cels 0x200, 0x201), then open (0x202, 0x203).
  std::vector<CelRecord> cels = {{0, 64, 32, 24, 16, 23}, {32, 64, 32, 16, 16, 15}, {64, 64, 32, 24, 16, 23},
                                 {96, 64, 32, 32, 16, 31}};
  for (int open = 0; open < 2; open++) {
    int bx = 64 * open;
    p.fill(bx + 1, 64, 30, 24, FRN2_WOOD);
    p.frame(bx + 1, 64, 30, 24, FRN2_WOOD_DARK);
    p.fill(bx + 1, 70, 30, 3, FRN2_GOLD);
    if (open) p.fill(bx + 3, 64, 26, 5, FRN2_DARK);
    else p.fill(bx + 13, 70, 6, 7, FRN2_GOLD);
  }
  p.fill(33, 68, 30, 12, FRN2_WOOD), p.frame(33, 68, 30, 12, FRN2_WOOD_DARK), p.fill(33, 76, 30, 2, FRN2_GOLD);
  p.fill(97, 64, 30, 14, FRN2_WOOD), p.frame(97, 64, 30, 14, FRN2_WOOD_DARK), p.fill(97, 66, 30, 2, FRN2_GOLD);
  w.sheet("fieldts.cnx", "fieldts.cel", p, cels);
}

// The hero: 31 animations by 4 facings (cel animation x 4 + facing), 32 x 48 with the
// feet at the hotspot; the back, right side, front and left side by facing.
void heroSheet(Frn2Files& w) {
  std::vector<CelRecord> cels;
  Frn2Picture p(32 * 16, 48 * 8);
  for (int i = 0; i < 124; i++) {
    int x = (i % 16) * 32, y = (i / 16) * 48, facing = i % 4, anim = i / 4, step = anim % 3;
    cels.push_back({x, y, 32, 48, 16, 44});
    // Legs that step with the animation, the tunic, arms, the head and hair.
    p.fill(x + 11 + (step == 1 ? -1 : 0), y + 34, 4, 10 - (step == 1 ? 2 : 0), FRN2_DARK);
    p.fill(x + 17 + (step == 2 ? 1 : 0), y + 34, 4, 10 - (step == 2 ? 2 : 0), FRN2_DARK);
    p.fill(x + 9, y + 20, 14, 16, FRN2_HERO_TUNIC);
    p.fill(x + 9, y + 32, 14, 2, FRN2_WOOD_DARK);
    p.fill(x + 6, y + 21, 3, 10, FRN2_SKIN), p.fill(x + 23, y + 21, 3, 10, FRN2_SKIN);
    p.oval(x + 8, y + 4, 16, 17, FRN2_SKIN);
    p.oval(x + 7, y + 2, 18, 9, FRN2_HERO_HAIR);
    if (facing == 0) p.oval(x + 8, y + 4, 16, 14, FRN2_HERO_HAIR);
    if (facing == 2) p.fill(x + 12, y + 11, 2, 3, FRN2_DARK), p.fill(x + 18, y + 11, 2, 3, FRN2_DARK);
    if (facing == 1) p.fill(x + 19, y + 11, 2, 3, FRN2_DARK), p.fill(x + 7, y + 5, 6, 10, FRN2_HERO_HAIR);
    if (facing == 3) p.fill(x + 11, y + 11, 2, 3, FRN2_DARK), p.fill(x + 19, y + 5, 6, 10, FRN2_HERO_HAIR);
  }
  w.sheet("p_zabu.cnx", "p_zabu.cel", p, cels);
}

// A sprite set NAME of two cels of 32 x 48 (feet at the hotspot), each drawn by
// draw(picture, x, cel), and its one animation "dat\\NAME.anm": cels 0, 1, 0, 1 for the
// given frame counts, then round again (entry 0's table right after the one-entry
// offset table).
void twoCelSet(Frn2Files& w, const std::string& name, const std::array<uint32_t, 4>& frames,
               const std::function<void(Frn2Picture&, int, int)>& draw) {
  std::vector<CelRecord> cels;
  Frn2Picture p(64, 48);
  for (int i = 0; i < 2; i++) {
    cels.push_back({32 * i, 0, 32, 48, 16, 44});
    draw(p, 32 * i, i);
  }
  w.sheet(name + ".cnx", name + ".cel", p, cels);
  Bytes anm;
  for (uint32_t v : {4u, 0u, frames[0], 1u, frames[1], 0u, frames[2], 1u, frames[3], 0xFFFFu, 0u})
    for (int k = 0; k < 4; k++) anm.push_back(uint8_t(v >> (8 * k)));
  w.put("dat/" + name + ".anm", anm);
}

// A villager's sprite set NAME: a robed figure (the second cel with its arm up) in the
// robe's colours that waves now and then.
void villagerSheet(Frn2Files& w, const std::string& name, uint8_t robe, uint8_t robeDark, uint8_t hair) {
  twoCelSet(w, name, {90u, 20u, 20u, 20u}, [&](Frn2Picture& p, int x, int i) {
    p.fill(x + 8, 18, 16, 26, robe);
    p.fill(x + 8, 40, 16, 4, robeDark);
    p.oval(x + 9, 4, 14, 15, FRN2_SKIN);
    p.oval(x + 8, 2, 16, 8, hair);
    p.fill(x + 12, 11, 2, 2, FRN2_DARK), p.fill(x + 18, 11, 2, 2, FRN2_DARK);
    p.fill(x + 5, i ? 10 : 20, 3, 10, FRN2_SKIN);
    p.fill(x + 24, 20, 3, 10, FRN2_SKIN);
  });
}

// The record stone's sprite set: a standing stone whose rune glows and fades.
void stoneSheet(Frn2Files& w) {
  twoCelSet(w, "stone", {40u, 40u, 40u, 40u}, [](Frn2Picture& p, int x, int i) {
    p.oval(x + 4, 38, 24, 8, FRN2_GRASS_DARK);
    p.fill(x + 8, 8, 16, 34, FRN2_STONE_DARK);
    p.oval(x + 8, 2, 16, 14, FRN2_STONE_DARK);
    p.fill(x + 10, 9, 12, 31, FRN2_STONE);
    p.oval(x + 10, 4, 12, 11, FRN2_STONE);
    uint8_t rune = i ? FRN2_WISP_CORE : FRN2_WISP;
    p.fill(x + 15, 14, 2, 16, rune), p.fill(x + 12, 18, 8, 2, rune), p.fill(x + 13, 25, 6, 2, rune);
  });
}

// An enemy sheet: 64 cels of 32 x 32 (within a spawn slot's 65), hotspot at the
// centre, the creature bobbing through the cels.
enum class Beast { Hopper, Thumper, Wisp };
void beastSheet(Frn2Files& w, const std::string& name, Beast kind) {
  std::vector<CelRecord> cels;
  Frn2Picture p(8 * 32, 8 * 32);
  for (int i = 0; i < 64; i++) {
    int x = (i % 8) * 32, y = (i / 8) * 32, bob = (i % 4 == 1) - (i % 4 == 3);
    cels.push_back({x, y, 32, 32, 16, 16});
    switch (kind) {
      case Beast::Hopper:  // a frog with big eyes
        p.oval(x + 4, y + 10 + bob, 24, 20, FRN2_FROG_DARK);
        p.oval(x + 6, y + 12 + bob, 20, 15, FRN2_FROG);
        p.oval(x + 6, y + 6 + bob, 9, 9, FRN2_WISP_CORE), p.oval(x + 17, y + 6 + bob, 9, 9, FRN2_WISP_CORE);
        p.fill(x + 10, y + 9 + bob, 3, 3, FRN2_DARK), p.fill(x + 20, y + 9 + bob, 3, 3, FRN2_DARK);
        p.fill(x + 11, y + 21 + bob, 10, 2, FRN2_FROG_DARK);
        break;
      case Beast::Thumper:  // a boulder beast with red eyes and stubby feet
        p.fill(x + 6, y + 26, 6, 5, FRN2_STONE_DARK), p.fill(x + 20, y + 26, 6, 5, FRN2_STONE_DARK);
        p.oval(x + 2, y + 3 + bob, 28, 25, FRN2_STONE_DARK);
        p.oval(x + 4, y + 4 + bob, 23, 20, FRN2_STONE);
        p.fill(x + 9, y + 12 + bob, 4, 3, FRN2_EYE_RED), p.fill(x + 19, y + 12 + bob, 4, 3, FRN2_EYE_RED);
        p.fill(x + 10, y + 20 + bob, 12, 2, FRN2_DARK);
        break;
      case Beast::Wisp:  // a flame of pale light
        p.oval(x + 6, y + 8 + bob, 20, 22, FRN2_WISP);
        p.oval(x + 10, y + 2 + bob + (i & 1), 12, 16, FRN2_WISP);
        p.oval(x + 11, y + 14 + bob, 10, 11, FRN2_WISP_CORE);
        p.fill(x + 12, y + 17 + bob, 2, 3, FRN2_NAVY), p.fill(x + 18, y + 17 + bob, 2, 3, FRN2_NAVY);
        break;
    }
  }
  w.sheet(name + ".cnx", name + ".cel", p, cels);
}

// An item icon of 16 x 16 at (x, y) by its number.
void icon(Frn2Picture& p, int x, int y, int n) {
  switch (n) {
    case 1:  // sword
      p.fill(x + 7, y + 1, 2, 10, FRN2_STEEL), p.fill(x + 4, y + 11, 8, 2, FRN2_GOLD), p.fill(x + 7, y + 13, 2, 3, FRN2_WOOD);
      break;
    case 2:  // axe
      p.fill(x + 7, y + 2, 2, 13, FRN2_WOOD), p.oval(x + 2, y + 1, 8, 8, FRN2_STEEL);
      break;
    case 3:  // shield
      p.oval(x + 2, y + 1, 12, 14, FRN2_WOOD_DARK), p.oval(x + 4, y + 3, 8, 10, FRN2_STEEL);
      break;
    case 4:  // bomb
      p.oval(x + 2, y + 4, 12, 12, FRN2_DARK), p.fill(x + 9, y + 1, 2, 4, FRN2_GOLD);
      break;
    case 5:  // armour
      p.fill(x + 3, y + 2, 10, 12, FRN2_STEEL), p.fill(x + 1, y + 2, 3, 5, FRN2_STEEL), p.fill(x + 12, y + 2, 3, 5, FRN2_STEEL);
      p.fill(x + 7, y + 2, 2, 12, FRN2_GREY);
      break;
    case 6:  // ring
      p.oval(x + 3, y + 5, 10, 10, FRN2_GOLD), p.oval(x + 5, y + 7, 6, 6, FRN2_CLEAR), p.oval(x + 6, y + 2, 4, 4, FRN2_POTION_RED);
      break;
    case 9:  // gold
      p.oval(x + 2, y + 2, 12, 12, FRN2_TITLE_SHADE), p.oval(x + 3, y + 3, 10, 10, FRN2_GOLD);
      break;
    case 10:
    case 11:  // potions
      p.fill(x + 6, y + 1, 4, 4, FRN2_GREY), p.oval(x + 3, y + 4, 10, 11, n == 10 ? FRN2_POTION_RED : FRN2_POTION_BLUE);
      p.fill(x + 5, y + 7, 2, 2, FRN2_WHITE);
      break;
    case 12:
    case 153:  // pumpkin
      p.oval(x + 1, y + 4, 14, 11, FRN2_PUMPKIN_DARK), p.oval(x + 3, y + 4, 10, 11, FRN2_PUMPKIN);
      p.fill(x + 7, y + 1, 2, 4, FRN2_STEM);
      break;
    case 0:  // an empty place
      p.frame(x + 2, y + 2, 12, 12, FRN2_GREY);
      break;
    case 160:  // the ring marker
      for (int r = 0; r < 6; r++) p.fill(x + 8 - r, y + 3 + r, 2 * r + 1, 1, FRN2_GOLD);
      break;
    case 161:
    case 163:
    case 164:  // the marks around the ring
      for (int r = 0; r < 4; r++) p.fill(x + 8 - r, y + 4 + r, 2 * r, 1, FRN2_GOLD), p.fill(x + 8 - r, y + 11 - r, 2 * r, 1, FRN2_GOLD);
      break;
    case 162:  // the ring's centre under the hero: a small glint
      p.fill(x + 7, y + 4, 2, 8, FRN2_WISP_CORE), p.fill(x + 4, y + 7, 8, 2, FRN2_WISP_CORE);
      break;
    default:
      if (n >= 144 && n < 153) {  // balloons
        p.oval(x + 1, y + 1, 14, 11, FRN2_WHITE), p.fill(x + 4, y + 11, 3, 4, FRN2_WHITE);
        p.fill(x + 4 + (n - 144) % 3 * 3, y + 5, 2, 2, FRN2_DARK);
        break;
      }
      p.fill(x + 2, y + 2, 12, 12, uint8_t(16 + n % 64));
      p.frame(x + 1, y + 1, 14, 14, FRN2_WHITE);
  }
}

// The ring icons: 128 item icons (hotspot at the centre), the digits 0-9 and a dash
// (cels 0x80-0x8A, 8 x 12), then more icons from cel 139: balloons from 144, the
// pumpkin that flag items show (153), the ring menu's marker and marks (160-164).
void iconSheet(Frn2Files& w) {
  std::vector<CelRecord> cels;
  Frn2Picture p(256, 192);
  for (int i = 0; i < 128; i++) {
    cels.push_back({(i % 16) * 16, (i / 16) * 16, 16, 16, 8, 8});
    icon(p, (i % 16) * 16, (i / 16) * 16, i);
  }
  for (int d = 0; d <= 10; d++) {
    cels.push_back({d * 8, 128, 8, 12, 0, 0});
    p.digit(d * 8 + 1, 129, d, FRN2_WHITE);
  }
  for (int i = 139; i < 176; i++) {
    int x = (i - 139) % 16 * 16, y = 144 + (i - 139) / 16 * 16;
    cels.push_back({x, y, 16, 16, 8, 8});
    icon(p, x, y, i);
  }
  w.sheet("ringicon.cnx", "ricon.cel", p, cels);
}

// The window frames (surface 49, hotspots at the top left): the lower window's (cel 0,
// 512 x 148: the field view ends below it), the item information's (cel 1, around its
// 144 x 96 text cell), the second window's and the choice list's (cel 2), the short
// choice list's (cel 3), the placed window's (cel 4), the price window's (cel 8, around
// its 144 x 64 cell), the item grids' pieces (5-7 of the trade grid; 48-56 the rows of
// the storage and arrange grids) with their labels (44-47, 57, 58), the menu cursor's
// 14 steps (22-35, a pointer that nods), the key-prompt arrow (40-43) and small plain
// cels for the rest. The title loads the same picture as "messwin2".
void windowSheet(Frn2Files& w) {
  std::vector<std::pair<int, int>> sizes(64, {16, 16});
  sizes[0] = {512, 148}, sizes[1] = {176, 128}, sizes[2] = {176, 168}, sizes[3] = {176, 88}, sizes[4] = {336, 176};
  sizes[8] = {176, 96};
  sizes[5] = sizes[6] = {128, 224}, sizes[7] = {160, 224};
  // The right pieces end the storage and arrange grids (at 448 of a grid at 16) where
  // the trade grid's ends, 16 px inside the field's right edge, as their cells do.
  for (int i : {48, 51, 54}) sizes[size_t(i)] = {128, 64};
  for (int i : {49, 52, 55}) sizes[size_t(i)] = {128, 64};
  for (int i : {50, 53, 56}) sizes[size_t(i)] = {160, 64};
  for (int i : {44, 45, 46, 47, 57, 58}) sizes[size_t(i)] = {112, 20};
  std::vector<CelRecord> cels;
  int x = 0, y = 0, row = 0;
  for (const auto& sz : sizes) {
    if (x + sz.first > 640) x = 0, y += row, row = 0;
    cels.push_back({x, y, sz.first, sz.second, 0, 0});
    x += sz.first, row = std::max(row, sz.second);
  }
  Frn2Picture p(640, y + row);
  auto piece = [&](const CelRecord& c, bool left, bool right, bool top, bool bottom) {
    p.fill(c.x, c.y, c.width, c.height, FRN2_NAVY);
    if (top) p.fill(c.x, c.y, c.width, 1, FRN2_WHITE), p.fill(c.x, c.y + 2, c.width, 1, FRN2_NAVY_LIGHT);
    if (bottom) p.fill(c.x, c.y + c.height - 1, c.width, 1, FRN2_WHITE), p.fill(c.x, c.y + c.height - 3, c.width, 1, FRN2_NAVY_LIGHT);
    if (left) p.fill(c.x, c.y, 1, c.height, FRN2_WHITE), p.fill(c.x + 2, c.y, 1, c.height, FRN2_NAVY_LIGHT);
    if (right) p.fill(c.x + c.width - 1, c.y, 1, c.height, FRN2_WHITE), p.fill(c.x + c.width - 3, c.y, 1, c.height, FRN2_NAVY_LIGHT);
  };
  static const std::pair<int, const char*> kLabels[] = {{44, "FOR SALE"}, {45, "PRICES"}, {46, "YOUR BAG"},
                                                         {47, "GOLD"},    {57, "ARRANGE"}, {58, "PACK"}};
  for (int i = 0; i < 64; i++) {
    const CelRecord& c = cels[size_t(i)];
    // Which sides a piece has: the rows of three pieces are top (48-50), middle
    // (51-53) and bottom (54-56), each left, right and middle.
    int r = (i - 48) / 3, k = (i - 48) % 3;
    if (i <= 4 || i == 8) piece(c, true, true, true, true);
    else if (i >= 22 && i <= 35)
      for (int t = 0; t < 5; t++) p.fill(c.x + 3 + (i - 22) % 7 / 3 + t, c.y + 3 + t, 1, 10 - 2 * t, FRN2_GOLD);
    else if (i >= 5 && i <= 7) piece(c, i == 5, i == 6, true, true);
    else if (i >= 48 && i <= 56) piece(c, k == 0, k == 1, r == 0, r == 2);
    else if (i >= 40 && i <= 43)
      for (int t = 0; t < 6; t++) p.fill(c.x + 2 + t, c.y + 4 + t + (i & 1), 12 - 2 * t, 1, FRN2_GOLD);
    else if (c.width == 16) p.frame(c.x, c.y, 16, 16, FRN2_NAVY_LIGHT);
  }
  for (const auto& l : kLabels) {
    const CelRecord& c = cels[size_t(l.first)];
    p.fill(c.x, c.y, c.width, c.height, FRN2_NAVY_LIGHT);
    p.text(c.x + c.width / 2, c.y + 3, 14, l.second, FRN2_WHITE);
  }
  w.sheet("messwin.cnx", "messwin.cel", p, cels);
  w.put("cnx/messwin2.cnx", p.cnx());
}

// An effect sheet of 256 cels of 16 x 16, hotspot at the centre: soft round sparks in
// warm and cool colours. With shadows, cels 0-3 are the drop shadows of the four size
// classes (dark ovals; the effect sheet of the field).
void effectSheet(Frn2Files& w, const std::string& name, const std::string& cel, bool shadows) {
  static const uint8_t kSpark[][2] = {{FRN2_SUN, FRN2_WHITE},  {FRN2_WISP, FRN2_WISP_CORE}, {FRN2_PUMPKIN, FRN2_GOLD},
                                      {FRN2_GREY, FRN2_WHITE}, {FRN2_FROG, FRN2_WISP_CORE}, {FRN2_FLOWER_RED, FRN2_SUN}};
  static const int kShadow[4][2] = {{26, 10}, {18, 8}, {14, 6}, {32, 12}};
  std::vector<CelRecord> cels;
  Frn2Picture p(256, 272);
  for (int i = 0; i < 256; i++) {
    int x = (i % 16) * 16, y = 16 + (i / 16) * 16;
    if (shadows && i < 4) {
      int sw = kShadow[i][0], sh = kShadow[i][1], sx = i * 64;
      cels.push_back({sx, 0, sw, sh, sw / 2, sh / 2});
      p.oval(sx, 0, sw, sh, FRN2_DARK);
      continue;
    }
    cels.push_back({x, y, 16, 16, 8, 8});
    const uint8_t* c = kSpark[i % 6];
    int r = 6 + (i / 6) % 4 * 2;
    p.oval(x + 8 - r / 2, y + 8 - r / 2, r, r, c[0]);
    p.oval(x + 8 - r / 4, y + 8 - r / 4, r / 2, r / 2, c[1]);
  }
  w.sheet(name, cel, p, cels);
}

// The weapon effects (surface 34, drawn adding their colours): cels 0-31 of 48 x 48
// are sword swings, a crescent toward the facing (cel row x 4 + facing: up, right,
// down, left); the rest soft sparks as on the effect sheets.
void weaponSheet(Frn2Files& w) {
  std::vector<CelRecord> cels;
  Frn2Picture p(768, 320);
  static const int kDir[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
  for (int i = 0; i < 256; i++) {
    if (i >= 32) {
      int x = ((i - 32) % 16) * 16, y = 96 + ((i - 32) / 16) * 16;
      cels.push_back({x, y, 16, 16, 8, 8});
      p.oval(x + 4, y + 4, 8, 8, FRN2_SUN), p.oval(x + 6, y + 6, 4, 4, FRN2_WHITE);
      continue;
    }
    int x = (i % 16) * 48, y = (i / 16) * 48, dx = kDir[i % 4][0], dy = kDir[i % 4][1];
    cels.push_back({x, y, 48, 48, 24, 24});
    for (int j = 0; j < 48; j++)
      for (int k = 0; k < 48; k++) {
        int u = k - 24, v = j - 24, rr = u * u + v * v, along = u * dx + v * dy;
        // Within the ring of radius 14-22 and ahead of the centre by half the radius.
        if (rr >= 14 * 14 && rr <= 22 * 22 && along > 0 && 4 * along * along >= rr)
          p.fill(x + k, y + j, 1, 1, rr >= 19 * 19 ? FRN2_WHITE : FRN2_STEEL);
      }
  }
  w.sheet("wep_ef.cnx", "wepeff.cel", p, cels);
}

// The game-over sheet (drawn adding its colours over the tunnel): cel 0 the words,
// cels 1 and 2 the flashes over them; small plain cels after them.
void gameOverSheet(Frn2Files& w) {
  std::vector<CelRecord> cels;
  Frn2Picture p(480, 408);
  static const uint8_t kColour[3] = {FRN2_POTION_RED, FRN2_SUN, FRN2_WISP};
  for (int i = 0; i < 3; i++) {
    cels.push_back({0, 120 * i, 480, 120, 240, 60});
    p.text(240, 120 * i + 30, 64, "GAME OVER", kColour[i]);
  }
  for (int i = 3; i < 64; i++) {
    int x = (i - 3) % 30 * 16, y = 360 + (i - 3) / 30 * 16;
    cels.push_back({x, y, 16, 16, 8, 8});
    p.oval(x + 4, y + 4, 8, 8, FRN2_GREY);
  }
  w.sheet("gameover.cnx", "gameover.cel", p, cels);
}

// Text with a one-pixel shade below and right of it.
void shadedText(Frn2Picture& p, int cx, int y, int h, const std::string& s, uint8_t c, uint8_t shade) {
  p.text(cx + 1, y + 1, h, s, shade);
  p.text(cx, y, h, s, c);
}

// A sky from `top` to `bottom` colour in bands, with a few stars when asked.
void sky(Frn2Picture& p, int x, int y, int w, int h, uint8_t top, uint8_t bottom, bool stars) {
  // Bands of thinning top colour from half the height down to the horizon.
  p.fill(x, y, w, h, top);
  for (int band = 0; band < 8; band++)
    for (int r = y + h / 2 + band * h / 16; r < y + h / 2 + (band + 1) * h / 16; r++)
      if ((r - y) % 8 < band) p.fill(x, r, w, 1, bottom);
  if (stars)
    for (int k = 0; k < 60; k++) p.fill(x + (k * 97) % w, y + (k * 53) % (h / 2), 1 + k % 2, 1 + k % 2, FRN2_WHITE);
}

// Rolling hills and a village's roofs along the bottom of a picture.
void hills(Frn2Picture& p, int x, int y, int w, int h) {
  for (int i = 0; i < w; i++) {
    int top = h - 60 - int(20 * std::sin(i / 70.0)) - int(12 * std::sin(i / 23.0 + 1));
    p.fill(x + i, y + top, 1, h - top, i % 3 ? FRN2_LEAF_DARK : FRN2_GRASS_DARK);
  }
  for (int k = 0; k < 5; k++) {
    int hx = x + 60 + k * (w - 120) / 4, hy = y + h - 50;
    p.fill(hx, hy, 30, 22, FRN2_PATH), p.fill(hx + 11, hy + 10, 8, 12, FRN2_WOOD_DARK);
    for (int r = 0; r < 12; r++) p.fill(hx - 4 + r, hy - 12 + r, 38 - 2 * r, 1, FRN2_POTION_RED);
  }
}

// The title's sheets: the maker logo's build-up, the prologue's pictures and lines,
// and the title with its logo, shine, menu items and press-start line.
void titleArt(Frn2Files& w) {
  std::vector<CelRecord> unused;
  Frn2Picture logo(320, 64 * 8);
  for (int i = 0; i < 8; i++) {
    // The maker's name grows from its middle over cels 0-6; cel 7 is whole.
    logo.text(160, 64 * i + 14, 32, "TALVERO", FRN2_WHITE);
    int hide = (7 - i) * 160 / 8;
    logo.fill(0, 64 * i, hide, 64, FRN2_CLEAR), logo.fill(320 - hide, 64 * i, hide, 64, FRN2_CLEAR);
    logo.fill(160 - (i + 1) * 20, 64 * i + 54, (i + 1) * 40, 2, FRN2_GOLD);
  }
  w.put("cnx/tlvrlog.cnx", logo.cnx());

  Frn2Picture bg(640, 960);
  sky(bg, 0, 0, 640, 480, FRN2_NIGHT, FRN2_SKY_DARK, true);
  hills(bg, 0, 0, 640, 480);
  sky(bg, 0, 480, 640, 480, FRN2_SKY, FRN2_DAWN, false);
  bg.oval(480, 560, 90, 90, FRN2_SUN);
  hills(bg, 0, 480, 640, 480);
  w.put("cnx/op_bg.cnx", bg.cnx());

  static const char* const kLines[8] = {"Long ago, the Wisps kept the lamps of Fernel.",
                                        "Then the lamps went out, one by one.",
                                        "Beasts came down from the hills,",
                                        "and the village shut its doors at dusk.",
                                        "A young traveller walks in at dawn,",
                                        "a blade at the hip and nowhere to sleep.",
                                        "The villagers have a favour to ask.",
                                        "So begins the second tale."};
  std::vector<CelRecord> lines;
  Frn2Picture font = FRN2shelf(std::vector<std::pair<int, int>>(8, {512, 32}), lines);
  font.fill(0, 0, font.img.width, font.img.height, FRN2_CLEAR);
  for (int i = 0; i < 8; i++) shadedText(font, lines[size_t(i)].x + 256, lines[size_t(i)].y + 6, 20, kLines[i], FRN2_WHITE, FRN2_DARK);
  w.sheet("op_font.cnx", "op_font.cel", font, lines);

  std::vector<std::pair<int, int>> sizes(32, {32, 16});
  sizes[0] = {640, 480}, sizes[1] = {512, 128}, sizes[0x17] = {256, 24}, sizes[0x18] = {320, 96};
  sizes[0x19] = sizes[0x1A] = {240, 64}, sizes[0x1D] = {192, 24};
  for (int i : {2, 3, 4, 5, 31}) sizes[size_t(i)] = {192, 32};
  std::vector<CelRecord> cels;
  Frn2Picture t = FRN2shelf(sizes, cels);
  t.fill(0, 0, t.img.width, t.img.height, FRN2_CLEAR);
  auto at = [&](int i) { return cels[size_t(i)]; };
  sky(t, at(0).x, at(0).y, 640, 480, FRN2_SKY_DARK, FRN2_DAWN, true);
  hills(t, at(0).x, at(0).y, 640, 480);
  // The picture over the background, around the logo: the village's two lamps.
  CelRecord c = at(1);
  for (int lx : {c.x + 24, c.x + 424}) {
    t.fill(lx + 28, c.y + 60, 8, 68, FRN2_DARK);
    t.oval(lx, c.y + 4, 64, 64, FRN2_WISP);
    t.oval(lx + 16, c.y + 20, 32, 32, FRN2_WISP_CORE);
  }
  static const std::pair<int, const char*> kItems[] = {{2, "NEW GAME"}, {3, "LOAD"}, {4, "OPTIONS"}, {31, "EPISODE 1 SAVES"}, {5, "QUIT"}};
  for (const auto& item : kItems) {
    c = at(item.first);
    shadedText(t, c.x + 96, c.y + 6, 20, item.second, FRN2_WHITE, FRN2_NAVY);
  }
  c = at(0x17), shadedText(t, c.x + 128, c.y + 4, 14, "(C) TALVERO  GRAMPORT VOL.25", FRN2_GREY, FRN2_DARK);
  // The logo is drawn adding its colours to the screen: bright letters on nothing.
  c = at(0x18);
  t.text(c.x + 160, c.y + 18, 56, "FERNEL", FRN2_TITLE);
  t.fill(c.x + 40, c.y + 84, 240, 3, FRN2_TITLE_SHADE);
  // The subtitle's plate (0x1A) and the shine's mask (0x19): the shine fills the plate
  // with light grey and takes the mask away from it, which leaves the same plate.
  c = at(0x1A);
  t.fill(c.x, c.y, 240, 64, FRN2_NAVY), t.frame(c.x + 2, c.y + 2, 236, 60, FRN2_GOLD);
  t.text(c.x + 120, c.y + 16, 30, "QUORRA  II", FRN2_GOLD);
  c = at(0x19);
  t.fill(c.x, c.y, 240, 64, FRN2_MASK_PLATE), t.frame(c.x + 2, c.y + 2, 236, 60, FRN2_MASK_GOLD);
  t.text(c.x + 120, c.y + 16, 30, "QUORRA  II", FRN2_MASK_GOLD);
  c = at(0x1D), shadedText(t, c.x + 96, c.y + 2, 20, "PRESS  START", FRN2_WHITE, FRN2_DARK);
  w.sheet("titleall.cnx", "titleall.cel", t, cels);
}
}  // namespace

MapLayer FRN2sampleHeights() {
  MapLayer m;
  m.width = 44, m.height = 34;
  m.cells.assign(size_t(m.width) * m.height, MAPWcell(0));
  auto set = [&](int x, int y, uint16_t c) { m.cells[size_t(y) * m.width + x] = c; };
  for (int y = 0; y < m.height; y++)
    for (int x = 0; x < m.width; x++) {
      bool edge = x == 0 || y == 0 || x == m.width - 1 || y == m.height - 1;
      if (edge) set(x, y, MAPWcell(2, 0, true));
    }
  // Raised rock: a ledge behind the chest and outcrops in the east.
  for (int x = 8; x <= 15; x++) set(x, 5, MAPWcell(1)), set(x, 4, MAPWcell(2));
  for (int y = 20; y <= 22; y++)
    for (int x = 20; x <= 22; x++) set(x, y, MAPWcell(1));
  for (int y = 12; y <= 13; y++)
    for (int x = 36; x <= 38; x++) set(x, y, MAPWcell(2));
  // A pond (walls of water) and a row of trees (walls).
  for (int y = 24; y <= 28; y++)
    for (int x = 14; x <= 19; x++)
      if (!((x == 14 || x == 19) && (y == 24 || y == 28))) set(x, y, MAPWcell(0, 0, true));
  for (int x = 26; x <= 40; x += 2) set(x, 2, MAPWcell(0, 0, true));
  for (int y = 16; y <= 30; y += 3) set(2, y, MAPWcell(0, 0, true));
  return m;
}

MapLayer FRN2sampleTiles(const MapLayer& heights) {
  MapLayer l = heights;
  for (int32_t y = 0; y < l.height; y++)
    for (int32_t x = 0; x < l.width; x++) {
      uint16_t h = heights.cells[size_t(y) * l.width + x];
      int level = (h & 0x3FF) - 16, odd = (x + y) & 1;
      bool wall = h & 0x8000;
      uint16_t t = odd ? kGrassB : kGrassA;
      if (level >= 2) t = odd ? kRock2B : kRock2A;
      else if (level == 1) t = odd ? kRock1B : kRock1A;
      else if (wall) t = y >= 24 && y <= 28 && x >= 14 && x <= 19 ? kWater : kTree;
      else if (y == 11 && x >= 3 && x <= 40) t = kPath;
      else if (x == 24 && y >= 3 && y <= 31) t = kPath;
      else if ((x * 7 + y * 13) % 23 == 0) t = kFlowers;
      l.cells[size_t(y) * l.width + x] = uint16_t(0x8000 | t);
    }
  return l;
}

void FRN2writeSampleArt(Frn2Files& w) {
  tileset(w);
  heroSheet(w);
  villagerSheet(w, "villager", FRN2_ROBE, FRN2_ROBE_DARK, FRN2_HAIR);
  villagerSheet(w, "merchant", FRN2_POTION_RED, FRN2_WOOD_DARK, FRN2_GREY);
  stoneSheet(w);
  beastSheet(w, "hopper", Beast::Hopper);
  beastSheet(w, "thumper", Beast::Thumper);
  beastSheet(w, "wisp", Beast::Wisp);
  iconSheet(w);
  windowSheet(w);
  titleArt(w);
  effectSheet(w, "eff1.cnx", "comeff1.cel", true);
  static const char* const kEffects[][2] = {{"particle.cnx", "particle.cel"}, {"equip_ef.cnx", "equipef.cel"},
                                            {"magic.cnx", "magic.cel"},
                                            {"gimmick1.cnx", "gimmick1.cel"}};
  for (const auto& e : kEffects) effectSheet(w, e[0], e[1], false);
  weaponSheet(w);
  gameOverSheet(w);
  // The field's palette picture: "setPalette 0" loads it and builds its blend cube.
  std::vector<CelRecord> unused;
  w.put("cnx/defpal00.cnx", FRN2celGrid(256, 16, 16, 16, unused).cnx());
}

std::vector<uint8_t> FRN2sampleWaves() {
  // Short sounds of 8-bit PCM at 11025 Hz for the 96 numbers the game plays: bursts of
  // noise for blows, landings and explosions, rising chimes for the logo, pickups and
  // choices, and falling square blips for the rest, all fading out.
  static const int kNoise[] = {3, 0x2B, 0x2D, 0x31, 0x33, 0x34, 0x41, 0x43, 0x44, 0x4B};
  static const int kRising[] = {0, 41, 42, 53};
  std::vector<WlkEntry> bank;
  uint32_t noise = 12345;
  for (int n = 0; n < 96; n++) {
    bool isNoise = std::find(std::begin(kNoise), std::end(kNoise), n) != std::end(kNoise);
    bool rising = std::find(std::begin(kRising), std::end(kRising), n) != std::end(kRising);
    WlkEntry e;
    e.rate = 11025;
    int len = n == 0 ? 6000 : 1500 + (n % 5) * 300;
    double f = 300.0 + 40.0 * (n % 24), phase = 0;
    for (int i = 0; i < len; i++) {
      double fade = 1.0 - double(i) / len, v;
      if (isNoise) {
        noise = noise * 1103515245u + 12345u;
        v = (int((noise >> 16) & 255) - 128) / 128.0;
      } else {
        phase += 2 * M_PI * f * (rising ? 1.0 + 0.5 * i / len : 1.0 - 0.4 * i / len) / e.rate;
        v = rising ? std::sin(phase) : std::sin(phase) > 0 ? 0.6 : -0.6;
      }
      e.data.push_back(uint8_t(128 + int(90 * v * fade)));
    }
    bank.push_back(e);
  }
  return WLKbuild(WlkLayout::V0200, bank);
}

std::vector<uint8_t> FRN2sampleMusic() {
  // One tune of our own in three moods: the title's (song 0, slow), the field's (song
  // 1 and the rest, brisk) and the menu's (song 17); each loops.
  static const int8_t kTune[] = {0, 4, 7, 12, 11, 7, 9, 5, 4, 5, 7, 4, 2, 4, 0, -1};
  std::vector<MlkSong> songs;
  for (int n = 0; n < 18; n++) {
    int quarter = n == 0 ? 144 : n == 17 ? 72 : 96, base = n == 0 ? 57 : n == 17 ? 67 : 60;
    std::vector<uint8_t> t = {0x00, 0xC0, uint8_t(n == 0 ? 48 : n == 17 ? 11 : 73), 0x00, 0xC1, 32, 0x00};
    for (int i = 0; kTune[i] >= 0; i++) {
      uint8_t key = uint8_t(base + kTune[i]), bass = uint8_t(base - 24 + (kTune[i] % 12 < 7 ? 0 : 5));
      t.insert(t.end(), {0x90, key, 0x50, 0x00, 0x91, bass, 0x40});
      SMFvarLen(t, uint32_t(quarter));
      t.insert(t.end(), {0x80, key, 0x00, 0x00, 0x81, bass, 0x00, 0x00});
    }
    t.insert(t.end(), {0xFF, 0x2F, 0x00});
    songs.push_back({1, SMFbuild(0, 96, {t})});
  }
  return MLKbuild(songs);
}

int FRN2writeSampleGame(const std::string& root, std::string* err) {
  // The field disc's sheets and set-up, with the sample's script and items; then its
  // own map, pictures, sounds and enemies' statistics over them.
  FieldDiscOptions o;
  o.script = FRN2sampleScript(), o.items = FRN2sampleItems();
  std::string why;
  if (!FIELDwriteDisc(root, o, &why)) {
    if (err) *err = why;
    return 0;
  }
  Frn2Files w{root + "/Fernel2", &why};
  MapLayer heights = FRN2sampleHeights();
  w.put("map/field1.map", MAPWbuild(heights));
  w.put("map/field0.map", MAPWbuild(FRN2sampleTiles(heights)));
  FRN2writeSampleArt(w);
  w.put("dat/frn2nd.wlk", FRN2sampleWaves());
  w.put("dat/frn2nd.mlk", FRN2sampleMusic());
  w.put("seq/enemy.sq", FRN2sampleEnemies());
  if (!w.ok && err) *err = why;
  return w.ok ? 1 : 0;
}
