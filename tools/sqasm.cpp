/*
 * Assembles a script file in memory from chained calls. Code and data collect in one body while
 * labels note their position in it, and bytes() puts a table of 32-bit label offsets in front.
 * Instructions refer to a label by its number in that table, not by its address, so a reference
 * may come before its label.
 */
#include "tools/sqasm.h"

#include <stdexcept>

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
  // The operand is the last two bytes of the four just added; bytes() fills it in.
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
  refs_.emplace_back(uint32_t(body_.size()), label);
  return w16(0);
}

SqAsm& SqAsm::text(const std::string& bytes) {
  body_.insert(body_.end(), bytes.begin(), bytes.end());
  body_.push_back(0);
  // The closing zero counts towards the padding: "abc" takes 4 bytes, "abcd" takes 8.
  return align();
}

SqAsm& SqAsm::align() {
  while (body_.size() % 4) body_.push_back(0);
  return *this;
}

int SqAsm::number(const std::string& label) const {
  for (size_t i = 0; i < order_.size(); i++)
    if (order_[i] == label) return int(i);
  return -1;
}

uint32_t SqAsm::offsetOf(const std::string& label) const {
  auto it = at_.find(label);
  if (it == at_.end()) throw std::runtime_error("SqAsm: no label " + label);
  // The table's size is part of the offset, so the result is final only once all labels are
  // defined. With two labels, body position 8 is file offset 16.
  return 4 * uint32_t(order_.size()) + it->second;
}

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
    out[bodyAt + at] = uint8_t(n);
    out[bodyAt + at + 1] = uint8_t(n >> 8);
  }
  return out;
}

std::vector<uint8_t> SqAsm::invert(std::vector<uint8_t> file) {
  for (auto& b : file) b = uint8_t(~b);
  return file;
}
