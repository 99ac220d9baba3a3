/*
 * Assembles script images from 32-bit words. The chained calls collect entry names, body words and
 * label references; nothing is resolved until image() lays out a 16-byte header, the entry table
 * and the body, then patches the addresses. Labels may therefore be used before they are defined.
 */
#include "tools/gsqasm.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {
void put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
}
void set32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; i++) v[at + i] = uint8_t(x >> (8 * i));
}
}  // namespace

GsqAsm& GsqAsm::entry(const std::string& label) {
  entries_.push_back(label);
  return *this;
}

GsqAsm& GsqAsm::label(const std::string& name) {
  // Stored as a word index into the body, not a byte offset, so entries added later don't
  // invalidate it. Repeating a name moves the label.
  labels_[name] = uint32_t(body_.size());
  return *this;
}

GsqAsm& GsqAsm::op(uint8_t group, uint8_t sub, uint8_t b2, uint8_t b3) {
  body_.push_back(uint32_t(group) | uint32_t(sub) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24);
  return *this;
}

GsqAsm& GsqAsm::op16(uint8_t group, uint8_t sub, uint16_t value) {
  return op(group, sub, uint8_t(value), uint8_t(value >> 8));
}

GsqAsm& GsqAsm::word(uint32_t value) {
  body_.push_back(value);
  return *this;
}

GsqAsm& GsqAsm::addr(const std::string& label) {
  // The reference must be noted before the placeholder is pushed, while the body's size is still
  // the placeholder's index.
  refs_.emplace_back(uint32_t(body_.size()), label);
  body_.push_back(0);
  return *this;
}

GsqAsm& GsqAsm::jump(uint8_t group, uint8_t sub, const std::string& label, uint8_t b2, uint8_t b3) {
  return op(group, sub, b2, b3).addr(label);
}

GsqAsm& GsqAsm::text(const std::string& s) {
  std::vector<uint8_t> b(s.begin(), s.end());
  // The end zero comes before the padding, so "abc" takes one word and "abcd" two.
  b.push_back(0);
  while (b.size() % 4) b.push_back(0);
  for (size_t i = 0; i < b.size(); i += 4)
    body_.push_back(uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 | uint32_t(b[i + 3]) << 24);
  return *this;
}

// Counts the entries added so far: 2 entries and 3 body words give 16 + 4 * 5 = 36. A later
// entry() shifts the result by 4.
uint32_t GsqAsm::here() const { return 16 + 4 * uint32_t(entries_.size() + body_.size()); }

uint32_t GsqAsm::offsetOf(const std::string& label) const {
  auto it = labels_.find(label);
  if (it == labels_.end()) throw std::runtime_error("GsqAsm: no label " + label);
  return 16 + 4 * uint32_t(entries_.size() + it->second);
}

std::vector<uint8_t> GSQrelocBlocks(std::vector<uint32_t> offsets) {
  // The grouping below only joins neighbours, so unsorted offsets would split a page over several
  // blocks.
  std::sort(offsets.begin(), offsets.end());
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < offsets.size()) {
    uint32_t page = offsets[i] & ~0xFFFu;
    std::vector<uint16_t> es;
    while (i < offsets.size() && (offsets[i] & ~0xFFFu) == page) es.push_back(uint16_t(0x3000 | (offsets[i++] & 0xFFF)));
    // An odd count gets a zero entry to keep blocks 4-byte aligned. Offset 0x1004 alone gives page
    // 0x1000, size 12 and entries 0x3004 and 0.
    if (es.size() % 2) es.push_back(0);
    put32(out, page);
    put32(out, uint32_t(8 + 2 * es.size()));
    for (uint16_t e : es) out.push_back(uint8_t(e)), out.push_back(uint8_t(e >> 8));
  }
  return out;
}

std::vector<uint8_t> GsqAsm::image(Kind kind, uint16_t bankId, uint32_t base) const {
  // RSQ addresses count from the image's start and base is ignored; FSQ addresses have base added.
  uint32_t b = kind == FSQ ? base : 0;
  std::vector<uint8_t> img(16, 0);
  std::memcpy(img.data(), kind == FSQ ? "FSQ" : "RSQ", 3);
  img[12] = uint8_t(bankId), img[13] = uint8_t(bankId >> 8);
  std::vector<uint32_t> addrWords;
  for (const auto& e : entries_) {
    addrWords.push_back(uint32_t(img.size()));
    put32(img, b + offsetOf(e));
  }
  size_t bodyAt = img.size();
  for (uint32_t w : body_) put32(img, w);
  for (const auto& [index, label] : refs_) {
    addrWords.push_back(uint32_t(bodyAt + 4 * index));
    set32(img, bodyAt + 4 * index, b + offsetOf(label));
  }
  // Taken before the relocation blocks are appended, so this size leaves them out; their own size
  // goes at offset 8.
  set32(img, 4, uint32_t(img.size()));
  if (kind == RSQ) {
    std::vector<uint8_t> rel = GSQrelocBlocks(addrWords);
    set32(img, 8, uint32_t(rel.size()));
    img.insert(img.end(), rel.begin(), rel.end());
  }
  return img;
}
