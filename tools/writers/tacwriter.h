#pragma once
// The 3D game's corps data for tests and people: the data image "seq_dat.cfs" (an
// "RSQ" image for bank 2 whose entries 0-7 and 16 are the table addresses) and slot
// files of the saved blocks, both from a text source of one record a line:
//
//   item ID field=V ...        ids 1-32 the consumable layout, 0 and 33-543 equipment
//   skill KIND ID field=V ...  KIND 1 the party's table, 2 the enemies'
//   step KIND ID K field=V ...  step K of that skill
//   member ID field=V ...      records 0-33 (in a slot file: members 1-16)
//   monster ID field=V ...     rows after record 33
//   mission ID field=V ...     rows 0-255 with their definitions
//   option N V                 options byte N (slot files)
//   corps field=V ...          the corps block (slot files)
//   squad N field=V ...        squad 0-3 (slot files)
//   walker N "path"            walker image N (0-255) of the walker image table
//
// A value is a number (decimal, 0x hexadecimal, negative), a comma list for an array
// field from its first element (name.K=... from element K), or for a text field a
// "quoted" UTF-8 text (stored in code page 932). '#' starts a comment. Unknown kinds
// and fields are refused.
//
// Our own layout of the tables (the data leaves it open): entry 0 the item table of
// 544 rows, entry 2 the class-skill block (two table addresses, rows 0-255 or up to
// the highest id), entry 3 the member table of 34 records followed by the monster rows
// up to the highest id, entry 7 the mission table of 256 rows, entry 16 the walker
// image table (path addresses up to the highest index, then a 0 word); the other
// entries address an empty word.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TacField {
  const char* name;
  uint16_t offset;
  uint8_t width;   // 1, 2 or 4 bytes
  bool isSigned;
  uint16_t count;  // array elements (1 for a single field)
  uint8_t stride;  // bytes between elements (0: the width)
  bool text;       // a pointer field that the source gives as a text
  bool row;        // a field of the table row rather than of the definition
};

// The records of the data (bytes): the definitions of each kind, the table rows and
// the offset of a row's definition address, and the tables' row counts.
constexpr size_t TACW_ITEM_USE = 24, TACW_ITEM_EQUIP = 50, TACW_SKILL = 24, TACW_STEP = 24, TACW_MEMBER = 228,
                 TACW_MONSTER = 92, TACW_MISSION = 36, TACW_CORPS = 2116, TACW_SQUAD = 108;
constexpr size_t TACW_ITEM_ROW = 24, TACW_SKILL_ROW = 16, TACW_MISSION_ROW = 20, TACW_ITEM_ROW_DEF = 8,
                 TACW_SKILL_ROW_DEF = 8, TACW_MISSION_ROW_DEF = 16;
constexpr size_t TACW_SKILL_STEPS = 8;  // a skill definition's byte of step count
constexpr int TACW_ITEMS = 544, TACW_MEMBER_RECORDS = 34, TACW_MISSIONS = 256;

// The record kinds of the source, and their field tables.
enum TacKind { TAC_ITEM_USE, TAC_ITEM_EQUIP, TAC_SKILL, TAC_STEP, TAC_MEMBER, TAC_MONSTER, TAC_MISSION,
               TAC_CORPS, TAC_SQUAD, TAC_KINDS };
const std::vector<TacField>& TACfields(TacKind kind);
const char* TACkindName(TacKind kind);
// The size of a kind's definition (bytes).
size_t TACdefSize(TacKind kind);

// The data image (unpacked "RSQ"), or false with "line N: why".
bool TACbuildImage(const std::string& source, std::vector<uint8_t>& image, std::string* error);
// A slot file of the saved blocks (options, corps, squads, members 1-16, zero
// variables, zero automap) made through the engine's save image, which is left in
// the 3D game's build afterwards.
bool TACbuildSlot(const std::string& source, std::vector<uint8_t>& slotFile, std::string* error);

// The non-zero fields of a record as "name=V" words (texts through the script space,
// arrays as comma lists up to their last non-zero element), for the dumps.
std::string TACformat(TacKind kind, const uint8_t* def, const uint8_t* row);
// Every record of a slot file, one a line (the data image's: TACdumpImage, tools/discs/tacdump.h).
bool TACdumpSlot(const std::vector<uint8_t>& slotFile, std::vector<std::string>& lines, std::string* error);
