#pragma once
// Message texts of the 3D game for tests and tools: two-byte characters and '$'
// codes with their operands, laid byte by byte (codes need not fall on a word) into a
// script image for an overlay bank, with labels and their absolute addresses.
//
// The text form (disctool ktext run), one item a line, '#' starting a comment:
//   label NAME               the place of the next byte (the first label is entry 0)
//   text "..."               UTF-8 stored as code page 932, no NUL (\" \\ escapes)
//   code N [B2 [B3]]         "$", the code byte and two operand bytes
//   .b8 V... / .w16 V... / .w32 V...   raw little-endian values
//   .addr LABEL              the label's absolute address (relocated with the bank)
// Numbers are decimal, 0x hexadecimal or negative.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct MsqTextAsm {
  std::vector<uint8_t> body;
  std::map<std::string, uint32_t> labels;  // offset in the body
  std::vector<std::pair<uint32_t, std::string>> refs;  // body offset -> label
  std::string first;                       // the first label defined

  MsqTextAsm& label(const std::string& name);
  MsqTextAsm& text(const std::string& utf8);
  MsqTextAsm& code(uint8_t n, uint8_t b2 = 0, uint8_t b3 = 0);
  MsqTextAsm& b8(uint8_t v);
  MsqTextAsm& w16(uint16_t v);
  MsqTextAsm& w32(uint32_t v);
  MsqTextAsm& addr(const std::string& label);

  // An "RSQ" image: entry 0 the first label (or the body's start), the body, and the
  // relocation of every .addr; bank base + offset is where a label lands.
  std::vector<uint8_t> image(uint16_t bankId) const;
  // Offset of a label from the start of the image (0x7FFFFFFF when unknown).
  uint32_t offsetOf(const std::string& label) const;
};
constexpr uint32_t kMsqTextBody = 20;  // the header and one entry before the body

// False with "line N: why" in *error; unknown labels are reported too.
bool MSQassembleText(const std::string& source, MsqTextAsm& out, std::string* error);
