#include "platform/text.h"

#include <cctype>

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace plat {

namespace {

std::string convert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == (iconv_t)-1) return in;
  std::string out;
  out.resize(in.size() * 4 + 8);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != (size_t)-1) break;
    if (errno == E2BIG) {
      size_t used = dst - out.data();
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // An unconvertible byte becomes '?' so that a bad name is still visible.
    if (dstLeft == 0) break;
    *dst++ = '?';
    dstLeft--;
    src++;
    srcLeft--;
  }
  out.resize(dst - out.data());
  iconv_close(cd);
  return out;
}

}  // namespace

std::string cp932ToUtf8(const std::string& s) {
  bool ascii = true;
  for (unsigned char c : s) ascii = ascii && c < 0x80;
  return ascii ? s : convert("UTF-8", "CP932", s);
}

std::string utf8ToCp932(const std::string& s) {
  bool ascii = true;
  for (unsigned char c : s) ascii = ascii && c < 0x80;
  return ascii ? s : convert("CP932", "UTF-8", s);
}

bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::vector<std::string> splitCp932(const std::string& s, const char* separators) {
  std::vector<std::string> out;
  std::string cur;
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char c = s[i];
    if (isLeadByte(c) && i + 1 < s.size()) {
      cur += s[i];
      cur += s[++i];
    } else if (c && std::strchr(separators, c)) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += char(c);
    }
  }
  out.push_back(cur);
  return out;
}

std::vector<std::string> wrapCp932(const std::string& s, size_t width) {
  std::vector<std::string> lines;
  if (width == 0) width = 1;
  size_t at = 0;
  while (at < s.size()) {
    // The line's bytes and columns, and where its last run of one-byte letters and
    // digits began (npos: the line does not end in one).
    size_t n = 0, cols = 0, word = std::string::npos;
    bool inWord = false;
    while (at + n < s.size()) {
      unsigned char c = uint8_t(s[at + n]);
      size_t step = isLeadByte(c) && at + n + 1 < s.size() ? 2 : 1;
      bool letter = step == 1 && std::isalnum(c);
      if (cols + step > width && n > 0) {
        // A break inside a one-byte word goes back to the word's start, when that
        // leaves something on this line.
        if (letter && inWord && word > 0) n = word;
        break;
      }
      if (letter && !inWord) word = n;
      inWord = letter;
      n += step, cols += step;
    }
    lines.push_back(s.substr(at, n));
    at += n;
  }
  return lines;
}

std::string asciiLower(const std::string& s) {
  std::string r = s;
  for (size_t i = 0; i < r.size(); i++) {
    unsigned char c = r[i];
    if (isLeadByte(c) && i + 1 < r.size()) {
      i++;  // the trail byte of a two-byte character is never a letter
      continue;
    }
    if (c >= 'A' && c <= 'Z') r[i] = char(c - 'A' + 'a');
  }
  return r;
}

bool equalNoCase(const std::string& a, const std::string& b) { return asciiLower(a) == asciiLower(b); }

}  // namespace plat
