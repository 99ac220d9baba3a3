#pragma once
// Script images for tests and tools: a small assembler of instruction words with
// labels, and the image builder around it (the 16-byte "RSQ"/"FSQ" header, the entry
// table, the code, and relocation blocks for every word that holds an address).
//
//   GsqAsm a;
//   a.entry("main");
//   a.label("main").op(0x02, 0x41, 3, 1).op(0x10, 11).jump(0x10, 17, "main");
//   std::vector<uint8_t> img = a.image(GsqAsm::RSQ, 0x10);
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class GsqAsm {
 public:
  enum Kind { RSQ, FSQ };

  // Entry k of the table is the k-th label named here.
  GsqAsm& entry(const std::string& label);
  GsqAsm& label(const std::string& name);
  // One instruction word: group, sub-op (or mode), b2, b3.
  GsqAsm& op(uint8_t group, uint8_t sub, uint8_t b2 = 0, uint8_t b3 = 0);
  // The same with a 16-bit operand in bytes 2-3.
  GsqAsm& op16(uint8_t group, uint8_t sub, uint16_t value);
  // A plain 32-bit word.
  GsqAsm& word(uint32_t value);
  // A word holding the address of a label (relocated in an "RSQ" image).
  GsqAsm& addr(const std::string& label);
  // An instruction word followed by the address of a label (jumps, calls).
  GsqAsm& jump(uint8_t group, uint8_t sub, const std::string& label, uint8_t b2 = 0, uint8_t b3 = 0);
  // A NUL-terminated text padded to a word boundary.
  GsqAsm& text(const std::string& s);
  // Offset of the next word from the start of the image.
  uint32_t here() const;

  // The image: for "FSQ" the addresses are base + offset and no relocation is stored;
  // for "RSQ" they are offsets, with relocation blocks after the image proper.
  std::vector<uint8_t> image(Kind kind, uint16_t bankId, uint32_t base = 0) const;
  // Offset of a label in the image (after image() or at any time: entries are fixed).
  uint32_t offsetOf(const std::string& label) const;

 private:
  std::vector<std::string> entries_;
  std::vector<uint32_t> body_;
  std::map<std::string, uint32_t> labels_;  // label -> body word index
  std::vector<std::pair<uint32_t, std::string>> refs_;  // body word index -> label
};

// The text form, one item a line ('#' starts a comment):
//   entry LABEL | label NAME | op G S [B2 [B3]] | op16 G S V | jump G S LABEL [B2 [B3]]
//   .w32 V... | .w16 V... | .b8 V... (packed little-endian, the last word padded with 0)
//   .f32 V (a float) | .addr LABEL | .text "..." (UTF-8 in, code page 932 out; \" \\ \n)
// Numbers are decimal, 0x hexadecimal or negative. False with "line N: why" in *error;
// a label used but never defined is reported too.
bool GSQassemble(const std::string& source, GsqAsm& out, std::string* error);

// Pieces of the text forms: a number (decimal, 0x hexadecimal, negative) within lo-hi;
// the words of a line up to a '#', a quoted text one word (quoted) with its escapes
// resolved (false with *why when it is not closed).
bool GSQasmNumber(const std::string& word, int64_t lo, int64_t hi, int64_t* out);
bool GSQasmWords(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted,
                 std::string* why);

// Relocation blocks (page, size, entries of type 3, padded) for words at these offsets.
std::vector<uint8_t> GSQrelocBlocks(std::vector<uint32_t> offsets);
