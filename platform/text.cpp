/*
 * Converts strings between code page 932 and UTF-8 through iconv, and splits and compares code
 * page 932 text without mistaking the second byte of a two-byte character for a separator or a
 * letter. Both conversions hand pure ASCII back unchanged and share convert for the rest.
 */
#include "platform/text.h"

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
      // Growing may move the buffer, so the write position is kept as an offset and dst is rebuilt
      // from it; src and srcLeft already stand past what was converted.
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
      // strchr would also match the zero that ends separators, so the test above leaves zero bytes
      // in the part.
      out.push_back(cur);
      cur.clear();
    } else {
      cur += char(c);
    }
  }
  // Pushed even when empty: "a," split at "," gives "a" and "", and an empty text gives one empty
  // part.
  out.push_back(cur);
  return out;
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
