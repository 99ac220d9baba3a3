/*
 * Loads a corps data image into bank 2 and turns its records into lines of text. TACloadImage has
 * to succeed first, because TACdumpImage takes no argument and finds everything through bank 2 and
 * appTables. The dump then walks items, skills with their steps, members, monsters, missions and
 * walkers in that order.
 */
#include "tools/discs/tacdump.h"

#include <algorithm>
#include <cstring>

#include "engine/gsq.h"
#include "engine/ovl.h"
#include "engine/spc.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/crp.h"
#include "platform/text.h"
#include "tools/discs/kyrfake.h"
#include "tools/writers/cnxwriter.h"
#include "tools/writers/tacwriter.h"

using namespace kyr::tac;

// A failure returns at once and undoes nothing, so the steps before it keep their effect. The
// reason is written only when error is not null.
bool TACloadImage(const std::vector<uint8_t>& image, std::string* error) {
  if (!kyrFakeStartRun()) {
    if (error) *error = "the overlay banks cannot be committed";
    return false;
  }
  CRPmapRecords();
  // The loader takes packed data, so a plain image is packed here first. The size test keeps
  // memcmp inside a buffer shorter than the three letters.
  std::vector<uint8_t> packed = image.size() >= 3 && std::memcmp(image.data(), "CNX", 3) == 0
                                    ? image
                                    : CNXencode(image.data(), image.size());
  if (!OVLloadPacked(&ovlBankTable[2], packed.data(), uint32_t(packed.size()), ovlBankTable[0].committed, 1)) {
    if (error) *error = "the data image does not load into bank 2";
    return false;
  }
  if (!APPtakeTables(GSQbankEntries(2))) {
    if (error) *error = "the data image holds fewer than 17 entries";
    return false;
  }
  return true;
}

namespace {
// Where the table at addr ends: at the next table of the image after it, else at the
// image's end (the tables carry no counts).
uint32_t tableEnd(uint32_t addr, uint32_t imageEnd, const uint32_t* others, int n) {
  // Takes the nearest start above addr. With tables at 0x100, 0x180 and 0x240 and the image ending
  // at 0x400, the one at 0x100 ends at 0x180 and the last at 0x400. The strict comparison passes
  // over the table itself and over absent ones, whose address is 0.
  uint32_t end = imageEnd;
  for (int i = 0; i < n; i++)
    if (others[i] > addr && others[i] < end) end = others[i];
  for (uint32_t t : appTables)
    if (t > addr && t < end) end = t;
  return end;
}
}  // namespace

std::vector<std::string> TACdumpImage() {
  std::vector<std::string> lines;
  auto bytes = [](uint32_t addr, size_t n) -> const uint8_t* { return addr ? SPCpeek(addr, uint32_t(n)) : nullptr; };
  // A missing record and one of zero bytes only both count as empty. Skipped records keep their
  // number, so the printed indexes can have gaps.
  auto any = [](const uint8_t* p, size_t n) { return p && std::any_of(p, p + n, [](uint8_t b) { return b != 0; }); };
  for (int i = 0; i < CRP_ITEMS; i++) {
    const ItemRow* r = CRPitemRow(i);
    if (!any(reinterpret_cast<const uint8_t*>(r), sizeof(ItemRow))) continue;
    // The kind comes before the definition is read, since it decides how many bytes that has:
    // items 1 to 32 are for use, 0 and those from 33 on are equipment.
    TacKind kind = i >= 1 && i <= 32 ? TAC_ITEM_USE : TAC_ITEM_EQUIP;
    const uint8_t* def = bytes(r->def, TACdefSize(kind));
    lines.push_back("item " + std::to_string(i) + TACformat(kind, def, reinterpret_cast<const uint8_t*>(r)));
  }
  // A 16-byte header stands before the bank's entries; its word at offset 4 is the image's size
  // counted from the header's start.
  uint32_t image = GSQbankEntries(2) - 16, end = image + SPCread32(image + 4);
  const ClassSkills* c = reinterpret_cast<const ClassSkills*>(bytes(appTables[2], sizeof(ClassSkills)));
  const uint32_t skillTables[2] = {c ? uint32_t(c->tables[0]) : 0, c ? uint32_t(c->tables[1]) : 0};
  for (int kind = 1; c && kind <= 2; kind++) {
    uint32_t t = skillTables[kind - 1], tEnd = tableEnd(t, end, skillTables, 2);
    // Only whole rows count: room for two and a half gives rows 0 and 1. The index stops at 0xFFF
    // even if the table goes on.
    for (uint32_t i = 0; t + (i + 1) * sizeof(SkillRow) <= tEnd && i <= 0xFFF; i++) {
      const SkillRow* r = CRPskillRow(kind, int(i));
      if (!r || !r->def) continue;
      const uint8_t* def = bytes(r->def, sizeof(SkillDef));
      std::string id = std::to_string(kind) + " " + std::to_string(i);
      lines.push_back("skill " + id + TACformat(TAC_SKILL, def, reinterpret_cast<const uint8_t*>(r)));
      // The definition's own byte says how many steps follow; without a definition none are
      // listed.
      for (int k = 0; def && k < def[offsetof(SkillDef, steps)]; k++) {
        const SkillStep* st = CRPskillStep(kind, int(i), k);
        lines.push_back("step " + id + " " + std::to_string(k) +
                        TACformat(TAC_STEP, reinterpret_cast<const uint8_t*>(st), nullptr));
      }
    }
  }
  for (int i = 0; i < CRP_MEMBER_RECORDS; i++) {
    const uint8_t* m = reinterpret_cast<const uint8_t*>(CRPmember(i));
    if (any(m, sizeof(Member))) lines.push_back("member " + std::to_string(i) + TACformat(TAC_MEMBER, m, nullptr));
  }
  // The monster rows have no table entry of their own here: they start right behind the last
  // member record.
  uint32_t rows = appTables[3] + CRP_MEMBER_RECORDS * sizeof(Member), rowsEnd = tableEnd(rows, end, skillTables, 2);
  for (int i = 0; CRPmember(0) && i < 256 && rows + (i + 1) * sizeof(MonsterRow) <= rowsEnd; i++) {
    const uint8_t* m = reinterpret_cast<const uint8_t*>(CRPmonster(i));
    if (any(m, sizeof(MonsterRow)))
      lines.push_back("monster " + std::to_string(i) + TACformat(TAC_MONSTER, m, nullptr));
  }
  for (int i = 0; i < CRP_MISSIONS; i++) {
    const MissionRow* r = CRPmissionRow(i);
    if (!any(reinterpret_cast<const uint8_t*>(r), sizeof(MissionRow))) continue;
    lines.push_back("mission " + std::to_string(i) +
                    TACformat(TAC_MISSION, bytes(r->def, sizeof(MissionDef)), reinterpret_cast<const uint8_t*>(r)));
  }
  // The walker image table up to its 0 word (or the image's end).
  for (uint32_t i = 0, t = appTables[8]; t && i < 256 && t + 4 * (i + 1) <= end; i++) {
    uint32_t path = SPCread32(t + 4 * i);
    if (!path) break;
    char text[260];
    // An empty name gives no line but does not end the table; only a 0 word does.
    if (SPCtext(path, text, sizeof text) && text[0])
      lines.push_back("walker " + std::to_string(i) + " \"" + plat::cp932ToUtf8(text) + "\"");
  }
  return lines;
}

