/*
 * Serves INI values without a cache: each call reads the whole file into lines with readLines()
 * and searches them with findKey(). The two getters go through lookup() and fall back to the
 * caller's default when it finds nothing. The writer uses the same search, but also the section
 * end that findKey() reports, to change, insert or append a line before it writes the whole list
 * back.
 */
#include "platform/profile.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/text.h"

namespace plat {

namespace {

std::string pathOf(const std::string& file) {
  bool bare = file.find('\\') == std::string::npos && file.find('/') == std::string::npos &&
              file.find(':') == std::string::npos;
  return bare ? windowsDir() + "\\" + file : file;
}

// A file that cannot be opened gives no lines, just as an empty one does; this is how a write to a
// new name starts from nothing.
std::vector<std::string> readLines(const std::string& file) {
  std::vector<std::string> lines;
  File* f = fileOpen(pathOf(file));
  if (!f) return lines;
  std::string text(size_t(fileSize(f)), '\0');
  size_t got = 0;
  if (!text.empty()) fileRead(f, text.data(), text.size(), &got);
  fileClose(f);
  // A short read leaves zero bytes at the end, which would otherwise be taken for text.
  text.resize(got);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Text after the closing bracket is ignored, and blanks inside the brackets stay part of the name.
bool sectionName(const std::string& line, std::string* name) {
  std::string t = trim(line);
  if (t.size() < 2 || t[0] != '[') return false;
  size_t close = t.find(']');
  if (close == std::string::npos) return false;
  *name = t.substr(1, close - 1);
  return true;
}

// The line index of the key in the section, -1 when absent; *sectionEnd the line after
// the section's last (-1 when the section is absent).
int findKey(const std::vector<std::string>& lines, const std::string& section, const std::string& key,
            int* sectionEnd) {
  bool in = false;
  *sectionEnd = -1;
  for (size_t i = 0; i < lines.size(); i++) {
    std::string name;
    if (sectionName(lines[i], &name)) {
      // The next header ends the search, so of two sections with the same name only the first is
      // read or written.
      if (in) return -1;
      in = equalNoCase(name, section);
      if (in) *sectionEnd = int(i) + 1;
      continue;
    }
    if (!in) continue;
    // Blank lines do not move the end, so a new key lands before the blank line that parts two
    // sections: with "[One]", "x=1", "", "[Two]" the end is 2, just after x=1.
    if (!trim(lines[i]).empty()) *sectionEnd = int(i) + 1;
    size_t eq = lines[i].find('=');
    if (eq != std::string::npos && equalNoCase(trim(lines[i].substr(0, eq)), key)) return int(i);
  }
  return -1;
}

// True with an empty text means the key is there without a value: the integer getter then takes
// its default, the string getter returns "".
bool lookup(const std::string& section, const std::string& key, const std::string& file, std::string* value) {
  std::vector<std::string> lines = readLines(file);
  int end = 0;
  int at = findKey(lines, section, key, &end);
  if (at < 0) return false;
  *value = trim(lines[size_t(at)].substr(lines[size_t(at)].find('=') + 1));
  return true;
}

}  // namespace

uint32_t getPrivateProfileInt(const std::string& section, const std::string& key, int32_t defaultValue,
                              const std::string& file) {
  std::string v;
  if (!lookup(section, key, file, &v) || v.empty()) return uint32_t(defaultValue);
  size_t i = 0;
  bool negative = false;
  if (v[0] == '-' || v[0] == '+') {
    negative = v[0] == '-';
    i = 1;
  }
  // Unsigned arithmetic wraps modulo 2^32, so "-32" gives 0xFFFFFFE0.
  uint32_t n = 0;
  if (v.size() > i + 1 && v[i] == '0' && (v[i + 1] == 'x' || v[i + 1] == 'X')) {
    // Setting bit 0x20 folds A-F to a-f: "0x1F" gives 1 * 16 + 15 = 31.
    for (i += 2; i < v.size() && std::isxdigit(static_cast<unsigned char>(v[i])); i++)
      n = n * 16 + uint32_t(std::isdigit(static_cast<unsigned char>(v[i])) ? v[i] - '0' : (v[i] | 0x20) - 'a' + 10);
  } else {
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; i++) n = n * 10 + uint32_t(v[i] - '0');
  }
  return negative ? 0u - n : n;
}

size_t getPrivateProfileString(const std::string& section, const std::string& key, const char* defaultValue,
                               char* out, size_t size, const std::string& file) {
  // A size of 0 has to stop here, since size - 1 below would wrap to a huge limit.
  if (!out || size == 0) return 0;
  std::string v;
  if (!lookup(section, key, file, &v)) v = defaultValue ? defaultValue : "";
  size_t n = 0;
  while (n < v.size()) {
    size_t len = isLeadByte(static_cast<unsigned char>(v[n])) && n + 1 < v.size() ? 2 : 1;
    if (n + len > size - 1) break;
    n += len;
  }
  std::memcpy(out, v.data(), n);
  out[n] = '\0';
  return n;
}

bool writePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file) {
  std::vector<std::string> lines = readLines(file);
  int end = 0;
  int at = findKey(lines, section, key, &end);
  std::string line = key + "=" + value;
  if (at >= 0) {
    // The key keeps the spelling it has in the file.
    std::string& old = lines[size_t(at)];
    old = trim(old.substr(0, old.find('='))) + "=" + value;
  } else if (end >= 0) {
    lines.insert(lines.begin() + end, line);
  } else {
    // The parting blank line is added only after a line with text, so a new file starts directly
    // with its header.
    if (!lines.empty() && !trim(lines.back()).empty()) lines.push_back("");
    lines.push_back("[" + section + "]");
    lines.push_back(line);
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return writeFileReplacing(pathOf(file), text.data(), text.size());
}

}  // namespace plat
