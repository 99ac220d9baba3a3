/*
 * Converts between a SavFile and the bytes of a save. A system save is 17 bare words; the other
 * kinds have a 40-byte header and data words XORed with a running key. SAVWbuild and SAVWread step
 * that key in the same way and sum the plain words, so a change to one needs the same change in
 * the other.
 */
#include "tools/writers/savwriter.h"

#include <cstring>

#include "platform/lebytes.h"

SavFile SAVWnew(SavKind kind) {
  SavFile f;
  f.kind = kind;
  if (kind == SavKind::System) {
    f.words.assign(17, 0);
    f.words[0] = f.words[1] = 127;
    f.words[2] = 5;
    f.words[3] = 2;
  } else {
    f.tag = kind == SavKind::Slot ? "ZUVARU2" : "ZUVARU1";
    f.words.assign(kind == SavKind::Slot ? SAVW_SLOT_WORDS : SAVW_CLEARED_WORDS, 0);
  }
  return f;
}

std::vector<uint8_t> SAVWbuild(const SavFile& f) {
  if (f.kind == SavKind::System) {
    std::vector<uint8_t> b(SAVW_SYSTEM_BYTES, 0);
    for (size_t i = 0; i < 17 && i < f.words.size(); i++) LEput32(b, 4 * i, f.words[i]);
    return b;
  }
  std::vector<uint8_t> b(40 + 4 * f.words.size(), 0);
  // Copies at most 7 bytes, so the eighth stays NUL.
  std::memcpy(b.data(), f.tag.c_str(), std::min<size_t>(f.tag.size(), 7));
  uint32_t r = f.key, sum = 0;
  // Word i is XORed with key * (i + 1), modulo 2^32: a key of 3 gives the masks 3, 6, 9.
  for (size_t i = 0; i < f.words.size(); i++, r += f.key) {
    LEput32(b, 40 + 4 * i, f.words[i] ^ r);
    sum += f.words[i];
  }
  LEput32(b, 8, sum);
  LEput32(b, 12, f.kind == SavKind::Slot ? ~f.key : f.key);
  for (int i = 0; i < 5; i++) LEput32(b, 16 + 4 * i, f.date[i]);
  return b;
}

bool SAVWread(const std::vector<uint8_t>& file, SavFile& f, std::string* error) {
  f = SavFile();
  if (file.size() == SAVW_SYSTEM_BYTES) {
    f.kind = SavKind::System;
    for (size_t i = 0; i < 17; i++) f.words.push_back(LEget32(file, 4 * i));
    return true;
  }
  if (file.size() != SAVW_SLOT_BYTES && file.size() != SAVW_CLEARED_BYTES) {
    if (error) *error = "not the size of a 2D save (68, 16680 or 16552 bytes)";
    return false;
  }
  f.kind = file.size() == SAVW_SLOT_BYTES ? SavKind::Slot : SavKind::Cleared;
  f.tag.assign(reinterpret_cast<const char*>(file.data()), strnlen(reinterpret_cast<const char*>(file.data()), 8));
  f.key = f.kind == SavKind::Slot ? ~LEget32(file, 12) : LEget32(file, 12);
  for (int i = 0; i < 5; i++) f.date[i] = LEget32(file, 16 + 4 * i);
  // A slot file gives (16680 - 40) / 4 = 4160 words.
  size_t n = (file.size() - 40) / 4;
  uint32_t r = f.key, sum = 0;
  for (size_t i = 0; i < n; i++, r += f.key) {
    f.words.push_back(LEget32(file, 40 + 4 * i) ^ r);
    sum += f.words.back();
  }
  // A wrong sum does not fail the read; the words are kept and the caller has to look at sumOk.
  f.sumOk = sum == LEget32(file, 8);
  return true;
}
