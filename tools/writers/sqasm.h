#pragma once
// Script and data files of the 2D game for tests and tools: a table of u32 offsets
// (one entry a label, numbered in the order the labels are defined) followed by the
// body of instruction words, raw values and texts. Instruction operands that name a
// label hold its number, so a label may be used before it is defined.
//
//   SqAsm a;
//   a.label("main").op16(0x01, 32, 5).w32(7)      // R[5] = 7
//     .op16(0x07, 24, 5).w32(10)                   // var[10] = R[5]
//     .opL(0x10, 17, "main");                      // goto main
//   std::vector<uint8_t> file = a.bytes();
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The text form (disctool sq asm): one item a line, ';' starting a comment.
//   label NAME             the next label (a numeric NAME must be its own number)
//   .w32 V... / .w16 V... / .b8 V...   raw values (a label name stands for its number)
//   .text "..."            UTF-8 text stored as code page 932, NUL-ended, padded to 4
//   .align
//   op G S [B2 [B3]] / op16 G S V      a raw instruction word
//   mnemonics of every group (SQmnemonicHelp lists them)
class SqAsm;
bool SQassemble(const std::string& source, SqAsm& out, std::string* error);
// One line a mnemonic with its operands.
std::string SQmnemonicHelp();
// The size of the field command (group 0x20) whose first 8 bytes are at w: its
// table's, or what its operation picks.
uint32_t SQfieldCommandSize(const uint8_t* w);

class SqAsm {
 public:
  // A new label at the current position (the next entry of the table).
  SqAsm& label(const std::string& name);
  // One instruction word: group, sub-op (or kind/operator byte), b2, b3.
  SqAsm& op(uint8_t group, uint8_t sub, uint8_t b2 = 0, uint8_t b3 = 0);
  // The same with a 16-bit value in bytes 2-3.
  SqAsm& op16(uint8_t group, uint8_t sub, uint16_t value);
  // The same with the number of a label in bytes 2-3.
  SqAsm& opL(uint8_t group, uint8_t sub, const std::string& label);
  SqAsm& w32(uint32_t value);
  SqAsm& w16(uint16_t value);
  SqAsm& b8(uint8_t value);
  // A 16-bit label number.
  SqAsm& w16L(const std::string& label);
  // The bytes of a text, a NUL after them, padded to a word boundary.
  SqAsm& text(const std::string& bytes);
  // Zero bytes up to a multiple of four.
  SqAsm& align();

  // Labels defined so far.
  size_t count() const { return order_.size(); }
  // Number and file offset of a label; -1 when it is not defined.
  int number(const std::string& label) const;
  uint32_t offsetOf(const std::string& label) const;
  // The file; throws std::runtime_error for a label used but never defined.
  std::vector<uint8_t> bytes() const;
  // Every byte inverted, as scripts are stored.
  static std::vector<uint8_t> invert(std::vector<uint8_t> file);

 private:
  std::vector<std::string> order_;
  std::map<std::string, uint32_t> at_;  // label -> body offset
  std::vector<uint8_t> body_;
  std::vector<std::pair<uint32_t, std::string>> refs_;  // body offset of a u16 -> label
};
