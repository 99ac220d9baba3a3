/*
 * Turns an item specification into one binary file of numbered entries, and reads that
 * specification from text. ITMWparse fills an ItemSqSpec line by line; ITMWbuild collects byte
 * blocks in a Builder, where a block's position is its entry number, and finally lays them out
 * behind a table of offsets. Entries refer to each other by number, so a name, description or
 * record has to be added before the table that names it. Entries 0 to 7 have fixed roles and are
 * reserved first, then filled once the numbers they hold are known.
 */
#include "tools/writers/itemwriter.h"

#include <cstring>
#include <sstream>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t NONE = 0xFFFF;  // an entry number past the table: found nowhere

// Entry numbers are positions in this list, so entries may be replaced in place but not removed or
// reordered once a number has been handed out.
struct Builder {
  std::vector<Bytes> entries;
  uint16_t add(const Bytes& b) {
    entries.push_back(b);
    return uint16_t(entries.size() - 1);
  }
  uint16_t text(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return add(b);
  }
};

// Grows the buffer when the field lies past its end, with zeros in any gap, which lets records be
// built by storing fields in rising order.
void put16(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}

Bytes table16(const std::vector<uint16_t>& v) {
  Bytes b;
  for (size_t i = 0; i < v.size(); i++) put16(b, 2 * i, v[i]);
  return b;
}

// The description's entry, or none when it has no text.
uint16_t descEntry(Builder& B, const std::string& desc) { return desc.empty() ? NONE : B.text(desc); }

// The field layout depends on the class, and the name always follows the last field, ending in a
// zero byte. A class 6 base with ench 5, value 100, name "Ring" and no description becomes 05 00
// 64 00 FF FF, the four letters and 00, 11 bytes in all.
Bytes baseBytes(Builder& B, uint32_t cls, const ItemSqBase& s) {
  uint16_t d = descEntry(B, s.desc);
  Bytes b;
  size_t nameAt;
  if (cls <= 3) {
    b = {s.attack, s.wait, 0, s.ench};
    put16(b, 4, s.maxDur), put16(b, 6, s.value), put16(b, 8, d), nameAt = 10;
  } else if (cls == 4) {
    b = {s.ench, 0};
    put16(b, 2, s.maxDur), put16(b, 4, s.value), put16(b, 6, d), nameAt = 8;
  } else if (cls == 5) {
    b = {s.attack, s.ench};
    put16(b, 2, s.maxDur), put16(b, 4, s.value), put16(b, 6, d), nameAt = 8;
  } else {
    b = {s.ench, 0};
    put16(b, 2, s.value), put16(b, 4, d), nameAt = 6;
  }
  b.resize(nameAt);
  b.insert(b.end(), s.name.begin(), s.name.end());
  b.push_back(0);
  return b;
}

// Same layout as the last branch of baseBytes: ench, 0, value, description entry, name.
Bytes affixBytes(Builder& B, const ItemSqAffix& a) {
  uint16_t d = descEntry(B, a.desc);
  Bytes b = {a.ench, 0};
  put16(b, 2, a.value), put16(b, 4, d);
  b.insert(b.end(), a.name.begin(), a.name.end());
  b.push_back(0);
  return b;
}

// Entry 3 or 4: per number a u16[8] of per-level affix entries.
uint16_t affixTables(Builder& B, const std::map<uint32_t, ItemSqAffix>& affixes) {
  // Two levels of lookup: number to level table, then level to affix record. A number with no
  // affix at any level gets no level table and stays NONE.
  std::vector<uint16_t> numbers(32, NONE);
  for (uint32_t n = 0; n < 32; n++) {
    std::vector<uint16_t> levels(8, NONE);
    bool any = false;
    for (uint32_t l = 0; l < 8; l++) {
      auto it = affixes.find(n << 3 | l);
      if (it != affixes.end()) levels[l] = B.add(affixBytes(B, it->second)), any = true;
    }
    if (any) numbers[n] = B.add(table16(levels));
  }
  return B.add(table16(numbers));
}

}  // namespace

Bytes ITMWbuild(const ItemSqSpec& spec) {
  Builder B;
  // Reserving these first makes Builder::add hand out numbers from 8 up.
  B.entries.resize(8);  // 0 and 1-7, filled below
  std::vector<uint16_t> categories(16, NONE);
  for (uint32_t cat = 0; cat < 16; cat++) {
    // The highest index used sets the length of the category's image array; unused indices below
    // it stay as value-initialised records. Codes 0x203 and 0x205 give category 2 six images.
    uint32_t last = 0;
    bool any = false;
    for (const auto& [code, rec] : spec.fixed)
      if (((code >> 8) & 15) == cat) last = std::max(last, code & 0xFF), any = true;
    if (!any) continue;
    std::vector<ItemRecord> images(last + 1);
    for (const auto& [code, rec] : spec.fixed) {
      if (((code >> 8) & 15) != cat) continue;
      ItemRecord r = rec;
      auto name = spec.fixedNames.find(code);
      if (name != spec.fixedNames.end()) {
        uint16_t e = B.text(name->second);
        // The name's entry number is split over two byte fields of the record, low byte in kind
        // and high byte in prefix, replacing what the given record held there. Without a name both
        // are kept.
        r.kind = uint8_t(e), r.prefix = uint8_t(e >> 8);
      }
      auto desc = spec.fixedDescs.find(code);
      // A description given as empty text sets NONE, while one not given leaves the record's own
      // descEntry.
      if (desc != spec.fixedDescs.end()) r.descEntry = descEntry(B, desc->second);
      images[code & 0xFF] = r;
    }
    Bytes b(images.size() * sizeof(ItemRecord));
    std::memcpy(b.data(), images.data(), b.size());
    categories[cat] = B.add(b);
  }
  std::vector<uint16_t> classes(16, NONE);
  // Bases are keyed class << 4 | type, so class 2 type 3 is looked up as 0x23. A class without
  // bases adds no type table.
  for (uint32_t c = 0; c < 16; c++) {
    std::vector<uint16_t> types(16, NONE);
    bool any = false;
    for (uint32_t t = 0; t < 16; t++) {
      auto it = spec.bases.find(c << 4 | t);
      if (it != spec.bases.end()) types[t] = B.add(baseBytes(B, c, it->second)), any = true;
    }
    if (any) classes[c] = B.add(table16(types));
  }
  uint16_t pre = affixTables(B, spec.prefixes), suf = affixTables(B, spec.suffixes);
  B.entries[0] = {0, 0, 0, 0};
  B.entries[1] = table16(categories);
  B.entries[2] = table16(classes);
  // affixTables appends its table wherever the list has got to, so the contents are copied to the
  // fixed places. The numbers inside stay valid, as they name entries and not byte positions.
  B.entries[3] = B.entries[pre];
  B.entries[4] = B.entries[suf];
  // Whole tables once any value is given, so that no count runs into the next entry.
  std::vector<uint16_t> unlocks(spec.unlocks.empty() ? 16 : 768, spec.unlocks.empty() ? 0 : NONE);
  std::vector<uint16_t> rejects(spec.rejects.empty() ? 16 : 80, 0);
  // Indices must lie inside the tables: below 768 for unlocks and below 80 for rejects. ITMWparse
  // checks this; a specification made in code has to keep to it as well.
  for (const auto& [i, v] : spec.unlocks) unlocks[i] = v;
  for (const auto& [i, v] : spec.rejects) rejects[i] = v;
  B.entries[5] = table16(unlocks);
  B.entries[6] = table16(rejects);
  B.entries[7] = Bytes(8 * 16, 0);
  // Each class has 8 bytes, low byte first: the prefix mask, then the suffix mask. Class 2 uses
  // bytes 16-19 and 20-23.
  for (const auto& [c, m] : spec.masks)
    if (c < 16)
      for (int k = 0; k < 4; k++) B.entries[7][8 * c + k] = uint8_t(m.first >> (8 * k)), B.entries[7][8 * c + 4 + k] = uint8_t(m.second >> (8 * k));
  // Offsets count from the start of the file and each entry is padded to a multiple of 4. An empty
  // specification gives 10 entries, the 8 fixed ones and the two appended affix tables, so entry 0
  // is at 40 and entry 1 at 44.
  Bytes out(4 * B.entries.size());
  for (size_t i = 0; i < B.entries.size(); i++) {
    uint32_t at = uint32_t(out.size());
    for (int k = 0; k < 4; k++) out[4 * i + k] = uint8_t(at >> (8 * k));
    out.insert(out.end(), B.entries[i].begin(), B.entries[i].end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

// Adds to the given spec without clearing it, so several texts can be combined. On failure the
// lines before the bad one have already been stored.
bool ITMWparse(const std::string& text, ItemSqSpec& spec, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    lineNo++;
    std::istringstream in(line.substr(0, line.find('#')));
    std::string what;
    if (!(in >> what)) continue;
    unsigned long a = 0, b = 0;
    std::string w;
    // Base 0 takes decimal, 0x hexadecimal and leading-0 octal, so "0x1F" and "31" are equal and
    // "010" is 8. The whole word must be used up, which refuses "12x"; exceptions from stoul
    // become false.
    auto num = [](const std::string& s, unsigned long* v) {
      try {
        size_t used = 0;
        *v = std::stoul(s, &used, 0);
        return used == s.size();
      } catch (...) {
        return false;
      }
    };
    if (!(in >> w) || !num(w, &a)) return fail("a number after '" + what + "'");
    if (what != "fixed" && (!(in >> w) || !num(w, &b))) return fail("two numbers after '" + what + "'");
    if (what == "unlock" || what == "reject") {
      // Entry 5 ends with the suffixes' levels (8 x 96), entry 6 with theirs (80).
      if (b > 0xFFFF || a >= (what == "unlock" ? 768ul : 80ul)) return fail(what + " INDEX VALUE (up to 0xFFFF)");
      (what == "unlock" ? spec.unlocks : spec.rejects)[uint32_t(a)] = uint16_t(b);
      continue;
    }
    if (what == "mask") {
      unsigned long c = 0;
      if (!(in >> w) || !num(w, &c) || a > 15 || b > 0xFFFFFFFFul || c > 0xFFFFFFFFul)
        return fail("mask CLASS PREFIXES SUFFIXES");
      spec.masks[uint32_t(a)] = {uint32_t(b), uint32_t(c)};
      continue;
    }
    // The keys are read before the kind of line is acted on, so a value goes into every candidate
    // that has such a field and only one candidate is stored. A key the kind has no use for, such
    // as dur on a prefix line, is accepted and dropped.
    ItemRecord rec{};
    ItemSqBase base;
    ItemSqAffix affix;
    std::string name, desc;
    while (in >> w) {
      // Splits at the first '=', so a value may contain more of them, but not a space, since words
      // end at white space.
      size_t eq = w.find('=');
      if (eq == std::string::npos) return fail("'" + w + "' is not KEY=VALUE");
      std::string key = w.substr(0, eq), val = w.substr(eq + 1);
      unsigned long v = 0;
      if (key == "name" || key == "desc") {
        (key == "name" ? name : desc) = val;
        continue;
      }
      if (!num(val, &v) || v > 0xFFFF) return fail("'" + w + "' wants a number up to 0xFFFF");
      if (key == "icon") rec.icon = uint16_t(v);
      else if (key == "flags") rec.flags = uint8_t(v);
      else if (key == "attack") rec.attack = base.attack = uint8_t(v);
      else if (key == "wait") rec.wait = base.wait = uint8_t(v);
      else if (key == "ench") rec.ench[0] = base.ench = affix.ench = uint8_t(v);
      else if (key == "ench3") rec.ench[3] = uint8_t(v);
      else if (key == "maxdur") rec.maxDur = base.maxDur = uint16_t(v);
      else if (key == "dur") rec.dur = uint16_t(v);
      else if (key == "value") rec.value = base.value = affix.value = uint16_t(v);
      else if (key == "element") rec.element = uint16_t(v);
      else return fail("unknown key '" + key + "'");
    }
    base.name = affix.name = name;
    base.desc = affix.desc = desc;
    if (what == "fixed") {
      if (a & 0xFFFFF000) return fail("a fixed code is at most 0xFFF");
      rec.code = uint32_t(a);
      spec.fixed[uint32_t(a)] = rec;
      // Empty names and descriptions are not stored, because ITMWbuild treats a stored one as
      // replacing the record's own fields.
      if (!name.empty()) spec.fixedNames[uint32_t(a)] = name;
      if (!desc.empty()) spec.fixedDescs[uint32_t(a)] = desc;
    } else if (what == "base") {
      if (a < 1 || a > 6 || b > 15) return fail("base CLASS (1-6) TYPE (0-15)");
      spec.bases[uint32_t(a << 4 | b)] = base;
    } else if (what == "prefix" || what == "suffix") {
      if (a > 31 || b > 7) return fail(what + " NUMBER (0-31) LEVEL (0-7)");
      (what == "prefix" ? spec.prefixes : spec.suffixes)[uint32_t(a << 3 | b)] = affix;
    } else {
      return fail("'" + what + "' is not fixed, base, prefix or suffix");
    }
  }
  return true;
}
