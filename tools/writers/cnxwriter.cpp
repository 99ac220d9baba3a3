/*
 * Compresses data into a CNX stream of literals, literal runs and back references. The encoder
 * walks the input once, looking up earlier places with the same four bytes, and holds unmatched
 * bytes back until a match, a segment end or the end of input flushes them. Groups packs the
 * resulting two-bit codes into control bytes placed ahead of their operands.
 */
#include "tools/writers/cnxwriter.h"

#include <algorithm>

namespace {

// A reference is 16 bits: 11 for distance - 1 and 5 for length - 4, which sets these limits.
const size_t kWindow = 2048;  // distances 1..2048
const size_t kMinLen = 4;
const size_t kMaxLen = 35;
const int kChainDepth = 64;

// Collects codes four to a control byte.
class Groups {
 public:
  explicit Groups(std::vector<uint8_t>& out) : out_(out) {}
  void code(int c, std::initializer_list<uint8_t> items) { code(c, items.begin(), items.size()); }
  void code(int c, const uint8_t* items, size_t n) {
    if (codes_ == 0) {
      // The control byte is reserved before its operands and filled as codes arrive, the first
      // code in the lowest two bits.
      controlAt_ = out_.size();
      out_.push_back(0);
    }
    out_[controlAt_] |= uint8_t(c << (codes_ * 2));
    out_.insert(out_.end(), items, items + n);
    codes_ = (codes_ + 1) & 3;
    any_ = true;
  }
  // Ends the segment: a skip of 0 closes a part-filled group, then the end byte.
  void endSegment() {
    // A full last group needs no skip. An empty segment does, and comes out as three zero bytes:
    // control, skip and end.
    if (!any_ || codes_ != 0) code(0, {0});
    out_.push_back(0);
    codes_ = 0;
    any_ = false;
  }

 private:
  std::vector<uint8_t>& out_;
  size_t controlAt_ = 0;
  int codes_ = 0;
  bool any_ = false;
};

}  // namespace

std::vector<uint8_t> CNXwrap(const std::vector<uint8_t>& stream, uint32_t unpackedSize) {
  std::vector<uint8_t> out = {'C', 'N', 'X', 2, 0, 0, 0, 0, 0, 0, 0, 0};
  // The size goes in high byte first.
  out.push_back(uint8_t(unpackedSize >> 24));
  out.push_back(uint8_t(unpackedSize >> 16));
  out.push_back(uint8_t(unpackedSize >> 8));
  out.push_back(uint8_t(unpackedSize));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

std::vector<uint8_t> CNXencode(const uint8_t* data, size_t size, size_t segmentSize) {
  std::vector<uint8_t> stream;
  Groups g(stream);
  std::vector<int> head(1 << 14, -1);
  std::vector<int> prev(size, -1);
  auto hash = [&](size_t i) {
    return ((data[i] * 2654435761u) ^ (data[i + 1] << 7) ^ (data[i + 2] << 3) ^ data[i + 3]) & 0x3FFF;
  };
  auto insert = [&](size_t pos) {
    // The hash reads four bytes, so the last three positions are never entered.
    if (pos + kMinLen <= size) {
      unsigned h = hash(pos);
      prev[pos] = head[h];
      head[h] = int(pos);
    }
  };
  size_t litStart = 0;
  auto flushLiterals = [&](size_t end) {
    while (litStart < end) {
      // A run's count is one byte: 300 literals become runs of 255 and 45, while 256 become a run
      // of 255 and a single literal.
      size_t n = std::min<size_t>(end - litStart, 255);
      if (n == 1)
        g.code(1, data + litStart, 1);
      else {
        g.code(3, {uint8_t(n)});
        // The count byte and the run belong to the same code.
        stream.insert(stream.end(), data + litStart, data + litStart + n);
      }
      litStart += n;
    }
  };
  size_t segmentEnd = segmentSize ? segmentSize : size;
  size_t i = 0;
  while (i < size) {
    // Stopping at the segment's end keeps a match from crossing it; the source may still lie in an
    // earlier segment.
    size_t limit = std::min({kMaxLen, size - i, segmentEnd - i});
    size_t bestLen = 0, bestDist = 0;
    if (i + kMinLen <= size) {
      int cand = head[hash(i)];
      for (int depth = 0; cand >= 0 && depth < kChainDepth; depth++, cand = prev[cand]) {
        size_t dist = i - size_t(cand);
        // Chains run from newest to oldest, so all further candidates are too far as well.
        if (dist > kWindow) break;
        size_t len = 0;
        while (len < limit && data[cand + len] == data[i + len]) len++;
        // A tie keeps the nearer match, found first.
        if (len > bestLen) {
          bestLen = len;
          bestDist = dist;
          if (len == limit) break;
        }
      }
    }
    if (bestLen >= kMinLen) {
      flushLiterals(i);
      // Distance 10 and length 6 give 9 << 5 | 2 = 0x0122, stored as 01 22.
      unsigned v = unsigned(bestDist - 1) << 5 | unsigned(bestLen - kMinLen);
      g.code(2, {uint8_t(v >> 8), uint8_t(v)});
      // Places inside the match are entered too, so later data can refer to them.
      for (size_t k = 0; k < bestLen; k++) insert(i + k);
      i += bestLen;
      litStart = i;
    } else {
      insert(i);
      i++;
    }
    // Literals must go out before the segment is ended. The last segment is closed after the loop
    // instead, hence i < size.
    if (i == segmentEnd && i < size) {
      flushLiterals(i);
      g.endSegment();
      segmentEnd = std::min(size, segmentEnd + segmentSize);
    }
  }
  flushLiterals(size);
  g.endSegment();
  return CNXwrap(stream, uint32_t(size));
}
