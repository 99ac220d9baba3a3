/*
 * Turns a line-based text source of game records into a binary data image or a save slot file, and
 * turns record bytes back into such text. One set of field tables, giving name, offset, width and
 * count, drives both directions, so a field added there can be both parsed and printed.
 * parseSource collects the lines into a Source; TACbuildImage lays that out through ImageBuilder
 * and GsqAsm, while TACbuildSlot passes the saved blocks to the SVD functions. TACdumpSlot walks
 * the same blocks in the same order and formats them with TACformat. The SVD functions keep shared
 * state, so their calls must stay in sequence.
 */
#include "tools/writers/tacwriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <tuple>

#include "engine/gsq.h"
#include "engine/kyrtactics.h"
#include "engine/ovl.h"
#include "engine/spc.h"
#include "engine/svd.h"
#include "platform/lebytes.h"
#include "platform/text.h"
#include "tools/writers/gsqasm.h"

using kyr::TAC_OPTIONS_SIZE, kyr::TAC_CORPS_SIZE, kyr::TAC_SQUADS_SIZE, kyr::TAC_MEMBERS_SIZE, kyr::TAC_AUTOMAP_SIZE;

namespace {

// name, offset, width, signed, count, stride, text, row
TacField num(const char* n, int off, int w, bool s = false, int count = 1, int stride = 0) {
  // A stride of 0 means the elements are packed at their own width; any other value is the
  // distance in bytes from one element to the next.
  return TacField{n, uint16_t(off), uint8_t(w), s, uint16_t(count), uint8_t(stride), false, false};
}
TacField rowText(const char* n, int off) { return TacField{n, uint16_t(off), 4, false, 1, 0, true, true}; }
TacField rowNum(const char* n, int off) { return TacField{n, uint16_t(off), 4, false, 1, 0, false, true}; }
TacField defText(const char* n, int off) { return TacField{n, uint16_t(off), 4, false, 1, 0, true, false}; }

// These offsets count from the start of the item's row, not its definition. The row flag keeps
// them apart from definition fields with the same offset.
const std::vector<TacField> kItemRow = {rowText("name", 0), rowText("help", 4), rowNum("icon", 12),
                                        rowText("group", 16), rowText("help2", 20)};

std::vector<TacField> withRow(std::vector<TacField> f, const std::vector<TacField>& row) {
  f.insert(f.end(), row.begin(), row.end());
  return f;
}

// Bytes 0-83 of members, monster rows and combatants.
std::vector<TacField> statFields() {
  // Arrays fill the space up to the next field: skills takes ten 2-byte values from 18, so it ends
  // at 38, where uses begins.
  return {num("script", 0, 4),        num("kind", 4, 1),          num("id", 5, 1),
          num("typeA", 6, 1),         num("typeB", 7, 1),         num("hp", 8, 4),
          num("maxHp", 12, 4),        num("level", 16, 2),        num("skills", 18, 2, false, 10),
          num("uses", 38, 1, false, 10), num("stats", 48, 2, false, 9), num("attackBits", 66, 2),
          num("elements", 68, 1, true, 10), num("slayerBits", 78, 2), num("pinchBits", 80, 2),
          num("abilityBits", 82, 2)};
}

const std::vector<TacField>& table(TacKind k) {
  static std::vector<TacField> t[TAC_KINDS];
  // The first call fills the tables of all kinds, so one non-empty table stands for the whole set.
  // Later calls change nothing, and references returned earlier stay valid.
  if (!t[0].empty()) return t[k];
  t[TAC_ITEM_USE] = withRow({num("price", 2, 2), num("power", 4, 1), num("mode", 6, 1), num("event", 8, 2),
                             num("timing", 10, 2, false, 2), num("hold", 16, 1), num("view", 17, 1),
                             num("delay", 18, 1), num("holdTime", 19, 1), num("category", 20, 2),
                             num("rule", 22, 2)},
                            kItemRow);
  t[TAC_ITEM_EQUIP] = withRow(
      {num("price", 2, 2), num("slot", 4, 1), num("mode", 6, 1), num("power", 7, 1, true), num("magic", 8, 1, true),
       num("defence", 9, 1, true), num("resistance", 10, 1, true), num("accuracy", 11, 1, true),
       num("speed", 12, 1, true), num("evasion", 13, 1, true), num("luck", 14, 1, true),
       num("regeneration", 15, 1, true), num("elements", 16, 1, true, 10), num("attackBits", 26, 2),
       num("slayerBits", 28, 2), num("pinchBits", 30, 2), num("abilityBits", 32, 2), num("fieldFlags", 34, 2),
       num("flags2", 36, 2), num("skills", 38, 2, false, 2), num("gains", 42, 1, false, 2), num("mask", 48, 2)},
      kItemRow);
  t[TAC_SKILL] = {num("hold", 0, 1),        num("view", 1, 1),          num("delay", 2, 1),
                  num("holdTime", 3, 1),    num("category", 4, 2),      num("uses", 6, 1),
                  num("steps", 8, 1),       num("defence", 9, 1, true), num("speed", 11, 1, true),
                  num("evasion", 12, 1, true), num("regeneration", 13, 1, true),
                  num("resistance", 14, 1, true, 10), rowText("name", 0), rowText("help", 4)};
  t[TAC_STEP] = {num("drain", 0, 1),         num("stateChance", 1, 1), num("power", 2, 1, true),
                 num("magic", 3, 1, true),   num("accuracy", 4, 1, true), num("luck", 5, 1, true),
                 num("mode", 6, 1),          num("motion", 7, 1),      num("event", 8, 2, true),
                 num("timing", 10, 2, false, 2), num("attackBits", 16, 2), num("slayerBits", 18, 2),
                 num("effect", 20, 2)};
  t[TAC_MEMBER] = statFields();
  // The three growth fields interleave in ten groups of four bytes from 188: a fixed byte, a range
  // byte and a 2-byte balance. Element 3 of growthBalance is thus at 190 + 3 * 4 = 202.
  const TacField member[] = {
      num("exp", 84, 4),          num("spirit", 88, 1),         num("command", 89, 1),
      num("states", 90, 2),       num("proficiency", 92, 2, false, 4), num("weights", 100, 1, false, 5),
      num("learned", 108, 2, false, 6), num("learnedUses", 120, 1, false, 6), num("baseStats", 126, 2, true, 9),
      num("baseAttackBits", 144, 2), num("baseElements", 146, 1, true, 10), num("baseSlayerBits", 156, 2),
      num("basePinchBits", 158, 2), num("baseAbilityBits", 160, 2), num("baseFieldFlags", 162, 2),
      num("baseFlags2", 164, 2),  num("recovery", 166, 1),      num("recoveryStep", 167, 1),
      num("fieldFlags", 168, 2),  num("flags2", 170, 2),        num("equip", 172, 2, false, 4),
      num("growthFixed", 188, 1, false, 10, 4), num("growthRange", 189, 1, false, 10, 4),
      num("growthBalance", 190, 2, true, 10, 4)};
  t[TAC_MEMBER].insert(t[TAC_MEMBER].end(), std::begin(member), std::end(member));
  t[TAC_MONSTER] = statFields();
  const TacField monster[] = {num("expReward", 84, 2), num("goldReward", 86, 2), num("spirit", 88, 1),
                              num("command", 89, 1), num("states", 90, 2)};
  t[TAC_MONSTER].insert(t[TAC_MONSTER].end(), std::begin(monster), std::end(monster));
  t[TAC_MISSION] = {num("weights", 0, 1, false, 8), num("condition", 8, 4), defText("startText", 12),
                    defText("endText", 16),    num("flags", 20, 1),      num("area", 21, 1),
                    num("value", 22, 2),       num("reward", 24, 4, true), num("renownWin", 28, 2, true),
                    num("renownLoss", 30, 2, true), num("level", 32, 1), num("range", 33, 1),
                    num("speed", 34, 1),       num("adventure", 35, 1),  rowText("name", 0),
                    rowText("text", 4),        rowText("client", 8)};
  // logMission and logKind share 32 entries of four bytes, with the mission in the first half and
  // the kind in the second. They end at 516 + 128 = 644, where learned starts.
  t[TAC_CORPS] = {num("status", 0, 1, false, 16), num("squadAt", 16, 1, false, 8), num("renown", 24, 4, true),
                  num("funds", 28, 4, true),     num("incidents", 32, 4, true), num("succeeded", 36, 4, true),
                  num("failed", 40, 4, true),    num("position", 44, 1, true), num("period", 45, 1),
                  num("orders", 56, 1, false, 4), num("moraleMode", 60, 2, true), num("moraleBonus", 62, 2, true),
                  num("morale", 64, 2, true),    num("acquaintance", 68, 1, false, 192),
                  num("progress", 260, 1, false, 256), num("logMission", 516, 2, false, 32, 4),
                  num("logKind", 518, 2, false, 32, 4), num("learned", 644, 2, false, 192),
                  num("warehouse", 1028, 2, false, 544)};
  // The last field, stock, ends at 44 + 32 * 2 = 108, the step TACdumpSlot uses between squads.
  t[TAC_SQUAD] = {num("leader", 0, 1),       num("count", 1, 1),          num("members", 2, 1, false, 4),
                  num("funds", 12, 4),       num("cost", 16, 4),          num("mission", 20, 2),
                  num("position", 28, 2, false, 3), num("skillWeight", 36, 1), num("itemWeight", 37, 1),
                  num("alertness", 38, 1, true), num("policy", 39, 1, true), num("orders", 40, 1, false, 4),
                  num("stock", 44, 2, false, 32)};
  return t[k];
}

// Indexed by TacKind, like the two size tables below, so their order must follow the enum. Both
// item kinds share one word because the item number decides between them.
const char* const kKindNames[TAC_KINDS] = {"item", "item", "skill", "step", "member", "monster", "mission", "corps",
                                           "squad"};
constexpr size_t kDefSize[TAC_KINDS] = {TACW_ITEM_USE, TACW_ITEM_EQUIP, TACW_SKILL, TACW_STEP,
                                        TACW_MEMBER, TACW_MONSTER, TACW_MISSION, TACW_CORPS,
                                        TACW_SQUAD};
constexpr size_t kRowSize[TAC_KINDS] = {TACW_ITEM_ROW, TACW_ITEM_ROW, TACW_SKILL_ROW, 0, 0, 0,
                                        TACW_MISSION_ROW, 0, 0};

// One record of the source: its definition and row bytes and the texts of its
// pointer fields (by offset).
struct Rec {
  // Both vectors stay empty until fresh() sizes them, and parseSource takes an empty def as the
  // sign of a record's first mention.
  std::vector<uint8_t> def, row;
  std::map<int, std::string> defTexts, rowTexts;
};

struct Source {
  // The maps are ordered by number, which lets TACbuildImage take the highest monster or walker
  // from the last entry. Skills are keyed by kind and number, steps by kind, skill and step.
  std::map<int, Rec> items, members, monsters, missions;
  std::map<std::pair<int, int>, Rec> skills;
  std::map<std::tuple<int, int, int>, Rec> steps;
  std::map<int, std::string> walkers;  // walker image paths (code page 932) by index
  std::vector<uint8_t> options = std::vector<uint8_t>(80), corps = std::vector<uint8_t>(TACW_CORPS),
                       squads = std::vector<uint8_t>(4 * TACW_SQUAD);
};

// Base 0 accepts decimal, 0x hex and octal with a leading 0, so "010" is 8 and "09" is refused at
// the 9. A number too large for long long is clamped, and the callers' range checks then reject
// it.
bool parseNumber(const std::string& s, long long* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtoll(s.c_str(), &end, 0);
  return *end == 0;
}

void put(uint8_t* p, int width, long long v) {
  // Lowest byte first, in two's complement: -2 at width 2 becomes FE FF.
  for (int i = 0; i < width; i++) p[i] = uint8_t(uint64_t(v) >> (8 * i));
}

long long get(const uint8_t* p, int width, bool isSigned) {
  uint64_t v = 0;
  for (int i = 0; i < width; i++) v |= uint64_t(p[i]) << (8 * i);
  // Sets every bit above the field when its top bit is on: a signed byte 0xFE is ORed with ...FF00
  // and gives -2. The width test comes first because shifting a 64-bit value by 64 is undefined.
  if (isSigned && width < 8 && (v >> (8 * width - 1)) & 1) return (long long)(v | ~uint64_t(0) << (8 * width));
  return (long long)v;
}

// Splits a line into words; a "quoted" text stays one word with its quotes.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> w;
  std::string cur;
  bool quoted = false, any = false;
  for (char c : line) {
    // A quote may open in the middle of a word, so name="a b" stays whole. There is no escape for
    // a quote inside a text, and an unclosed one runs to the end of the line.
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ' ' || c == '\t')) {
      if (any) w.push_back(cur);
      cur.clear();
      any = false;
      continue;
    }
    // A comment may start right after a word: hp=5#x leaves hp=5. Inside quotes the # is kept as
    // text.
    if (!quoted && c == '#') break;
    cur += c;
    any = true;
  }
  if (any) w.push_back(cur);
  return w;
}

// Applies one word of the form name=v,v or name.N=v,v, where N is the first element to set. On a
// member, skills.2=5,6 stores 5 at 18 + 2 * 2 = 22 and 6 at 24. Values before a bad one have
// already been stored when this returns false, so the caller must give up the whole source.
bool setField(TacKind kind, Rec& r, const std::string& word, std::string* why) {
  // Splitting at the first '=' lets a quoted text contain more of them.
  size_t eq = word.find('=');
  if (eq == std::string::npos) return *why = "'" + word + "' is not field=value", false;
  std::string name = word.substr(0, eq), value = word.substr(eq + 1);
  long long first = 0;
  size_t dot = name.find('.');
  if (dot != std::string::npos) {
    if (!parseNumber(name.substr(dot + 1), &first) || first < 0) return *why = "bad element in " + name, false;
    name.resize(dot);
  }
  for (const TacField& f : table(kind)) {
    if (name != f.name) continue;
    std::vector<uint8_t>& bytes = f.row ? r.row : r.def;
    // A quoted text is kept aside under its offset, and its word becomes an address when the image
    // is built. Without quotes, a text field takes a plain number like any other.
    if (f.text && !value.empty() && value[0] == '"') {
      if (value.size() < 2 || value.back() != '"') return *why = "unterminated text in " + name, false;
      (f.row ? r.rowTexts : r.defTexts)[f.offset] = plat::utf8ToCp932(value.substr(1, value.size() - 2));
      return true;
    }
    std::stringstream ss(value);
    std::string item;
    long long k = first;
    while (std::getline(ss, item, ',')) {
      long long v;
      if (!parseNumber(item, &v)) return *why = "bad number '" + item + "' in " + name, false;
      // The lower bound is the signed one even for unsigned fields: an unsigned byte takes -128 to
      // 255, so -1 can be written for 255, while a signed byte stops at 127.
      long long lo = -(1ll << (8 * f.width - 1)), hi = (1ll << (8 * f.width - f.isSigned)) - 1;
      if (v < lo || v > hi) return *why = "value " + item + " does not fit " + name, false;
      // This must come before put(), since it is what keeps the write inside the field when N or
      // the list is too long.
      if (k >= f.count) return *why = std::string("too many values for ") + f.name, false;
      put(bytes.data() + f.offset + k * (f.stride ? f.stride : f.width), f.width, v);
      k++;
    }
    if (k == first) return *why = "no value for " + name, false;
    return true;
  }
  return *why = "unknown field '" + name + "' of " + kKindNames[kind], false;
}

// Sizes only what is still empty, with zero bytes, so a second line for the same record adds to
// the first one's fields.
Rec& fresh(Rec& r, TacKind kind) {
  if (r.def.empty()) r.def.resize(kDefSize[kind]);
  if (r.row.empty()) r.row.resize(kRowSize[kind]);
  return r;
}

bool parseSource(const std::string& source, Source& s, std::string* error) {
  std::stringstream in(source);
  std::string line;
  int n = 0;
  // Captures n by reference, so the message carries the number of the line being read when the
  // error occurs.
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(n) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    n++;
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    const std::string& k = w[0];
    // How many numbers follow the kind, and their ranges.
    struct Shape {
      const char* name;
      int ids;
      int lo[3], hi[3];
    };
    // The bounds are inclusive, and an id is used as an index or key only after passing them. An
    // option's value may be -128 to 255 because it is stored as one byte, so -1 becomes 255.
    static const Shape kShapes[] = {
        {"item", 1, {0}, {TACW_ITEMS - 1}},          {"skill", 2, {1, 0}, {2, 0xFFF}},
        {"step", 3, {1, 0, 0}, {2, 0xFFF, 63}},     {"member", 1, {0}, {TACW_MEMBER_RECORDS - 1}},
        {"monster", 1, {0}, {255}},                 {"mission", 1, {0}, {TACW_MISSIONS - 1}},
        {"option", 2, {0, -128}, {79, 255}},        {"corps", 0, {}, {}},
        {"squad", 1, {0}, {3}},
    };
    const Shape* shape = nullptr;
    for (const Shape& sh : kShapes)
      if (k == sh.name) shape = &sh;
    // Handled ahead of the shape test because its last word is a path, not a number, and the table
    // does not list it. The length test also refuses an empty path.
    if (k == "walker") {
      long long id;
      if (w.size() != 3 || !parseNumber(w[1], &id) || id < 0 || id > 255)
        return fail("walker takes N (0-255) \"path\"");
      const std::string& v = w[2];
      if (v.size() < 3 || v.front() != '"' || v.back() != '"') return fail("walker " + w[1] + " needs a \"path\"");
      s.walkers[int(id)] = plat::utf8ToCp932(v.substr(1, v.size() - 2));
      continue;
    }
    if (!shape) return fail("unknown record kind '" + k + "'");
    if (int(w.size()) < 1 + shape->ids) return fail(k + " needs " + std::to_string(shape->ids) + " numbers");
    long long id[3] = {};
    for (int i = 0; i < shape->ids; i++)
      if (!parseNumber(w[1 + i], &id[i]) || id[i] < shape->lo[i] || id[i] > shape->hi[i])
        return fail("bad number '" + w[1 + i] + "' for " + k);
    if (k == "option") {
      if (w.size() != 3) return fail("option takes N V");
      s.options[size_t(id[0])] = uint8_t(id[1]);
      continue;
    }
    TacKind kind;
    Rec* r;
    Rec scratch;
    if (k == "item") {
      // Items 1 to 32 use one layout, and 0 and 33 upwards the other. As the number alone decides,
      // a repeated item line always finds a definition of the right size.
      kind = id[0] >= 1 && id[0] <= 32 ? TAC_ITEM_USE : TAC_ITEM_EQUIP;
      r = &s.items[int(id[0])];
    } else if (k == "skill") {
      kind = TAC_SKILL;
      r = &s.skills[{int(id[0]), int(id[1])}];
    } else if (k == "step") {
      kind = TAC_STEP;
      r = &s.steps[{int(id[0]), int(id[1]), int(id[2])}];
    } else if (k == "member" || k == "monster") {
      kind = k == "member" ? TAC_MEMBER : TAC_MONSTER;
      r = &(kind == TAC_MEMBER ? s.members : s.monsters)[int(id[0])];
      // On first mention, bytes 4 and 5 get the kind and the record's own number. Fields on the
      // line are applied afterwards and may override them, and a later line for the same record
      // does not reset them.
      if (r->def.empty()) {
        fresh(*r, kind);
        r->def[4] = kind == TAC_MEMBER ? 1 : 2;
        r->def[5] = uint8_t(id[0]);
      }
    } else if (k == "mission") {
      kind = TAC_MISSION;
      r = &s.missions[int(id[0])];
    } else {
      kind = k == "corps" ? TAC_CORPS : TAC_SQUAD;
      // Corps and squads are kept as flat blocks, so the bytes are copied into a scratch record
      // that setField can edit. Starting from the current bytes preserves what earlier lines set.
      scratch.def = kind == TAC_CORPS ? s.corps
                                      : std::vector<uint8_t>(s.squads.begin() + id[0] * TACW_SQUAD,
                                                             s.squads.begin() + (id[0] + 1) * TACW_SQUAD);
      r = &scratch;
    }
    fresh(*r, kind);
    std::string why;
    for (size_t i = 1 + size_t(shape->ids); i < w.size(); i++)
      if (!setField(kind, *r, w[i], &why)) return fail(why);
    // The edited copy goes back only when every word of the line has been accepted.
    if (kind == TAC_CORPS) s.corps = scratch.def;
    if (kind == TAC_SQUAD) std::copy(scratch.def.begin(), scratch.def.end(), s.squads.begin() + id[0] * TACW_SQUAD);
  }
  return true;
}

// Lays the data image out with the script assembler.
class ImageBuilder {
 public:
  void record(const std::vector<uint8_t>& bytes, const std::map<int, std::string>& texts,
              const std::map<int, std::string>& labels = {}) {
    std::vector<uint8_t> b = bytes;
    b.resize((b.size() + 3) / 4 * 4);
    // Goes word by word, so text and label offsets must be multiples of four to be found. A text
    // is looked up first and replaces whatever number the bytes hold there.
    for (size_t i = 0; i < b.size(); i += 4) {
      auto t = texts.find(int(i));
      auto l = labels.find(int(i));
      if (t != texts.end()) {
        // The running count makes the name unique. Only the address is written here; the text
        // waits in texts_, and equal texts are stored once per use.
        std::string name = "text" + std::to_string(texts_.size());
        texts_.push_back({name, t->second});
        a.addr(name);
      } else if (l != labels.end()) {
        a.addr(l->second);
      } else {
        a.word(LEget32(b.data() + i));
      }
    }
  }
  // A row whose word at defAt points at the definition label (when there is one).
  void row(const Rec* r, size_t size, int defAt, const std::string& defLabel) {
    // A missing record still gets a full row of zeros, with no definition address, so the rows
    // after it keep their index.
    std::vector<uint8_t> bytes = r ? r->row : std::vector<uint8_t>(size);
    std::map<int, std::string> labels;
    if (r) labels[defAt] = defLabel;
    record(bytes, r ? r->rowTexts : std::map<int, std::string>{}, labels);
  }
  void texts() {
    // Has to follow the last record() call, because texts queued after it would have addresses but
    // no label.
    for (auto& [name, text] : texts_) a.label(name).text(text);
  }
  GsqAsm a;

 private:
  std::vector<std::pair<std::string, std::string>> texts_;
};

}  // namespace

const std::vector<TacField>& TACfields(TacKind kind) { return table(kind); }
size_t TACdefSize(TacKind kind) { return kDefSize[kind]; }

const char* TACkindName(TacKind kind) { return kKindNames[kind]; }

// Writes the tables first and the definitions and texts they point to afterwards, relying on
// labels for the forward addresses. On failure the image argument is left as it was.
bool TACbuildImage(const std::string& source, std::vector<uint8_t>& image, std::string* error) {
  Source s;
  if (!parseSource(source, s, error)) return false;
  ImageBuilder b;
  GsqAsm& a = b.a;
  // Each of the 17 entries needs its label further down: e0, e2, e3, e7 and e16 head tables, and
  // the other twelve get a single zero word.
  for (int k = 0; k < 17; k++) a.entry("e" + std::to_string(k));
  a.label("e0");
  for (int i = 0; i < TACW_ITEMS; i++) {
    auto it = s.items.find(i);
    b.row(it == s.items.end() ? nullptr : &it->second, TACW_ITEM_ROW, TACW_ITEM_ROW_DEF, "item" + std::to_string(i));
  }
  a.label("e2").addr("skills1").addr("skills2");
  for (int kind = 1; kind <= 2; kind++) {
    // A list has at least 256 rows and grows for higher numbers: skill 1 300 makes 301 rows in the
    // first list, with zero rows in the gaps.
    int rows = 256;
    for (auto& [key, r] : s.skills)
      if (key.first == kind && key.second + 1 > rows) rows = key.second + 1;
    a.label("skills" + std::to_string(kind));
    for (int i = 0; i < rows; i++) {
      auto it = s.skills.find({kind, i});
      b.row(it == s.skills.end() ? nullptr : &it->second, TACW_SKILL_ROW, TACW_SKILL_ROW_DEF,
            "skill" + std::to_string(kind) + "." + std::to_string(i));
    }
  }
  a.label("e3");
  for (int i = 0; i < TACW_MEMBER_RECORDS; i++) {
    auto it = s.members.find(i);
    b.record(it == s.members.end() ? std::vector<uint8_t>(TACW_MEMBER) : it->second.def, {});
  }
  // Monsters follow the member records directly under e3, without a label of their own. That is
  // why the member loop writes its full count even when the source defines none.
  int monsters = s.monsters.empty() ? 0 : s.monsters.rbegin()->first + 1;
  for (int i = 0; i < monsters; i++) {
    auto it = s.monsters.find(i);
    b.record(it == s.monsters.end() ? std::vector<uint8_t>(TACW_MONSTER) : it->second.def, {});
  }
  a.label("e7");
  for (int i = 0; i < TACW_MISSIONS; i++) {
    auto it = s.missions.find(i);
    b.row(it == s.missions.end() ? nullptr : &it->second, TACW_MISSION_ROW, TACW_MISSION_ROW_DEF,
          "mission" + std::to_string(i));
  }
  for (int k : {1, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}) a.label("e" + std::to_string(k)).word(0);
  // The walker image table: a path address for every index up to the highest (an empty
  // path where the source names none, so the table does not end early), then a 0 word.
  a.label("e16");
  int walkers = s.walkers.empty() ? 0 : s.walkers.rbegin()->first + 1;
  for (int i = 0; i < walkers; i++) a.addr("walker" + std::to_string(i));
  a.word(0);
  for (int i = 0; i < walkers; i++) {
    auto it = s.walkers.find(i);
    a.label("walker" + std::to_string(i)).text(it == s.walkers.end() ? "" : it->second);
  }
  // The definitions.
  for (auto& [i, r] : s.items) {
    a.label("item" + std::to_string(i));
    b.record(r.def, r.defTexts);
  }
  for (auto& [key, r] : s.skills) {
    a.label("skill" + std::to_string(key.first) + "." + std::to_string(key.second));
    std::vector<uint8_t> bytes = r.def;
    // The steps follow their skill's definition directly. Their number is the larger of the
    // definition's own count and the highest step line plus one: a count of 2 with a line for step
    // 3 gives four, and steps not named are zeros.
    int steps = r.def[TACW_SKILL_STEPS];
    for (auto& [sk, st] : s.steps)
      if (std::get<0>(sk) == key.first && std::get<1>(sk) == key.second && std::get<2>(sk) + 1 > steps)
        steps = std::get<2>(sk) + 1;
    for (int k = 0; k < steps; k++) {
      auto st = s.steps.find({key.first, key.second, k});
      std::vector<uint8_t> step = st == s.steps.end() ? std::vector<uint8_t>(TACW_STEP) : st->second.def;
      bytes.insert(bytes.end(), step.begin(), step.end());
    }
    b.record(bytes, r.defTexts);
  }
  // The loop above visits only skills that have a line, so a step of any other skill would be
  // dropped silently. Here it becomes an error, before the image is assigned.
  for (auto& [key, st] : s.steps)
    if (!s.skills.count({std::get<0>(key), std::get<1>(key)})) {
      if (error) *error = "step of skill " + std::to_string(std::get<1>(key)) + " without its skill line";
      return false;
    }
  for (auto& [i, r] : s.missions) {
    a.label("mission" + std::to_string(i));
    b.record(r.def, r.defTexts);
  }
  b.texts();
  image = a.image(GsqAsm::RSQ, ovlBankTable[2].id);
  return true;
}

// Fills only the options, corps, squads and members 1 to 16 from the source; the variables and the
// automap are written as zeros. Other records are parsed and checked but do not reach the slot.
bool TACbuildSlot(const std::string& source, std::vector<uint8_t>& slotFile, std::string* error) {
  Source s;
  if (!parseSource(source, s, error)) return false;
  std::vector<uint8_t> members(TAC_MEMBERS_SIZE);
  for (auto& [id, r] : s.members) {
    if (id < 1 || id > 16) continue;  // the template and records 17-33 are not saved
    std::copy(r.def.begin(), r.def.end(), members.begin() + (id - 1) * TACW_MEMBER);
  }
  // Static because SVDinit receives their addresses, which must stay valid after this function
  // returns. Eight 32-bit words hold the 256 flags.
  static uint32_t flags[8];
  static int32_t vars[256];
  SVDinit(SVD_BUILD_3D, SvdStores{flags, 256, vars, 256, ""});
  SVDbegin(SVD_MEMORY_SLOT);
  std::vector<uint8_t> zeros(1024);
  // The order of these calls is the file's layout, and TACdumpSlot depends on it. The 1024 bytes
  // are 256 variables of four bytes, and TAC_AUTOMAP_SIZE must not exceed that length because it
  // reads from the same buffer.
  SVDputBytes(s.options.data(), TAC_OPTIONS_SIZE);
  SVDputBytes(s.corps.data(), TAC_CORPS_SIZE);
  SVDputBytes(s.squads.data(), TAC_SQUADS_SIZE);
  SVDputBytes(members.data(), TAC_MEMBERS_SIZE);
  SVDputBytes(zeros.data(), 1024);
  SVDputBytes(zeros.data(), TAC_AUTOMAP_SIZE);
  SVDwrite();
  const uint8_t* img = reinterpret_cast<const uint8_t*>(SVDimage());
  // The first word of the image gives its length in bytes. The copy is made before SVDinitKyr sets
  // up the save state again.
  slotFile.assign(img, img + SVDimage()[0]);
  SVDinitKyr();
  return true;
}

// Writes the fields in the form setField reads. Fields that are wholly zero are left out, and a
// null row skips the row's fields.
std::string TACformat(TacKind kind, const uint8_t* def, const uint8_t* row) {
  std::string out;
  for (const TacField& f : table(kind)) {
    const uint8_t* base = f.row ? row : def;
    if (!base) continue;
    int last = -1;
    // Finds the last non-zero element so that trailing zeros can be dropped: 0,3,0,0 prints as
    // 0,3. Leading zeros stay, since position tells which element a value belongs to.
    for (int k = 0; k < f.count; k++)
      if (get(base + f.offset + k * (f.stride ? f.stride : f.width), f.width, f.isSigned)) last = k;
    if (last < 0) continue;
    std::string name = f.name;
    // Chosen by name, so a new field called ...Bits or ...Flags prints in hex. Such fields should
    // be unsigned: a negative value would print as 16 digits, which setField refuses as out of
    // range.
    bool hex = name.find("Bits") != std::string::npos || name.find("Flags") != std::string::npos ||
               name == "mask" || name == "flags" || name == "flags2" || name == "warehouse";
    out += " " + name + "=";
    for (int k = 0; k <= last; k++) {
      long long v = get(base + f.offset + k * (f.stride ? f.stride : f.width), f.width, f.isSigned);
      char text[256];
      // When SPCtext cannot resolve the address, the word is printed as a number, which the parser
      // also accepts for a text field.
      if (f.text && SPCtext(uint32_t(v), text, sizeof text)) {
        out += "\"" + plat::cp932ToUtf8(text) + "\"";
        continue;
      }
      char buf[32];
      std::snprintf(buf, sizeof buf, hex ? "0x%llX" : "%lld", v);
      out += (k ? "," : "") + std::string(buf);
    }
  }
  return out;
}

bool TACdumpSlot(const std::vector<uint8_t>& f, std::vector<std::string>& lines, std::string* error) {
  const size_t need = 16 + TAC_OPTIONS_SIZE + TAC_CORPS_SIZE + TAC_SQUADS_SIZE + TAC_MEMBERS_SIZE + 1024 +
                      TAC_AUTOMAP_SIZE;
  // Checking the full length once, up front, is what allows the fixed offsets below to be read
  // without further tests. Longer files are accepted and the rest is ignored.
  if (f.size() < need) {
    if (error) *error = "too short for a slot file of the saved blocks (" + std::to_string(f.size()) + " bytes)";
    return false;
  }
  // The blocks start after a 16-byte header, whose contents are not examined.
  const uint8_t* p = f.data() + 16;
  for (uint32_t i = 0; i < TAC_OPTIONS_SIZE; i++)
    if (p[i]) lines.push_back("option " + std::to_string(i) + " " + std::to_string(p[i]));
  p += TAC_OPTIONS_SIZE;
  lines.push_back("corps" + TACformat(TAC_CORPS, p, nullptr));
  p += TAC_CORPS_SIZE;
  for (int n = 0; n < 4; n++) lines.push_back("squad " + std::to_string(n) + TACformat(TAC_SQUAD, p + n * 108, nullptr));
  p += TAC_SQUADS_SIZE;
  for (int id = 1; id <= 16; id++) {
    const uint8_t* m = p + (id - 1) * TACW_MEMBER;
    // Members whose bytes are all zero get no line, whereas the corps and the four squads are
    // listed even when empty.
    if (std::any_of(m, m + TACW_MEMBER, [](uint8_t b) { return b != 0; }))
      lines.push_back("member " + std::to_string(id) + TACformat(TAC_MEMBER, m, nullptr));
  }
  p += TAC_MEMBERS_SIZE;
  for (int v = 0; v < 256; v++) {
    int32_t x;
    // Copied out rather than read through a cast pointer, since p need not be aligned for an
    // int32_t.
    std::memcpy(&x, p + 4 * v, 4);
    if (x) lines.push_back("var " + std::to_string(v) + " " + std::to_string(x));
  }
  p += 1024;
  // The var and automap lines are for reading only: parseSource knows neither kind and would
  // refuse them.
  for (uint32_t i = 0; i < TAC_AUTOMAP_SIZE; i++)
    if (p[i]) lines.push_back("automap " + std::to_string(i) + " " + std::to_string(p[i]));
  return true;
}
