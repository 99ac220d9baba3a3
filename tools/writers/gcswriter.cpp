/*
 * Compresses bytes greedily: at each position it looks for the longest earlier match through hash
 * chains, and bytes without a match wait as pending literals until a copy or the end flushes them.
 * Commands are told apart by the high bits of their first byte, and a 0 byte ends the stream.
 * Empty input gives just that 0.
 */
#include "tools/writers/gcswriter.h"

#include <algorithm>

namespace {

const size_t kMaxDist = 0xFFFF;
const size_t kMaxLen = 0xFFF;
const int kChainDepth = 96;

void emitLiterals(std::vector<uint8_t>& out, const uint8_t* p, size_t n) {
  while (n > 0) {
    size_t run = std::min<size_t>(n, 0x1FFF);
    // Up to 31 literals fit a one-byte command; longer runs use 13 bits, so 1000 (0x3E8) is
    // written as 0x63 0xE8.
    if (run <= 0x1F) {
      out.push_back(uint8_t(0x40 | run));
    } else {
      out.push_back(uint8_t(0x60 | (run >> 8)));
      out.push_back(uint8_t(run & 0xFF));
    }
    out.insert(out.end(), p, p + run);
    p += run;
    n -= run;
  }
}

void emitCopy(std::vector<uint8_t>& out, size_t len, size_t dist) {
  // Length 2 is kept out of this form because its command byte would be 0, the end mark.
  if (len >= 3 && len <= 17 && dist <= 0xFF) {
    out.push_back(uint8_t(len - 2));
    out.push_back(uint8_t(dist));
  } else if (len >= 2 && len <= 17) {
    out.push_back(uint8_t(0x10 | (len - 2)));
    out.push_back(uint8_t(dist & 0xFF));
    out.push_back(uint8_t(dist >> 8));
  } else if (dist <= 0xFF) {
    out.push_back(uint8_t(0x20 | (len >> 8)));
    out.push_back(uint8_t(len & 0xFF));
    out.push_back(uint8_t(dist));
  } else {
    out.push_back(uint8_t(0x30 | (len >> 8)));
    out.push_back(uint8_t(len & 0xFF));
    out.push_back(uint8_t(dist & 0xFF));
    out.push_back(uint8_t(dist >> 8));
  }
}

}  // namespace

std::vector<uint8_t> GCSencode(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  std::vector<int> head(1 << 16, -1);
  std::vector<int> prev(size, -1);
  auto hash = [&](size_t i) { return ((data[i] << 8) ^ (data[i + 1] << 4) ^ data[i + 2]) & 0xFFFF; };
  size_t litStart = 0;
  size_t i = 0;
  auto insert = [&](size_t pos) {
    // The hash reads three bytes, so the last two positions are never entered.
    if (pos + 2 < size) {
      int h = hash(pos);
      prev[pos] = head[h];
      head[h] = int(pos);
    }
  };
  while (i < size) {
    size_t bestLen = 0, bestDist = 0;
    if (i + 2 < size) {
      int cand = head[hash(i)];
      for (int depth = 0; cand >= 0 && depth < kChainDepth; depth++, cand = prev[cand]) {
        size_t dist = i - size_t(cand);
        // Chains run from newest to oldest, so once one candidate is too far away the rest are
        // too.
        if (dist > kMaxDist) break;
        size_t len = 0;
        size_t limit = std::min(kMaxLen, size - i);
        while (len < limit && data[cand + len] == data[i + len]) len++;
        if (len > bestLen) {
          bestLen = len;
          bestDist = dist;
          if (len == limit) break;
        }
      }
    }
    // Different bytes can share a hash, so a candidate may match fewer than three bytes and is
    // then dropped.
    if (bestLen >= 3) {
      size_t lits = i - litStart;
      if (lits >= 1 && lits <= 7 && bestDist <= 0xFF && bestLen <= 17) {
        // Literals and a short near copy in one command.
        out.push_back(uint8_t(0x80 | (lits << 4) | (bestLen - 2)));
        out.insert(out.end(), data + litStart, data + i);
        out.push_back(uint8_t(bestDist));
      } else {
        emitLiterals(out, data + litStart, lits);
        emitCopy(out, bestLen, bestDist);
      }
      // Positions inside the copy are entered as well, so later data can match from the middle of
      // it.
      for (size_t k = 0; k < bestLen; k++) insert(i + k);
      i += bestLen;
      litStart = i;
    } else {
      insert(i);
      i++;
    }
  }
  emitLiterals(out, data + litStart, size - litStart);
  out.push_back(0);
  return out;
}
