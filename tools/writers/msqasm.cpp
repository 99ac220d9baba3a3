/*
 * Collects message text, codes and raw values in a byte body and wraps it into a bank image.
 * MSQassembleText reads the source line by line and calls the builder methods, which append to the
 * body and note where labels and address slots lie. Those notes are body offsets; image() turns
 * them into image offsets by adding kMsqTextBody and fills the slots at the end, so a slot may
 * name a label defined later.
 */
#include "tools/writers/msqasm.h"

#include <cstring>

#include "platform/text.h"
#include "tools/writers/gsqasm.h"

// Defining a name again moves the label to the new place, while first keeps the name that came
// first.
MsqTextAsm& MsqTextAsm::label(const std::string& name) {
  if (first.empty()) first = name;
  labels[name] = uint32_t(body.size());
  return *this;
}
MsqTextAsm& MsqTextAsm::text(const std::string& utf8) {
  std::string s = plat::utf8ToCp932(utf8);
  body.insert(body.end(), s.begin(), s.end());
  return *this;
}
MsqTextAsm& MsqTextAsm::code(uint8_t n, uint8_t b2, uint8_t b3) {
  body.push_back('$');
  body.push_back(n);
  body.push_back(b2);
  body.push_back(b3);
  return *this;
}
MsqTextAsm& MsqTextAsm::b8(uint8_t v) {
  body.push_back(v);
  return *this;
}
MsqTextAsm& MsqTextAsm::w16(uint16_t v) { return b8(uint8_t(v)).b8(uint8_t(v >> 8)); }
MsqTextAsm& MsqTextAsm::w32(uint32_t v) { return w16(uint16_t(v)).w16(uint16_t(v >> 16)); }
MsqTextAsm& MsqTextAsm::addr(const std::string& name) {
  // Noted before the four placeholder bytes go in, so the offset is that of the slot itself.
  refs.emplace_back(uint32_t(body.size()), name);
  return w32(0);
}

uint32_t MsqTextAsm::offsetOf(const std::string& name) const {
  auto it = labels.find(name);
  return it == labels.end() ? 0x7FFFFFFF : kMsqTextBody + it->second;
}

std::vector<uint8_t> MsqTextAsm::image(uint16_t bankId) const {
  std::vector<uint8_t> img(kMsqTextBody, 0);
  std::memcpy(img.data(), "RSQ", 3);
  img[12] = uint8_t(bankId), img[13] = uint8_t(bankId >> 8);
  auto set32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) img[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  set32(16, first.empty() ? kMsqTextBody : offsetOf(first));
  // Positions of the words that hold image offsets, beginning with entry 0 at byte 16; each slot
  // filled below joins the list.
  std::vector<uint32_t> relocated = {16};
  img.insert(img.end(), body.begin(), body.end());
  for (const auto& [at, name] : refs) {
    // A slot at body offset 6 for a label at body offset 12 gets the value 32 at image byte 26.
    set32(kMsqTextBody + at, offsetOf(name));
    relocated.push_back(kMsqTextBody + at);
  }
  while (img.size() % 4) img.push_back(0);
  // Set after the padding, so the size counts it and the relocation data begins on a multiple of
  // 4. The relocation data has its own size at byte 8.
  set32(4, uint32_t(img.size()));
  std::vector<uint8_t> rel = GSQrelocBlocks(relocated);
  set32(8, uint32_t(rel.size()));
  img.insert(img.end(), rel.begin(), rel.end());
  return img;
}


bool MSQassembleText(const std::string& source, MsqTextAsm& out, std::string* error) {
  size_t pos = 0;
  int lineNo = 0;
  auto failAt = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (pos <= source.size()) {
    size_t end = source.find('\n', pos);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(pos, end - pos);
    pos = end + 1;
    lineNo++;
    std::vector<std::string> w;
    std::vector<bool> q;
    std::string why;
    if (!GSQasmWords(line, w, q, &why)) return failAt(why);
    if (w.empty()) continue;
    const std::string& k = w[0];
    if (k == "label" && w.size() == 2 && !q[1]) {
      // Checked here because label() would quietly move the existing label.
      if (out.labels.count(w[1])) return failAt("label " + w[1] + " defined twice");
      out.label(w[1]);
    } else if (k == "text" && w.size() == 2 && q[1]) {
      out.text(w[1]);
    } else if (k == "code" && w.size() >= 2 && w.size() <= 4) {
      // Operands left off stay 0.
      int64_t v[3] = {0, 0, 0};
      for (size_t i = 1; i < w.size(); i++)
        if (!GSQasmNumber(w[i], -128, 255, &v[i - 1])) return failAt("bad operand " + w[i]);
      out.code(uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]));
    } else if ((k == ".b8" || k == ".w16" || k == ".w32") && w.size() >= 2) {
      int bytes = k == ".b8" ? 1 : k == ".w16" ? 2 : 4;
      // The range joins the signed and unsigned ones: .b8 takes -128 to 255 and .w16 takes -32768
      // to 65535, so -1 and 255 store the same byte.
      int64_t lo = bytes == 4 ? INT32_MIN : -(int64_t(1) << (8 * bytes - 1));
      int64_t hi = bytes == 4 ? UINT32_MAX : (int64_t(1) << (8 * bytes)) - 1;
      for (size_t i = 1; i < w.size(); i++) {
        int64_t v;
        if (q[i] || !GSQasmNumber(w[i], lo, hi, &v)) return failAt("bad value " + w[i]);
        for (int b = 0; b < bytes; b++) out.b8(uint8_t(uint64_t(v) >> (8 * b)));
      }
    } else if (k == ".addr" && w.size() == 2 && !q[1]) {
      out.addr(w[1]);
    } else {
      return failAt("cannot read: " + line);
    }
  }
  // Has to wait for the last line, as a label may be used before it is defined. The message
  // therefore carries no line number.
  for (const auto& ref : out.refs)
    if (!out.labels.count(ref.second)) {
      if (error) *error = "label " + ref.second + " is not defined";
      return false;
    }
  return true;
}
