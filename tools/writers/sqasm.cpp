/*
 * Assembles script source into a table of 32-bit label offsets followed by a body of instructions
 * and data. SQassemble cuts the source into lines, tokenize splits them into words, and
 * Assembler::line picks the handler that appends to the SqAsm builder. Instructions refer to a
 * label by its 16-bit number, which is its place in the table, so the order of definition matters.
 * The builder notes such references and bytes() fills them in at the end, which lets code use
 * labels defined further down.
 */
#include "tools/writers/sqasm.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "platform/lebytes.h"
#include "platform/text.h"

// The place in order_ becomes the label's number, and at_ holds its offset within the body,
// without the table. A repeated name is refused because number() would find the first entry while
// at_ held the second offset.
SqAsm& SqAsm::label(const std::string& name) {
  if (at_.count(name)) throw std::runtime_error("SqAsm: label defined twice: " + name);
  order_.push_back(name);
  at_[name] = uint32_t(body_.size());
  return *this;
}

SqAsm& SqAsm::op(uint8_t group, uint8_t sub, uint8_t b2, uint8_t b3) {
  body_.insert(body_.end(), {group, sub, b2, b3});
  return *this;
}

SqAsm& SqAsm::op16(uint8_t group, uint8_t sub, uint16_t value) {
  return op(group, sub, uint8_t(value), uint8_t(value >> 8));
}

SqAsm& SqAsm::opL(uint8_t group, uint8_t sub, const std::string& label) {
  op(group, sub);
  // op() has just written four bytes with zero operands, so the label number belongs in the last
  // two of them.
  refs_.emplace_back(uint32_t(body_.size() - 2), label);
  return *this;
}

SqAsm& SqAsm::w32(uint32_t v) {
  for (int i = 0; i < 4; i++) body_.push_back(uint8_t(v >> (8 * i)));
  return *this;
}

SqAsm& SqAsm::w16(uint16_t v) {
  body_.push_back(uint8_t(v));
  body_.push_back(uint8_t(v >> 8));
  return *this;
}

SqAsm& SqAsm::b8(uint8_t v) {
  body_.push_back(v);
  return *this;
}

SqAsm& SqAsm::w16L(const std::string& label) {
  // Noted before the placeholder is written, so the offset is that of the placeholder.
  refs_.emplace_back(uint32_t(body_.size()), label);
  return w16(0);
}

// Adds a NUL and pads to a multiple of 4: from an aligned start, "abc" takes 4 bytes and "abcd"
// takes 8.
SqAsm& SqAsm::text(const std::string& bytes) {
  body_.insert(body_.end(), bytes.begin(), bytes.end());
  body_.push_back(0);
  return align();
}

// Aligns within the body, which holds for the finished file too, as the table before it is a
// multiple of 4 bytes long.
SqAsm& SqAsm::align() {
  while (body_.size() % 4) body_.push_back(0);
  return *this;
}

// The index in order of definition, which is the number that instructions store, or -1 for an
// unknown name.
int SqAsm::number(const std::string& label) const {
  for (size_t i = 0; i < order_.size(); i++)
    if (order_[i] == label) return int(i);
  return -1;
}

// Counts from the start of the file, so it includes the table: with 3 labels, body offset 8 gives
// 12 + 8 = 20. Defining a further label moves the result by 4, so ask once the labels are
// complete.
uint32_t SqAsm::offsetOf(const std::string& label) const {
  auto it = at_.find(label);
  if (it == at_.end()) throw std::runtime_error("SqAsm: no label " + label);
  return 4 * uint32_t(order_.size()) + it->second;
}

// Works on a fresh copy and leaves the builder as it was, so it can be called again after more has
// been added. Throws when a reference names a label that was not defined.
std::vector<uint8_t> SqAsm::bytes() const {
  std::vector<uint8_t> out;
  for (const auto& name : order_) {
    uint32_t off = offsetOf(name);
    for (int i = 0; i < 4; i++) out.push_back(uint8_t(off >> (8 * i)));
  }
  size_t bodyAt = out.size();
  out.insert(out.end(), body_.begin(), body_.end());
  for (const auto& [at, name] : refs_) {
    int n = number(name);
    if (n < 0) throw std::runtime_error("SqAsm: no label " + name);
    // Stores the label's number, low byte first, rather than its offset; the offset is found
    // through the table.
    out[bodyAt + at] = uint8_t(n);
    out[bodyAt + at + 1] = uint8_t(n >> 8);
  }
  return out;
}

// Flips the bits of each byte, so a second call restores the file.
std::vector<uint8_t> SqAsm::invert(std::vector<uint8_t> file) {
  for (auto& b : file) b = uint8_t(~b);
  return file;
}

// ---- the text form ------------------------------------------------------------------

namespace {

// A word of the source and the number it stands for, looked up by named().
struct Named {
  const char* name;
  uint32_t value;
};
// The value goes into the second byte of an input, get or put instruction, where other
// instructions have their sub-operation.
const Named kKinds[] = {{"not", 17},  {"own", 18},     {"link", 22},  {"label", 23}, {"var", 24}, {"flag", 25},
                        {"mouse", 26}, {"pressed", 27}, {"held", 28}, {"rand", 29},  {"imm", 32}};
// Operators of calc and store, also placed in the second byte.
const Named kOps[] = {{"mul", 2},  {"div", 3}, {"add", 4}, {"sub", 5},  {"shl", 6},  {"shr", 7},
                      {"lt", 8},   {"le", 9},  {"gt", 10}, {"ge", 11},  {"eq", 12},  {"ne", 13},
                      {"and", 14}, {"xor", 15}, {"or", 16}, {"tab", 30}, {"lab", 31}};

// An instruction by its fields: a letter (B byte, H u16, L u16 label, W u32 value or
// label number) and the byte offset it starts at.
struct Mnemonic {
  const char* name;
  // The size is that of the whole instruction and includes the group and sub bytes.
  uint8_t group, sub, size;
  // Offsets must rise from 2 upward, because fields() writes forward and cannot go back.
  const char* fields;
};
// With label foo as number 3, "spawn 1 foo 2" follows "H2 L4 B6" and becomes 10 05 01 00 03 00 02
// 00, the last byte being padding up to the size of 8.
const Mnemonic kMnemonics[] = {
    {"end", 0x10, 0, 4, ""},           {"quit", 0x10, 1, 4, ""},          {"nop", 0x10, 2, 4, ""},
    {"time", 0x10, 4, 4, ""},          {"spawn", 0x10, 5, 8, "H2 L4 B6"}, {"message", 0x10, 6, 8, "B2 B3 H4 L6"},
    {"runner", 0x10, 7, 8, "B2 H4 L6"}, {"loadfile", 0x10, 8, 8, "H2 L4"}, {"pads", 0x10, 9, 4, ""},
    {"padjump", 0x10, 10, 12, "B2 L4 W8"}, {"yield", 0x10, 11, 4, ""},    {"wait", 0x10, 12, 4, "H2"},
    {"setword", 0x10, 13, 8, "B2 B3 W4"}, {"setlinked", 0x10, 14, 8, "B2 B3 W4"}, {"setvar", 0x10, 15, 8, "H2 W4"},
    {"listctl", 0x10, 16, 4, "B2 B3"}, {"goto", 0x10, 17, 4, "L2"},       {"gosub", 0x10, 18, 4, "L2"},
    {"fargoto", 0x10, 19, 8, "H2 L4"}, {"extcall", 0x10, 20, 8, "H2 L4"}, {"return", 0x10, 21, 4, ""},
    {"loop", 0x10, 22, 8, "L2 W4"},    {"switch", 0x10, 23, 4, "L2"},     {"switchsub", 0x10, 24, 4, "L2"},
    {"farswitch", 0x10, 25, 4, "L2"},  {"farswitchsub", 0x10, 26, 4, "L2"}, {"labeladdr", 0x10, 27, 4, "L2"},
    {"jumpresult", 0x10, 28, 4, ""},   {"if", 0x10, 29, 4, "L2"},         {"iffar", 0x10, 30, 8, "H2 L4"},
    {"ifsub", 0x10, 31, 4, "L2"},      {"iffarsub", 0x10, 32, 8, "H2 L4"}, {"savebegin", 0x10, 33, 4, "H2"},
    {"saveflags", 0x10, 34, 8, "H4 H6"}, {"savevars", 0x10, 35, 8, "H4 H6"}, {"savewrite", 0x10, 36, 4, ""},
    {"saveread", 0x10, 37, 4, "H2"},   {"loadflags", 0x10, 38, 8, "H4 H6"}, {"loadvars", 0x10, 39, 8, "H4 H6"},
    {"savestamp", 0x10, 40, 4, "H2"},  {"savecopy", 0x10, 41, 4, "B2 B3"}, {"ifflag", 0x10, 42, 8, "H2 L4"},
    {"ifnotflag", 0x10, 43, 8, "H2 L4"}, {"waitflag", 0x10, 44, 4, "H2"}, {"waitnotflag", 0x10, 45, 4, "H2"},
    {"setflag", 0x10, 46, 4, "H2"},    {"clearflag", 0x10, 47, 4, "H2"},  {"copyflag", 0x10, 48, 8, "H2 H4"},
    {"loadlang", 0x10, 49, 8, "H2 L4"}, {"instant", 0x10, 50, 4, "H2"},   {"keyspeedup", 0x10, 51, 4, "H2"},
    {"link", 0x10, 52, 4, ""},         {"tohead", 0x10, 53, 4, ""},       {"totail", 0x10, 54, 4, ""},
    {"before", 0x10, 55, 4, ""},       {"after", 0x10, 56, 4, ""},        {"setmouse", 0x10, 57, 4, ""},
    {"mousearea", 0x10, 58, 4, "H2"},  {"mousemode", 0x10, 59, 4, "H2"},  {"joystick", 0x10, 60, 4, "H2"},
    {"kill", 0x10, 61, 4, ""},         {"setslot", 0x10, 62, 4, "H2"},    {"getslot", 0x10, 63, 4, "H2"},
};
// The field commands (group 0x20) by number: the name, the size of the instruction
// (the largest where the operation picks it, see SQfieldCommandSize) and the operand
// fields as in kMnemonics. Entries without a name are the shared no-op, 4 bytes.
constexpr int kFieldCommands = 128;
// Has no number of its own: the place in kFieldTable is the sub byte of the instruction.
struct FieldCommand {
  const char* name;
  uint8_t size;
  const char* fields;
};
// Entries must keep their places, since inserting or removing one renumbers those after it. A gap
// needs its empty entries; the places left off at the end are empty by initialization, with a null
// name.
const FieldCommand kFieldTable[kFieldCommands] = {
    {"loadMap", 16, "L2 L4 L6 L8 L10 L12"},
    {"triggerBox", 16, "H2 H4 H6 H8 H10 L12"},
    {"clearObjects", 4, ""},
    {"clearMapVars", 4, "H2"},
    {"changeScript", 4, "L2"},
    {"setBgMode", 4, "H2"},
    {"spawnSlot", 8, "B2 B3 H4 L6"},
    {"spriteSet", 12, "B2 B3 H4 L6 L8"},
    {"placePlayer", 12, "H2 H4 H6 H8"},
    {"placePlayerAt", 8, "L2"},
    {"setPalette", 4, "B2"},  // 10
    {"saveLoadMenu", 8, "B2 L4"},
    {"camera", 12, "B2 B3 H4 H6 H8 H10"},
    {"controlBits", 8, "H2 W4"},
    {"setGroundMode", 4, "H2"},
    {"music", 4, "B2 B3"},
    {"messageWindow", 8, "B2 L4"},
    {"waitWindow", 4, ""},
    {"eventLock", 4, "B2"},
    {"parentControl", 4, "B2"},
    {"keyArrow", 4, ""},  // 20
    {"choice", 8, "L2 H4"},
    {"shopWindow", 8, "B2 L4"},
    {"shopStock", 8, "H2 W4"},
    {"bagFull", 4, ""},
    {"itemQuery", 8, "B2 W4"},
    {"itemName", 4, "B2"},
    {"printItemName", 4, ""},
    {"dropItems", 4, "B2"},
    {"addGold", 8, "H2 H4"},
    {"redrawAll", 4, ""},  // 30
    {"loadMapRedraw", 16, "L2 L4 L6 L8 L10 L12"},
    {"spawnBlock", 12, "H2 H4 H6 H8 L10"},
    {"spawnFloorSwitch", 12, "H2 H4 H6 L10"},
    {"spawnChest", 16, "H2 H4 H6 L8 W10"},
    {"setOwnCell", 4, "B2 B3"},
    {"spawnCellSwitch", 16, "H2 H4 H6 L8 H10 H12"},
    {"setLinkedItem", 8, "H2 W4"},
    {"spawnEnemy", 12, "H2 H4 H6 H8 B10"},
    {"spawnNpc", 16, "H2 H4 H6 H8 H10 L12"},
    {"moveFrames", 16, "W2 W6 W10 H14"},  // 40
    {"testContact", 8, "B2 W4"},
    {"testPassenger", 8, "B2 B3 W4"},
    {"flagOps", 4, "B2 B3"},
    {"spawnSolidArea", 16, "H2 H4 H6 B8 B9 B10 L12"},
    {"spawnHeroFigure", 16, "H2 H4 H6 H10 L12"},
    {"playerControl", 4, "B2 B3"},
    {"nudgeLinked", 4, "B2 B3"},
    {"effect", 12, "B2 B3 H4 H6 H8 H10"},
    {"banner", 4, "B2"},
    {"setAnimation", 4, "H2"},  // 50
    {"walkTo", 8, "H4 H6"},
    {"emote", 8, "H2 H4 H6"},
    {"probeGround", 4, "B2"},
    {"spawnStackBlock", 12, "H2 H4 H6 H8 L10"},
    {"walkerAnimation", 8, "H2 L4"},
    {"setCell", 12, "H2 H4 H6 H8"},
    {"spawnFlame", 12, "H2 H4 H6 L8"},
    {"spawnGate", 12, "H2 H4 H6 H8 L10"},
    {"spawnPillar", 12, "H2 H4 H6 L8"},
    {"spawnSlideBlock", 12, "H2 H4 H6 H8 L10"},  // 60
    {"flagItem", 12, "B2 B3 H4 H6 H8"},
    {"moveSteps", 16, "B2 B3 W4 W8 W12"},
    {"objectControl", 8, "B2 B3"},
    {"spawnArrow", 12, "H2 H4 H6 H8"},
    {"spawnSpikeFloor", 12, "H2 H4 H6 H8 L10"},
    {"spawnBoulder", 12, "H2 H4 H6 H8 H10"},
    {"spawnFallingDrop", 12, "B2 B3 H4 H6 H8"},
    {"spawnElementTrap", 12, "H2 H4 H6 H8 L10"},
    {"spawnSpringBlock", 12, "H2 H4 H6 H8 L10"},
    {"spawnVent", 12, "H2 H4 H6 H8 L10"},  // 70
    {"spawnBlockWheel", 4, ""},
    {"spawnBomb", 4, ""},
    {"mapRecord", 4, "B2 B3"},
    {"spawnWind", 16, "H2 H4 H6 B8 B9 B10 B11 B12 L14"},
    {"customSprite", 12, "B2 L4 L6 H8 L10"},
    {"spawnFlameJet", 12, "H2 H4 H6 H8 L10"},
    {}, {}, {}, {},  // 77-95: the no-op
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    {"newWipe", 4, ""},  // 96
    {"pauseFrames", 4, "H2"},
    {"setLinkedPc", 4, "L2"},
    {"setLinkedSubPc", 4, "L2"},
    {"wipeControl", 4, "H2"},  // 100
    {"tileAnimation", 12, "H2 H4 H6 H8 L10"},
    {}, {},
    {"freezeGroups", 4, "B2"},
    {"thawGroups", 4, "B2"},
    {"setFreezeGroup", 4, "B2 B3"},
    {}, {}, {},
    {"runLinked", 4, "L2"},  // 110
    {"setMode", 4, "B2 B3"},
    // 112-127: the no-op
};

// Groups whose words are given by sub-op and a u16, the further words as raw values.
const Named kPlainGroups[] = {{"gfx", 0x11}, {"sound", 0x12}, {"field", 0x20}};

struct Line {
  std::vector<std::string> words;
  bool quoted = false;  // the last word came from a string
};

// Splits one line into words. Commas count as blanks, so "1,2" and "1 2" read the same, and a ';'
// outside a string ends the line. A string gives one word without its quotes, even when it is
// empty.
bool tokenize(const std::string& text, Line& out, std::string* err) {
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ';') break;
    if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
      i++;
      continue;
    }
    if (c == '"') {
      std::string s;
      for (i++; i < text.size() && text[i] != '"'; i++) {
        // After a backslash, n and t give a newline and a tab, and another character stands for
        // itself, so \" puts a quote into the text without ending it.
        if (text[i] == '\\' && i + 1 < text.size()) {
          char e = text[++i];
          s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
          s += text[i];
        }
      }
      // The loop above stops at the closing quote or at the end of the line; the latter means that
      // the quote is missing.
      if (i >= text.size()) {
        *err = "unterminated text";
        return false;
      }
      i++;
      out.words.push_back(s);
      out.quoted = true;
      continue;
    }
    size_t j = i;
    while (j < text.size() && !std::strchr(" \t,;\r\"", text[j])) j++;
    // A word also ends at a quote, so a string may follow it without a blank.
    out.words.push_back(text.substr(i, j - i));
    i = j;
  }
  return true;
}

// Takes values from INT32_MIN to UINT32_MAX and keeps their 32 bits, so -1 and 0xFFFFFFFF give the
// same result. Base 0 lets strtoll go by the prefix: 0x10 is 16, and 010 is octal 8.
bool number(const std::string& w, uint32_t* out) {
  if (w.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(w.c_str(), &end, 0);
  // *end is non-zero when characters are left over, as in "12x"; errno catches values too large
  // for long long.
  if (*end || errno || v < INT32_MIN || v > UINT32_MAX) return false;
  *out = uint32_t(v);
  return true;
}

// Tries the table first and then a plain number, so a kind or operator without a name can be given
// by its value.
bool named(const std::string& w, const Named* table, size_t n, uint32_t* out) {
  for (size_t i = 0; i < n; i++)
    if (w == table[i].name) {
      *out = table[i].value;
      return true;
    }
  return number(w, out);
}

// Tells a label name from a number in fields that take both. The cast keeps bytes above 127 from
// reaching isalpha as negative values.
bool isName(const std::string& w) {
  return !w.empty() && (std::isalpha(uint8_t(w[0])) || w[0] == '_');
}

// A register operand rN (0-65535; the interpreter bounds them).
bool reg(const std::string& w, uint32_t* out) {
  return w.size() > 1 && (w[0] == 'r' || w[0] == 'R') && number(w.substr(1), out) && *out <= 0xFFFF;
}

// Turns the words of a line into calls on the builder. Handlers write as they go, so a line that
// fails halfway can leave bytes in the builder; after a false result its content should not be
// used.
struct Assembler {
  SqAsm& a;
  std::string* err;

  // Returns false so that a handler can report and leave in one statement.
  bool fail(const std::string& m) {
    *err = m;
    return false;
  }
  // A 16-bit value or a label by name.
  bool h16(const std::string& w, bool label) {
    uint32_t v;
    // A name is accepted just where the field is a label field; elsewhere it falls through to
    // number() and is reported as a bad value.
    if (label && isName(w)) {
      a.w16L(w);
      return true;
    }
    if (!number(w, &v)) return fail("bad value " + w);
    a.w16(uint16_t(v));
    return true;
  }
  bool w32(const std::string& w) {
    uint32_t v;
    if (isName(w)) {
      // The label's number fills the low half, and the zero high half makes it a full 32-bit
      // value.
      a.w16L(w).w16(0);
      return true;
    }
    if (!number(w, &v)) return fail("bad value " + w);
    a.w32(v);
    return true;
  }
  bool b8(const std::string& w) {
    uint32_t v;
    if (!number(w, &v)) return fail("bad value " + w);
    a.b8(uint8_t(v));
    return true;
  }

  // Writes one instruction from a field spec. The spec is first parsed into kind and offset pairs,
  // and the operand count has to match it exactly. Gaps between fields and the rest up to size
  // become zero bytes: "walkTo 5 7" with "H4 H6" and size 8 gives 20 33 00 00 05 00 07 00.
  bool fields(uint8_t group, uint8_t sub, uint32_t size, const char* spec, const std::vector<std::string>& ops) {
    std::vector<std::pair<char, uint32_t>> fs;
    for (const char* p = spec; *p;) {
      char kind = *p++;
      // strtoul moves p past the digits through its end pointer, so the loop goes on with the next
      // field.
      uint32_t off = uint32_t(std::strtoul(p, const_cast<char**>(&p), 10));
      fs.emplace_back(kind, off);
      while (*p == ' ') p++;
    }
    if (ops.size() != fs.size()) return fail("takes " + std::to_string(fs.size()) + " operands");
    a.b8(group).b8(sub);
    // Bytes written so far in this instruction; the group and sub bytes are the first two.
    uint32_t at = 2;
    for (size_t k = 0; k < fs.size(); k++) {
      while (at < fs[k].second) a.b8(0), at++;
      bool ok = fs[k].first == 'B'   ? b8(ops[k])
                : fs[k].first == 'W' ? w32(ops[k])
                                     : h16(ops[k], fs[k].first == 'L');
      if (!ok) return false;
      at += fs[k].first == 'B' ? 1 : fs[k].first == 'W' ? 4 : 2;
    }
    while (at < size) a.b8(0), at++;
    return true;
  }

  // A field command. Where the operation picks the size, the operands that lie past it
  // are not written, and operands left off at the end are 0.
  bool fieldCommand(uint8_t n, std::vector<std::string> ops) {
    const FieldCommand& c = kFieldTable[n];
    std::vector<std::pair<uint32_t, uint32_t>> fs;  // offset, width
    std::vector<std::string> kinds;
    for (const char* p = c.fields; *p;) {
      char kind = *p++;
      uint32_t off = uint32_t(std::strtoul(p, const_cast<char**>(&p), 10));
      fs.emplace_back(off, kind == 'B' ? 1 : kind == 'W' ? 4 : 2);
      kinds.push_back(std::string(1, kind) + std::to_string(off));
      while (*p == ' ') p++;
    }
    // A draft of the instruction, so that SQfieldCommandSize can read the operands at their final
    // offsets before the builder is touched. 16 bytes hold the largest entry of kFieldTable.
    uint8_t probe[16] = {0x20, n};
    for (size_t k = 0; k < fs.size() && k < ops.size(); k++) {
      // A label name counts as 0 here, as its number may not be known yet. This does not affect
      // the size, because the fields that decide it are B and H fields, which take numbers.
      uint32_t v = 0;
      if (!isName(ops[k]) && !number(ops[k], &v)) return fail("bad value " + ops[k]);
      for (uint32_t i = 0; i < fs[k].second; i++) probe[fs[k].first + i] = uint8_t(v >> (8 * i));
    }
    uint32_t size = SQfieldCommandSize(probe);
    // At the full size the table's spec applies unchanged, and fields() then wants an operand for
    // each field.
    if (size == c.size) return fields(0x20, n, size, c.fields, ops);
    std::string spec;
    size_t fit = 0;
    // Keeps the fields that end within the chosen size. For "camera 0 1" the size is 8, so B2 B3
    // H4 H6 stay and H8 H10 drop out; the two operands not given become 0.
    for (size_t k = 0; k < fs.size(); k++)
      if (fs[k].first + fs[k].second <= size) spec += (fit++ ? " " : "") + kinds[k];
    // Checked before the resize, which would otherwise cut surplus operands off without a message.
    if (ops.size() > fit) return fail("takes " + std::to_string(fit) + " operands for this operation");
    ops.resize(fit, "0");
    return fields(0x20, n, size, spec.c_str(), ops);
  }

  // Expression groups: input/get/getr/put/putr rD KIND X, calc/store rD X OP Y.
  bool expression(const std::string& m, const std::vector<std::string>& ops) {
    uint32_t d, k, x, y;
    bool xr, yr;
    if (ops.size() < 2 || !reg(ops[0], &d)) return fail(m + " needs a register rD first");
    if (m == "input") {
      if (ops.size() != 2 || !named(ops[1], kKinds, std::size(kKinds), &k)) return fail("input rD KIND");
      // Group 0 has no further words: the kind is in the second byte and the target register in
      // the upper two.
      a.op16(0, uint8_t(k), uint16_t(d));
      return true;
    }
    if (m == "get" || m == "getr" || m == "put" || m == "putr") {
      if (ops.size() != 3 || !named(ops[1], kKinds, std::size(kKinds), &k)) return fail(m + " rD KIND X");
      bool byReg = m.back() == 'r';
      // The groups are get 1, getr 2, put 7 and putr 8.
      uint8_t g = m[0] == 'g' ? (byReg ? 2 : 1) : (byReg ? 8 : 7);
      a.op16(g, uint8_t(k), uint16_t(d));
      if (byReg) {
        if (!reg(ops[2], &x)) return fail(m + " takes a register rA");
        a.w16(uint16_t(x)).w16(0);
        return true;
      }
      // The plain forms take a 32-bit value, for which a label name may stand.
      return w32(ops[2]);
    }
    // calc / store rD X OP Y
    if (ops.size() != 4 || !named(ops[2], kOps, std::size(kOps), &k)) return fail(m + " rD X OP Y");
    // Registers are tried before labels, so a label named like r2 cannot be used by name as X or
    // Y.
    xr = reg(ops[1], &x);
    yr = reg(ops[3], &y);
    uint8_t base = m == "calc" ? 3 : 9;
    // The group tells which operands are registers. For calc, register and value give 3, two
    // values 4, value and register 5, two registers 6; store uses 9 to 12 in the same order.
    uint8_t g = xr && !yr ? base : !xr && !yr ? base + 1 : !xr ? base + 2 : base + 3;
    a.op16(g, uint8_t(k), uint16_t(d));
    // Two registers share one word, making 8 bytes in all. The other forms spend a word on each
    // operand and take 12: "calc r1 r2 add 5" gives 03 04 01 00, 02 00 00 00, 05 00 00 00.
    if (xr && yr) {
      a.w16(uint16_t(x)).w16(uint16_t(y));
      return true;
    }
    if (xr) a.w16(uint16_t(x)).w16(0);
    else if (!w32(ops[1])) return false;
    if (yr) {
      a.w16(uint16_t(y)).w16(0);
      return true;
    }
    return w32(ops[3]);
  }

  // Handles one line by its first word, so the caller must not pass an empty one. The order of the
  // tests decides when a word could match twice: directives come first, then raw groups,
  // expressions, mnemonics and field commands.
  bool line(const Line& l) {
    const std::string& m = l.words[0];
    std::vector<std::string> ops(l.words.begin() + 1, l.words.end());
    uint32_t v, g, s, b2 = 0, b3 = 0;
    if (m == "label") {
      if (ops.size() != 1) return fail("label NAME");
      // A label may have a number as its name, but it must be the number it is about to get.
      // References by number then mean the same label as the name, and a misplaced label is
      // noticed.
      if (number(ops[0], &v) && int(v) != int(a.count())) return fail("label " + ops[0] + " is not the next label");
      a.label(ops[0]);
      return true;
    }
    if (m == ".text") {
      if (ops.size() != 1 || !l.quoted) return fail(".text \"...\"");
      // Converted to code page 932 before text() adds the NUL and the padding, so the padding
      // depends on the converted length.
      a.text(plat::utf8ToCp932(ops[0]));
      return true;
    }
    if (m == ".align") {
      a.align();
      return true;
    }
    if (m == ".w32" || m == ".w16" || m == ".b8") {
      if (ops.empty()) return fail(m + " needs values");
      // Label names work in .w32 and .w16, where they become label numbers; .b8 takes plain
      // numbers.
      for (const auto& o : ops)
        if (!(m == ".w32" ? w32(o) : m == ".w16" ? h16(o, true) : b8(o))) return false;
      return true;
    }
    if (m == "op" || m == "op16") {
      if (ops.size() < 2 || ops.size() > (m == "op" ? 4u : 3u) || !number(ops[0], &g) || !number(ops[1], &s))
        return fail(m == "op" ? "op G S [B2 [B3]]" : "op16 G S V");
      if (m == "op16") {
        if (ops.size() == 3 && !number(ops[2], &b2)) return fail("bad value " + ops[2]);
        a.op16(uint8_t(g), uint8_t(s), uint16_t(b2));
        return true;
      }
      if ((ops.size() > 2 && !number(ops[2], &b2)) || (ops.size() > 3 && !number(ops[3], &b3)))
        return fail("bad value");
      a.op(uint8_t(g), uint8_t(s), uint8_t(b2), uint8_t(b3));
      return true;
    }
    // Writes the first four bytes of the instruction; the source gives further words in .w32 lines
    // after it.
    for (const auto& pg : kPlainGroups) {
      if (m != pg.name) continue;
      if (ops.empty() || ops.size() > 2 || !number(ops[0], &s) || (ops.size() == 2 && !number(ops[1], &b2)))
        return fail(m + " SUB [V16]");
      a.op16(uint8_t(pg.value), uint8_t(s), uint16_t(b2));
      return true;
    }
    if (m == "input" || m == "get" || m == "getr" || m == "put" || m == "putr" || m == "calc" || m == "store")
      return expression(m, ops);
    for (const auto& mn : kMnemonics)
      if (m == mn.name) return fields(mn.group, mn.sub, mn.size, mn.fields, ops);
    // Reached when no mnemonic matched, so a name present in both tables means the one in
    // kMnemonics. The index n becomes the sub byte.
    for (int n = 0; n < kFieldCommands; n++)
      if (kFieldTable[n].name && m == kFieldTable[n].name) return fieldCommand(uint8_t(n), ops);
    return fail("unknown item " + m);
  }
};

}  // namespace

// Expects w at the group byte of an instruction and picks the size by the sub byte, for some
// commands by operands as well. At least 3 bytes must be readable, and for number 101 up to 8.
// Unnamed numbers and those from kFieldCommands on give 4.
uint32_t SQfieldCommandSize(const uint8_t* w) {
  uint8_t n = w[1], op = w[2];
  switch (n) {
    case 12: return op == 5 ? 12 : 8;  // the scroll limits take a rectangle
    case 61: return op == 1 ? 12 : 4;  // only the placed flag item has a position
    // Operation 2 needs the fields up to L10, while 1, 3 and 4 stop after L6; the others have no
    // operand past the first word.
    case 75: return op == 2 ? 12 : op == 1 || op == 3 || op == 4 ? 8 : 4;
    // A first operand of 40 gives 4 bytes. With 5 there, the operand at offset 6 decides: 0 gives
    // 8 bytes and 3 gives 12.
    case 101: return LEget16(w + 2) >= 32 ? 4 : LEget16(w + 6) == 0 ? 8 : 12;
    default: return n < kFieldCommands && kFieldTable[n].name ? kFieldTable[n].size : 4;
  }
}

// Appends to out without clearing it, so labels already there take the first numbers and can be
// referred to. After a false result, out may hold part of the source.
bool SQassemble(const std::string& source, SqAsm& out, std::string* error) {
  std::string err;
  Assembler as{out, &err};
  size_t pos = 0;
  for (int n = 1; pos <= source.size(); n++) {
    size_t nl = source.find('\n', pos);
    std::string text = source.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    // Without a further newline, pos moves beyond the size, which ends the loop after the last
    // line. An empty source is read as one empty line.
    pos = nl == std::string::npos ? source.size() + 1 : nl + 1;
    Line l;
    bool ok = tokenize(text, l, &err);
    if (ok && !l.words.empty()) {
      // The builder throws on a repeated label; catching it here lets the message carry the line
      // number.
      try {
        ok = as.line(l);
      } catch (const std::exception& e) {
        err = e.what();
        ok = false;
      }
    }
    if (!ok) {
      if (error) *error = "line " + std::to_string(n) + ": " + err;
      return false;
    }
  }
  try {
    // A trial build whose result is dropped: it throws when a referenced label was not defined,
    // which can be known just after the last line. A later bytes() call by the caller then finds
    // its labels.
    out.bytes();
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

// Lists the source syntax from the same tables the assembler reads, so a new mnemonic, kind,
// operator or field command shows up without a change here. Directives and expression forms are
// written out by hand and need updating along with line() and expression().
std::string SQmnemonicHelp() {
  std::string h =
      "  label NAME | .w32 V... | .w16 V... | .b8 V... | .text \"...\" | .align\n"
      "  op G S [B2 [B3]] | op16 G S V | gfx S [V] | sound S [V] | field S [V]  (further words: .w32)\n"
      "  input rD KIND | get rD KIND V | getr rD KIND rA | put rD KIND V | putr rD KIND rA\n"
      "  calc rD X OP Y | store rD X OP Y   (X and Y a register rN or a value)\n"
      "  kinds:";
  for (const auto& k : kKinds) h += std::string(" ") + k.name;
  h += "\n  operators:";
  for (const auto& o : kOps) h += std::string(" ") + o.name;
  h += "\n  (B byte, H number, L label, W 32-bit value; the digit is the byte offset)\n";
  for (const auto& m : kMnemonics) {
    h += std::string("  ") + m.name;
    if (*m.fields) h += std::string(" ") + m.fields;
    h += "\n";
  }
  h += "  field commands (group 0x20; camera, flagItem, customSprite and tileAnimation take the\n"
       "  size their operation needs, operands left off being 0):\n";
  for (const auto& c : kFieldTable) {
    // Empty places in the table have a null name, which must not reach the string below.
    if (!c.name) continue;
    h += std::string("  ") + c.name;
    if (*c.fields) h += std::string(" ") + c.fields;
    h += "\n";
  }
  return h;
}
