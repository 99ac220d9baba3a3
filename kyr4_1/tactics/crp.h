#pragma once
// The corps: members, squads, the corps block with its warehouse and mission progress,
// the mission, item and skill tables of the data image, and the battle's combatant
// records; the equipment rules that derive a member's statistics and the squad grade.
//
// Scripts address these records by byte offset (the corps group's current objects),
// so they all lie in the script space and their layouts are fixed to the byte: every
// multi-byte field is a little-endian field type (U16, I32, ...) of alignment 1, so a
// record may start at any address, and every offset is checked below.
//
// Where they live: the options block, the corps block, the four squads, the pool of
// ten combatants and the automap block share one region at CRP_BASE; the member table
// (records 0-33, then the monster rows) and the other tables are those of the data
// image "seq_dat.cfs" (the application's table addresses). Pointer fields hold script
// addresses; one that does not resolve reads as none.
#include <cstddef>
#include <cstdint>

#include "engine/act.h"

namespace kyr::tac {

// A little-endian field of T in the record's bytes.
template <class T>
struct Le {
  uint8_t b[sizeof(T)];
  operator T() const {
    uint32_t v = 0;
    for (size_t i = 0; i < sizeof(T); i++) v |= uint32_t(b[i]) << (8 * i);
    return T(v);
  }
  Le& operator=(T value) {
    uint32_t v = uint32_t(value);
    for (size_t i = 0; i < sizeof(T); i++) b[i] = uint8_t(v >> (8 * i));
    return *this;
  }
};
using U16 = Le<uint16_t>;
using I16 = Le<int16_t>;
using U32 = Le<uint32_t>;
using I32 = Le<int32_t>;

// Bytes 0-83: shared by members, monster rows and combatants.
#define CRP_STAT_FIELDS                                                                         \
  U32 script;          /* 0 battle script entry table (run time) */                             \
  uint8_t kind;        /* 4 1 member, 2 monster */                                              \
  uint8_t id;          /* 5 member id (monster id) */                                           \
  uint8_t typeA;       /* 6 slayer target bits */                                               \
  uint8_t typeB;       /* 7 slayer target bits 0-3, charm bits 0x10/0x20 */                     \
  U32 hp;              /* 8 */                                                                  \
  U32 maxHp;           /* 12 */                                                                 \
  U16 level;           /* 16 */                                                                 \
  U16 skills[10];      /* 18 slots 0-5 learned, 6-9 granted by equipment */                     \
  uint8_t uses[10];    /* 38 255 unlimited */                                                   \
  U16 stats[9];        /* 48 power magic defence resistance accuracy speed evasion luck regen */ \
  U16 attackBits;      /* 66 */                                                                 \
  int8_t elements[10]; /* 68 percent, negative a weakness */                                    \
  U16 slayerBits;      /* 78 */                                                                 \
  U16 pinchBits;       /* 80 */                                                                 \
  U16 abilityBits;     /* 82 */

// Bytes 84-107: shared by members and combatants.
#define CRP_STATE_FIELDS                                                          \
  U32 exp;                /* 84 */                                                \
  uint8_t spirit;         /* 88 */                                                \
  uint8_t command;        /* 89 */                                                \
  U16 states;             /* 90 carried between battles */                        \
  U16 proficiency[4];     /* 92 per equipment slot: 1000 learnable, 1001, 1002 */ \
  uint8_t weights[5];     /* 100 attack, support A, support B, item, special */   \
  uint8_t reserved105[3]; /* 105 */

constexpr int CRP_STATS = 9, CRP_ELEMENTS = 10, CRP_SKILL_SLOTS = 10;

struct Member {
  CRP_STAT_FIELDS
  CRP_STATE_FIELDS
  U16 learned[6];         // 108 learned skills of slots 0-5
  uint8_t learnedUses[6];  // 120
  I16 baseStats[9];        // 126
  U16 baseAttackBits;      // 144
  int8_t baseElements[10];  // 146
  U16 baseSlayerBits;      // 156
  U16 basePinchBits;       // 158
  U16 baseAbilityBits;     // 160
  U16 baseFieldFlags;      // 162
  U16 baseFlags2;          // 164
  uint8_t recovery;        // 166 returns to base still needed by a down member
  uint8_t recoveryStep;    // 167
  U16 fieldFlags;          // 168
  U16 flags2;              // 170
  U16 equip[4];            // 172 item ids 33 and above, 0 empty
  uint8_t reserved180[8];  // 180
  struct Growth {
    uint8_t fixed, range;
    I16 balance;
  } growth[10];  // 188 maximum hit points, then the nine base stats
};

struct MonsterRow {
  CRP_STAT_FIELDS
  U16 expReward;     // 84
  U16 goldReward;    // 86
  uint8_t spirit;    // 88
  uint8_t command;   // 89
  U16 states;        // 90
};

struct Squad {
  uint8_t leader;          // 0 leader position 0-3
  uint8_t count;           // 1
  uint8_t members[4];      // 2 member ids, 0 empty
  uint8_t reserved6[6];    // 6
  U32 funds;               // 12 at most 99,999
  U32 cost;                // 16 dispatch cost: the members' wages
  U16 mission;             // 20 0 none
  uint8_t reserved22[6];   // 22
  U16 position[3];         // 28 map position and facing
  uint8_t reserved34[2];   // 34
  uint8_t skillWeight;     // 36
  uint8_t itemWeight;      // 37
  int8_t alertness;        // 38
  int8_t policy;           // 39
  uint8_t orders[4];       // 40 attack, support A, support B, item
  U16 stock[32];           // 44 items 1-32
};

struct MissionLog {
  U16 mission, kind;
};

struct CorpsBlock {
  uint8_t status[16];        // 0 member ids 1-16: 0 not in the corps; 0x02 down, 0x04 event pending
  uint8_t squadAt[8];        // 16 the squad of each selection position
  I32 renown;                // 24
  I32 funds;                 // 28
  I32 incidents;             // 32
  I32 succeeded;             // 36
  I32 failed;                // 40
  int8_t position;           // 44 current selection position
  uint8_t period;            // 45
  uint8_t reserved46[10];    // 46
  uint8_t orders[4];         // 56 the current squad's orders at battle start
  I16 moraleMode;            // 60
  I16 moraleBonus;           // 62
  I16 morale;                // 64
  I16 word66;                // 66 cleared at battle start
  uint8_t acquaintance[192];  // 68 monster ids 0-191
  uint8_t progress[256];     // 260 missions 0-255
  MissionLog log[32];        // 516 newest first
  U16 learned[192];          // 644 member bits of skill ids 48-239
  U16 warehouse[544];        // 1028 count bits 0-11, marks 12-14, owned bit 15
};

struct MissionRow {
  U32 name, text, client, word12;
  U32 def;  // 16 the definition
};

struct MissionDef {
  uint8_t weights[8];  // 0 availability per period
  U32 condition;       // 8 start-condition script
  U32 startText;       // 12
  U32 endText;         // 16
  uint8_t flags;       // 20 0x01 lottery, 0x02 undecided fails, 0x04 not counted
  uint8_t area;        // 21
  U16 value;           // 22
  I32 reward;          // 24
  I16 renownWin;       // 28
  I16 renownLoss;      // 30
  uint8_t level;       // 32
  uint8_t range;       // 33 starting-progress range
  uint8_t speed;       // 34
  uint8_t adventure;   // 35
};

// Rows of the item table (ids 0-543) and the skill tables.
struct ItemRow {
  U32 name, help;
  U32 def;  // 8 the definition
  U32 icon, group, help2;
};
struct SkillRow {
  U32 name, help;
  U32 def;  // 8 the definition
  U32 word12;
};

// An equipment item's definition (ids 33 and above).
struct ItemDef {
  uint8_t byte0[2];       // 0
  U16 price;              // 2
  uint8_t slot;           // 4 equipment slot, the proficiency counter it trains
  uint8_t byte5;          // 5
  uint8_t targetMode;     // 6
  int8_t mods[9];         // 7 per derived stat, added to 78
  int8_t elements[10];    // 16
  U16 attackBits;         // 26
  U16 slayerBits;         // 28
  U16 pinchBits;          // 30
  U16 abilityBits;        // 32
  U16 fieldFlags;         // 34
  U16 flags2;             // 36
  U16 skills[2];          // 38 bit 15 clear: granted while equipped; set: taught; bits 0-11 the id
  uint8_t gains[2];       // 42 uses of a granted skill, proficiency gain of a taught one
  uint8_t reserved44[4];  // 44
  U16 mask;               // 48 members that may equip it: bit (member id - 1)
};

// A consumable item's definition (ids 1-32).
struct ItemUseDef {
  uint8_t byte0[2];     // 0
  U16 price;            // 2
  uint8_t power;        // 4 of a healing item
  uint8_t byte5;        // 5
  uint8_t targetMode;   // 6
  uint8_t byte7;        // 7
  U16 event;            // 8 battle event
  U16 timing[2];        // 10
  uint8_t byte14[2];    // 14
  uint8_t hold;         // 16 hold bits
  uint8_t view;         // 17 camera view code
  uint8_t delay;        // 18 camera start delay
  uint8_t holdTime;     // 19 camera hold time
  U16 category;         // 20
  U16 rule;             // 22 automatic target rule
};

struct SkillDef {
  uint8_t hold;           // 0
  uint8_t view;           // 1
  uint8_t delay;          // 2
  uint8_t holdTime;       // 3
  U16 category;           // 4 (its high byte 0x0C: not damaging)
  uint8_t uses;           // 6 given when learned
  uint8_t byte7;          // 7
  uint8_t steps;          // 8
  int8_t defence;         // 9
  int8_t byte10;          // 10
  int8_t speed;           // 11
  int8_t evasion;         // 12
  int8_t regeneration;    // 13
  int8_t resistance[10];  // 14
};                        // the steps follow at 24

struct SkillStep {
  uint8_t drain;        // 0
  uint8_t stateChance;  // 1 255 always
  int8_t power;         // 2
  int8_t magic;         // 3
  int8_t accuracy;      // 4
  int8_t luck;          // 5
  uint8_t targetMode;   // 6
  uint8_t motion;       // 7
  I16 event;            // 8
  U16 timing[2];        // 10
  uint8_t byte14[2];    // 14
  U16 attackBits;       // 16 (high byte: row rules 0x20/0x40, 0x0C no standard attack, 0x80 skipped)
  U16 slayerBits;       // 18
  U16 effect;           // 20
  uint8_t byte22[2];    // 22
};

// The class-skill block (data entry 2): the addresses of the two skill tables, kind 1
// (party) then kind 2 (enemies).
struct ClassSkills {
  U32 tables[2];
};

struct Combatant {
  CRP_STAT_FIELDS
  CRP_STATE_FIELDS
  uint8_t timers[16];      // 108
  U16 action;              // 124
  U16 item;                // 126
  uint8_t startMark;       // 128
  uint8_t stepCount;       // 129
  uint8_t targetMode;      // 130
  uint8_t target;          // 131 255 none
  U32 displayBits;         // 132
  U32 task;                // 136 display task
  uint8_t flags;           // 140
  uint8_t motion;          // 141
  I16 stagePos[3];         // 142
  I16 size[3];             // 148
  I16 gauge;               // 154
  U16 reserved156;         // 156
  I16 shownAction;         // 158
  U16 resultKind;          // 160
  I16 result2;             // 162
  I16 stateCode;           // 164
  U16 amount;              // 166
  U16 battleStats[9];      // 168
  U16 battleAttackBits;    // 186
  int8_t battleElements[10];  // 188
  U16 battleSlayerBits;    // 198
  U16 battlePinchBits;     // 200
  U16 battleAbilityBits;   // 202
  uint8_t showCode;        // 204
  uint8_t step;            // 205
  uint8_t effectCount;     // 206
  uint8_t reserved207[7];  // 207
  I16 mods[9];             // 214
  U16 addedAttackBits;     // 232
  int8_t elementMods[10];  // 234
  U16 addedSlayerBits;     // 244
  uint8_t reserved246[4];  // 246
  I16 persistent[4];       // 250 power, magic, accuracy, luck
  U16 persistentAttackBits;  // 258
  U16 persistentSlayerBits;  // 260
  uint8_t reserved262[2];  // 262
};

#define CRP_AT(T, f, n) static_assert(offsetof(T, f) == n, #T "::" #f)
CRP_AT(Member, kind, 4); CRP_AT(Member, hp, 8); CRP_AT(Member, level, 16); CRP_AT(Member, skills, 18);
CRP_AT(Member, uses, 38); CRP_AT(Member, stats, 48); CRP_AT(Member, attackBits, 66); CRP_AT(Member, elements, 68);
CRP_AT(Member, slayerBits, 78); CRP_AT(Member, abilityBits, 82); CRP_AT(Member, exp, 84); CRP_AT(Member, spirit, 88);
CRP_AT(Member, states, 90); CRP_AT(Member, proficiency, 92); CRP_AT(Member, weights, 100);
CRP_AT(Member, learned, 108); CRP_AT(Member, learnedUses, 120); CRP_AT(Member, baseStats, 126);
CRP_AT(Member, baseAttackBits, 144); CRP_AT(Member, baseElements, 146); CRP_AT(Member, baseSlayerBits, 156);
CRP_AT(Member, baseAbilityBits, 160); CRP_AT(Member, baseFlags2, 164); CRP_AT(Member, recovery, 166);
CRP_AT(Member, fieldFlags, 168); CRP_AT(Member, flags2, 170); CRP_AT(Member, equip, 172);
CRP_AT(Member, growth, 188);
static_assert(sizeof(Member) == 228 && sizeof(MonsterRow) == 92);
CRP_AT(MonsterRow, expReward, 84); CRP_AT(MonsterRow, goldReward, 86); CRP_AT(MonsterRow, states, 90);
CRP_AT(Squad, members, 2); CRP_AT(Squad, funds, 12); CRP_AT(Squad, cost, 16); CRP_AT(Squad, mission, 20);
CRP_AT(Squad, position, 28); CRP_AT(Squad, skillWeight, 36); CRP_AT(Squad, orders, 40); CRP_AT(Squad, stock, 44);
static_assert(sizeof(Squad) == 108);
CRP_AT(CorpsBlock, squadAt, 16); CRP_AT(CorpsBlock, renown, 24); CRP_AT(CorpsBlock, failed, 40);
CRP_AT(CorpsBlock, position, 44); CRP_AT(CorpsBlock, period, 45); CRP_AT(CorpsBlock, orders, 56);
CRP_AT(CorpsBlock, moraleMode, 60); CRP_AT(CorpsBlock, morale, 64); CRP_AT(CorpsBlock, acquaintance, 68);
CRP_AT(CorpsBlock, progress, 260); CRP_AT(CorpsBlock, log, 516); CRP_AT(CorpsBlock, learned, 644);
CRP_AT(CorpsBlock, warehouse, 1028);
static_assert(sizeof(CorpsBlock) == 2116);
CRP_AT(MissionRow, def, 16); static_assert(sizeof(MissionRow) == 20);
CRP_AT(MissionDef, condition, 8); CRP_AT(MissionDef, endText, 16); CRP_AT(MissionDef, flags, 20);
CRP_AT(MissionDef, value, 22); CRP_AT(MissionDef, reward, 24); CRP_AT(MissionDef, renownLoss, 30);
CRP_AT(MissionDef, level, 32); CRP_AT(MissionDef, speed, 34); static_assert(sizeof(MissionDef) == 36);
CRP_AT(ItemRow, def, 8); static_assert(sizeof(ItemRow) == 24);
CRP_AT(SkillRow, def, 8); static_assert(sizeof(SkillRow) == 16);
CRP_AT(ItemDef, price, 2); CRP_AT(ItemDef, slot, 4); CRP_AT(ItemDef, mods, 7); CRP_AT(ItemDef, elements, 16);
CRP_AT(ItemDef, attackBits, 26); CRP_AT(ItemDef, flags2, 36); CRP_AT(ItemDef, skills, 38); CRP_AT(ItemDef, gains, 42);
CRP_AT(ItemDef, mask, 48); static_assert(sizeof(ItemDef) == 50);
CRP_AT(ItemUseDef, power, 4); CRP_AT(ItemUseDef, targetMode, 6); CRP_AT(ItemUseDef, event, 8);
CRP_AT(ItemUseDef, hold, 16); CRP_AT(ItemUseDef, holdTime, 19); CRP_AT(ItemUseDef, category, 20);
CRP_AT(ItemUseDef, rule, 22); static_assert(sizeof(ItemUseDef) == 24);
CRP_AT(SkillDef, category, 4); CRP_AT(SkillDef, uses, 6); CRP_AT(SkillDef, steps, 8); CRP_AT(SkillDef, defence, 9);
CRP_AT(SkillDef, speed, 11); CRP_AT(SkillDef, regeneration, 13); CRP_AT(SkillDef, resistance, 14);
static_assert(sizeof(SkillDef) == 24);
CRP_AT(SkillStep, targetMode, 6); CRP_AT(SkillStep, event, 8); CRP_AT(SkillStep, attackBits, 16);
CRP_AT(SkillStep, slayerBits, 18); CRP_AT(SkillStep, effect, 20); static_assert(sizeof(SkillStep) == 24);
CRP_AT(Combatant, timers, 108); CRP_AT(Combatant, action, 124); CRP_AT(Combatant, target, 131);
CRP_AT(Combatant, displayBits, 132); CRP_AT(Combatant, task, 136); CRP_AT(Combatant, flags, 140);
CRP_AT(Combatant, stagePos, 142); CRP_AT(Combatant, size, 148); CRP_AT(Combatant, gauge, 154);
CRP_AT(Combatant, shownAction, 158); CRP_AT(Combatant, amount, 166); CRP_AT(Combatant, battleStats, 168);
CRP_AT(Combatant, battleAttackBits, 186); CRP_AT(Combatant, battleElements, 188);
CRP_AT(Combatant, battleAbilityBits, 202); CRP_AT(Combatant, showCode, 204); CRP_AT(Combatant, effectCount, 206);
CRP_AT(Combatant, mods, 214); CRP_AT(Combatant, addedAttackBits, 232); CRP_AT(Combatant, elementMods, 234);
CRP_AT(Combatant, addedSlayerBits, 244); CRP_AT(Combatant, persistent, 250);
CRP_AT(Combatant, persistentSlayerBits, 260);
static_assert(sizeof(Combatant) == 264);
#undef CRP_AT

// ---- the tactical region ----------------------------------------------------------
constexpr uint32_t CRP_BASE = 0x30000000;
constexpr uint32_t CRP_OPTIONS = CRP_BASE;  // 80 bytes
constexpr uint32_t CRP_CORPS = CRP_BASE + 0x100;
constexpr uint32_t CRP_SQUADS = CRP_BASE + 0xA00;
constexpr uint32_t CRP_COMBATANTS = CRP_BASE + 0xC00;
constexpr uint32_t CRP_AUTOMAP = CRP_BASE + 0x1800;  // 1024 bytes
constexpr uint32_t CRP_REGION_SIZE = 0x1C00;
static_assert(CRP_OPTIONS + 80 <= CRP_CORPS && CRP_CORPS + sizeof(CorpsBlock) <= CRP_SQUADS);
static_assert(CRP_SQUADS + 4 * sizeof(Squad) <= CRP_COMBATANTS);
static_assert(CRP_COMBATANTS + 10 * sizeof(Combatant) <= CRP_AUTOMAP);

constexpr int CRP_MEMBER_RECORDS = 34;  // 0 the template, 1-16 the members, 17-33 unsaved
constexpr int CRP_ITEMS = 544, CRP_MISSIONS = 256, CRP_COMBATANT_POOL = 10;
// What each equipped item adds to every derived stat besides its own modifier.
constexpr int CRP_EQUIP_STAT_BONUS = 78;

// Maps the region zeroed (again) and names its blocks as the saved ones (the members
// follow with CRPsetMemberTable); 0 when it cannot be mapped.
int CRPmapRecords();
// Takes the member table (data entry 3) and the end of the data image (monster rows
// must lie before it; 0: the end of the table's region). A table whose 34 records do
// not lie in the script space is refused (one diagnostic): members then read 0.
int CRPsetMemberTable(uint32_t table, uint32_t dataEnd);
// Forgets the member table (a test's fresh start).
void CRPforgetTables();
// Hands the message codes of the display (MSQsetTactics, kyr4_1/display/msq.h) the
// current squad and its members, the squad and member records, the members' status,
// the squad's grade, the windows' state values and the script data tables.
void CRPregisterMessageQueries();

// ---- records (null, with a diagnostic, for a number out of range or a pointer that
// does not resolve) ------------------------------------------------------------------
Member* CRPmember(int id);  // 0-33
uint32_t CRPmemberAddr(int id);
MonsterRow* CRPmonster(int id);  // rows inside the data image
uint32_t CRPmonsterAddr(int id);
CorpsBlock* CRPcorps();
Squad* CRPsquad(int n);  // 0-3
uint32_t CRPsquadAddr(int n);
Combatant* CRPcombatant(int n);  // pool record 0-9
uint32_t CRPcombatantAddr(int n);
// The live display task a combatant's +136 names, else null.
ActTask* CRPcombatantTask(const Combatant* c);
MissionRow* CRPmissionRow(int mission);  // 0-255
MissionDef* CRPmission(int mission);
ItemRow* CRPitemRow(int item);  // 0-543
ItemDef* CRPitem(int item);     // equipment layout
ItemUseDef* CRPitemUse(int item);  // consumable layout
// kind 1 the party's table, 2 the enemies'.
SkillRow* CRPskillRow(int kind, int skill);
SkillDef* CRPskill(int kind, int skill);
SkillStep* CRPskillStep(int kind, int skill, int step);

// The current squad: corps byte 16 + the selection position; -1 (null) when the
// position is outside 0-7 or the squad number outside 0-3.
int CRPcurrentSquadNo();
Squad* CRPcurrentSquad();

// Warehouse word of item 0-543 (0 out of range; writes out of range do nothing).
uint16_t CRPwarehouse(int item);
void CRPsetWarehouse(int item, uint16_t word);
// Learned-skill member bits of skill ids 48-239; other ids read 0 and are ignored.
uint16_t CRPlearnedBits(int skill);
void CRPsetLearnedBit(int skill, int member, int on);

// ---- equipment and statistics -------------------------------------------------------
void CRPaddGrantedSkill(Member* m, int skill, int uses);
void CRPclearGrantedSkills(Member* m);
// The slot (0-3) the item goes into for this member, 4 when it may not equip it.
int CRPequipSlotOf(const Member* m, int item);
// Equips item (0 unequips) into slot and recomputes: slot, or the refusing result of
// CRPequipSlotOf (4 or the item's own slot) with nothing changed.
int CRPequip(Member* m, int item, int slot);
void CRPrecomputeMember(Member* m);

// The saturating combine of modifiers and element values: positive values accumulate
// as a + v - v * a / 127, negative ones as a weakness alike, -128 counted as -127;
// the result is a - b, within -127..127.
struct CrpCombine {
  int up, down;
};
void CRPcombineAdd(CrpCombine& c, int value);
int CRPcombineResult(const CrpCombine& c);
int CRPcombine(const int* values, int n);

// A member's wage by level: (level + 10)^2 / 10 * 10.
int CRPwage(int level);
// Grade 0-4 of a squad of n members (levels) against a mission of that level, with
// the two sides f and g of its comparison.
int CRPgrade(int missionLevel, const int* levels, int n, int* f, int* g);
// The grade of the current squad against its mission (an empty one when there is no
// current squad).
int CRPgetSquadGrade();

// The task's 16.16 stage position (vector A: x, lateral, height) as its render
// position (vector B): x = lateral / 48, y = height / 48, z = -x / 48.
void BTLstageToRender(ActTask* task);

}  // namespace kyr::tac
