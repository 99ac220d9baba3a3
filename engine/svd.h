#pragma once
// Save images: one image in memory, filled word by word and written to a numbered
// slot file in the game's save folder (or to a memory copy), and read back in the
// same order. One source for both games; the program picks its build with SVDinit.
#include <cstdint>

enum SvdBuildKind {
  SVD_BUILD_3D,  // 8340-byte image, "Kyr4_1_0.dat", memory slot 100, byte blocks
  SVD_BUILD_2D,  // 4096-byte image, "save0.dat", memory slots 100-102
};

// The stores the flag and variable operations address, and the save folder (the
// program's own 260-character buffer, read at every write; empty: nothing is saved).
struct SvdStores {
  uint32_t* flags;      // flag bit n in word n / 32, bit n % 32
  uint32_t flagCount;   // number of flag bits
  int32_t* vars;
  uint32_t varCount;
  const char* saveFolder;
};

constexpr uint32_t SVD_IMAGE_WORDS_MAX = 2085;
constexpr int SVD_MEMORY_SLOT = 100;

// Chooses the build and its stores; clears the image, the stamps, the memory copies.
void SVDinit(SvdBuildKind kind, const SvdStores& stores);
// The 3D game's build over gsqFlags, gsqVars and appSaveFolder (also the start state).
void SVDinitKyr();
SvdBuildKind SVDbuild();
// 1 when the game has a save folder (the save instructions test it before they begin).
int SVDhasSaveFolder();

// Starts a new image for slot: stamps it with the local time, cursor 4. 0 for a slot
// number the build has no file or memory copy for (the image is then refused by SVDwrite).
int SVDbegin(int slot);
// Append to the image at the cursor; 0 (nothing appended) when the range is outside
// the stores or the item would pass the end of the image.
int SVDputBytes(const void* source, uint32_t length);
int SVDputFlags(uint32_t first, uint32_t last);
int SVDputVars(uint32_t first, uint32_t last);
// Word 0 = the used length; the used part goes to the slot's memory copy or file.
// 0 when it could not be written (the previous file is then left as it was).
int SVDwrite();
// Copies slot a's file over slot b's when a's exists; 1 when copied.
int SVDcopySlot(int a, int b);
// Loads slot's image (a missing file gives the empty image, stamps all 0); cursor 4.
// 1 when an image was read.
int SVDread(int slot);
int SVDgetFlags(uint32_t first, uint32_t last);
int SVDgetVars(uint32_t first, uint32_t last);
// Returns the words advanced, 0 when refused.
uint32_t SVDgetBytes(void* destination, uint32_t length);
// 0 year, 1 month, 2 day, 3 hour, 4 minute, 5 second; other fields 0.
int SVDgetStamp(int field);

// The Windows path of slot's file ("" for a memory slot or no save folder).
const char* SVDslotPath(int slot);
// The image as it stands, and the cursor (word index).
const uint32_t* SVDimage();
uint32_t SVDimageWords();
uint32_t SVDcursor();
