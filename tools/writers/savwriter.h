#pragma once
// Builds and reads the 2D game's saves: "system.sav" (17 words), the slot files
// ("ZUVARU2", the complemented key) and the previous episode's cleared saves
// ("ZUVARU1", the key itself), with their scrambled, summed data words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class SavKind { System, Slot, Cleared };
// The files' sizes and data words.
constexpr size_t SAVW_SYSTEM_BYTES = 68, SAVW_SLOT_BYTES = 16680, SAVW_CLEARED_BYTES = 16552;
constexpr int SAVW_SLOT_WORDS = 4096 + 64, SAVW_CLEARED_WORDS = 4096 + 32;

struct SavFile {
  SavKind kind = SavKind::Slot;
  std::string tag = "ZUVARU2";  // slot and cleared saves
  uint32_t key = 0;             // k as the game used it
  uint32_t date[5] = {1999, 4, 1, 12, 30};
  std::vector<uint32_t> words;  // system: 17; slot: 4096 + 64; cleared: 4096 + 32
  bool sumOk = true;            // the reader's verdict
};

// A file of the kind with zero data words (the system file's defaults).
SavFile SAVWnew(SavKind kind);
std::vector<uint8_t> SAVWbuild(const SavFile& f);
// The kind from the size; false with a message for another size.
bool SAVWread(const std::vector<uint8_t>& file, SavFile& f, std::string* error);
