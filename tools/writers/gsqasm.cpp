/*
 * Assembles script images from instruction words and named labels. The GsqAsm calls append to a
 * list of body words and note which of them need an address; image() fills those in once all
 * positions are known, so a label may be used before it is defined. GSQassemble drives the same
 * calls from text, line by line, and checks the labels itself. Label positions are kept as body
 * word indexes, because the entry table in front of the body grows with each entry.
 */
#include "tools/writers/gsqasm.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>

#include "platform/lebytes.h"
#include "platform/text.h"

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
  // Marks the next word without emitting one. A second call with the same name moves the label;
  // GSQassemble rejects that case before it gets here.
  labels_[name] = uint32_t(body_.size());
  return *this;
}

GsqAsm& GsqAsm::op(uint8_t group, uint8_t sub, uint8_t b2, uint8_t b3) {
  // The group is the lowest byte, so op(0x02, 0x41, 3, 1) is stored as the bytes 02 41 03 01.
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
  // The index is noted before the push, so it names the placeholder word that image() overwrites.
  refs_.emplace_back(uint32_t(body_.size()), label);
  body_.push_back(0);
  return *this;
}

GsqAsm& GsqAsm::jump(uint8_t group, uint8_t sub, const std::string& label, uint8_t b2, uint8_t b3) {
  return op(group, sub, b2, b3).addr(label);
}

GsqAsm& GsqAsm::text(const std::string& s) {
  std::vector<uint8_t> b(s.begin(), s.end());
  // The NUL is added before the padding, so "abc" takes one word and "abcd" takes two.
  b.push_back(0);
  while (b.size() % 4) b.push_back(0);
  for (size_t i = 0; i < b.size(); i += 4)
    body_.push_back(LEget32(b.data() + i));
  return *this;
}

// Counts the entries named so far, as offsetOf does, so an entry added later shifts the result by
// 4. Name the entries first if the value is to be kept.
uint32_t GsqAsm::here() const { return 16 + 4 * uint32_t(entries_.size() + body_.size()); }

uint32_t GsqAsm::offsetOf(const std::string& label) const {
  auto it = labels_.find(label);
  if (it == labels_.end()) throw std::runtime_error("GsqAsm: no label " + label);
  // With 2 entries, a label at body word 3 is at 16 + 4 x 5 = 36.
  return 16 + 4 * uint32_t(entries_.size() + it->second);
}

std::vector<uint8_t> GSQrelocBlocks(std::vector<uint32_t> offsets) {
  // Grouping takes only consecutive offsets of the same 4 KB page, so they must be sorted or a
  // page would get several blocks.
  std::sort(offsets.begin(), offsets.end());
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < offsets.size()) {
    uint32_t page = offsets[i] & ~0xFFFu;
    std::vector<uint16_t> es;
    while (i < offsets.size() && (offsets[i] & ~0xFFFu) == page) es.push_back(uint16_t(0x3000 | (offsets[i++] & 0xFFF)));
    // An even number of entries keeps each block a multiple of 4 bytes: three offsets get one zero
    // entry and a size of 8 + 2 x 4 = 16.
    if (es.size() % 2) es.push_back(0);
    put32(out, page);
    put32(out, uint32_t(8 + 2 * es.size()));
    for (uint16_t e : es) out.push_back(uint8_t(e)), out.push_back(uint8_t(e >> 8));
  }
  return out;
}

// Leaves the collected words unchanged, so both kinds can be built from one assembler. A base
// given for RSQ is ignored. Throws through offsetOf when an entry or reference names an unknown
// label.
std::vector<uint8_t> GsqAsm::image(Kind kind, uint16_t bankId, uint32_t base) const {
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
  // Set before the relocation blocks are appended, so this size leaves them out; their own size
  // goes to offset 8, which stays 0 for FSQ.
  set32(img, 4, uint32_t(img.size()));
  if (kind == RSQ) {
    std::vector<uint8_t> rel = GSQrelocBlocks(addrWords);
    set32(img, 8, uint32_t(rel.size()));
    img.insert(img.end(), rel.begin(), rel.end());
  }
  return img;
}

bool GSQasmNumber(const std::string& w, int64_t lo, int64_t hi, int64_t* out) {
  if (w.empty()) return false;
  char* end = nullptr;
  // strtoll sets errno only on failure, so an old value must be cleared for the overflow check
  // below. *out is written only on success.
  errno = 0;
  long long v = std::strtoll(w.c_str(), &end, 0);
  if (*end || errno || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The words of a line; a quoted text stays one word with its escapes resolved.
bool GSQasmWords(const std::string& line, std::vector<std::string>& words, std::vector<bool>& quoted,
                 std::string* why) {
  // Words are appended to both vectors, which are not cleared here and must stay the same length.
  // A '#' ends the line even in the middle of a plain word, but is ordinary text inside quotes. A
  // carriage return counts as a blank, so CRLF lines work.
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      i++;
      continue;
    }
    if (c == '#') break;
    if (c == '"') {
      std::string t;
      i++;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\' && i < line.size()) {
          char e = line[i++];
          // Only \n is translated; after a backslash any other character stands for itself, which
          // covers \" and \\.
          t += e == 'n' ? '\n' : e;
        } else {
          t += d;
        }
      }
      if (!closed) {
        *why = "text not closed";
        return false;
      }
      words.push_back(t);
      quoted.push_back(true);
      continue;
    }
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' && line[j] != '#') j++;
    words.push_back(line.substr(i, j - i));
    quoted.push_back(false);
    i = j;
  }
  return true;
}

namespace {

}  // namespace

// Adds to whatever the assembler already holds, and on failure leaves the items added so far in
// it. Only labels from this source count as defined here, not ones the caller put in before. error
// must not be null.
bool GSQassemble(const std::string& source, GsqAsm& a, std::string* error) {
  std::set<std::string> defined, used;
  std::vector<uint8_t> pending;  // .w16 and .b8 bytes of the word being filled
  auto flush = [&] {
    while (pending.size() % 4) pending.push_back(0);
    for (size_t i = 0; i < pending.size(); i += 4)
      a.word(LEget32(pending.data() + i));
    pending.clear();
  };
  size_t lineNo = 0, at = 0;
  // The <= lets a last line without a newline be read; at then becomes size + 1 and ends the loop.
  while (at <= source.size()) {
    size_t nl = source.find('\n', at);
    std::string line = source.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? source.size() + 1 : nl + 1;
    lineNo++;
    std::vector<std::string> w;
    std::vector<bool> q;
    std::string why;
    auto fail = [&](const std::string& text) {
      *error = "line " + std::to_string(lineNo) + ": " + text;
      return false;
    };
    if (!GSQasmWords(line, w, q, &why)) return fail(why);
    if (w.empty()) continue;
    const std::string& k = w[0];
    std::vector<int64_t> n;
    // The operands from word `from` on as numbers in [lo, hi]; count within [least, most].
    auto numbers = [&](size_t from, size_t least, size_t most, int64_t lo, int64_t hi) {
      n.clear();
      if (w.size() < from + least || w.size() > from + most) return false;
      for (size_t i = from; i < w.size(); i++) {
        int64_t v;
        if (q[i] || !GSQasmNumber(w[i], lo, hi, &v)) return false;
        n.push_back(v);
      }
      return true;
    };
    // Byte data runs on over consecutive .w16 and .b8 lines: ".b8 1 2" then ".w16 3" fill one
    // word, 01 02 03 00. Anything else, a label included, first pads and writes that word, so
    // labels fall on a word boundary. Blank and comment lines do not break the run.
    if (k != ".w16" && k != ".b8") flush();
    if (k == "entry" || k == "label" || k == ".addr") {
      if (w.size() != 2 || q[1]) return fail(k + " takes one name");
      if (k == "label") {
        if (!defined.insert(w[1]).second) return fail("label " + w[1] + " defined twice");
        a.label(w[1]);
      } else {
        used.insert(w[1]);
        k == "entry" ? a.entry(w[1]) : a.addr(w[1]);
      }
    } else if (k == "op") {
      if (!numbers(1, 2, 4, 0, 255)) return fail("op takes G S [B2 [B3]], bytes");
      a.op(uint8_t(n[0]), uint8_t(n[1]), uint8_t(n.size() > 2 ? n[2] : 0), uint8_t(n.size() > 3 ? n[3] : 0));
    } else if (k == "op16") {
      // The shared range is the one for V, signed or unsigned; G and S are then held to a byte.
      if (!numbers(1, 3, 3, -32768, 65535) || n[0] < 0 || n[0] > 255 || n[1] < 0 || n[1] > 255)
        return fail("op16 takes G S V");
      a.op16(uint8_t(n[0]), uint8_t(n[1]), uint16_t(n[2]));
    } else if (k == "jump") {
      if (w.size() < 4 || w.size() > 6 || q[3]) return fail("jump takes G S LABEL [B2 [B3]]");
      // The label is copied out and removed from the words, so that numbers() sees G S [B2 [B3]]
      // in a row as it does for op.
      std::string label = w[3];
      std::vector<std::string> rest(w.begin(), w.end());
      rest.erase(rest.begin() + 3);
      std::vector<bool> restQ(q.begin(), q.end());
      restQ.erase(restQ.begin() + 3);
      w = rest, q = restQ;
      if (!numbers(1, 2, 4, 0, 255)) return fail("jump takes G S LABEL [B2 [B3]], bytes");
      used.insert(label);
      a.jump(uint8_t(n[0]), uint8_t(n[1]), label, uint8_t(n.size() > 2 ? n[2] : 0), uint8_t(n.size() > 3 ? n[3] : 0));
    } else if (k == ".w32") {
      // The range takes signed and unsigned spellings alike: -1 and 0xFFFFFFFF give the same word.
      if (!numbers(1, 1, 1u << 20, -2147483648ll, 4294967295ll)) return fail(".w32 takes 32-bit values");
      for (int64_t v : n) a.word(uint32_t(v));
    } else if (k == ".w16") {
      if (!numbers(1, 1, 1u << 20, -32768, 65535)) return fail(".w16 takes 16-bit values");
      // Low byte first, so -2 becomes FE FF.
      for (int64_t v : n) pending.push_back(uint8_t(v)), pending.push_back(uint8_t(uint64_t(v) >> 8));
    } else if (k == ".b8") {
      if (!numbers(1, 1, 1u << 20, -128, 255)) return fail(".b8 takes byte values");
      for (int64_t v : n) pending.push_back(uint8_t(v));
    } else if (k == ".f32") {
      char* end = nullptr;
      if (w.size() != 2 || q[1]) return fail(".f32 takes one number");
      float f = std::strtof(w[1].c_str(), &end);
      if (w[1].empty() || *end) return fail(".f32 takes one number");
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      a.word(bits);
    } else if (k == ".text") {
      if (w.size() != 2 || !q[1]) return fail(".text takes one quoted text");
      a.text(plat::utf8ToCp932(w[1]));
    } else {
      return fail("unknown item " + k);
    }
  }
  flush();
  // Checked only after the last line, since references may point forward. The set is sorted, so
  // the first missing name in that order is reported, without a line number.
  for (const std::string& u : used)
    if (!defined.count(u)) {
      *error = "label " + u + " is used but not defined";
      return false;
    }
  return true;
}
