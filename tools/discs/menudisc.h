#pragma once
// A small disc of the menu for tests and people, made by our own writers: the folder
// "gpmenu" with every page picture as ".gcs" (8-bit GMP-200 images of one colour whose
// colour tables hold four marked colours each, and on them every button's, hint's and
// page's name in text drawn by the platform's text service), the click sounds, the
// music and the checker; one folder per title with its program or page; the movies;
// and the HTML top and introduction pages.
#include <cstdint>
#include <string>
#include <vector>

struct MenuDiscImage {
  std::string name;  // in "gpmenu"
  int width, height;
  // The colours a page merges from it: table entries 0, 2 (the background's) and
  // count - 1 are marked; entry count is marked too, and never merged.
  int count;
};

// The pictures of the disc, in a fixed order (the pages' own, then each title's
// picture, then each movie's still).
const std::vector<MenuDiscImage>& MENUdiscImages();
// Entry i of an image's colour table as red, green, blue: the marked ones, the text's
// white (kMenuDiscInk) and black (kMenuDiscShade, as every unmarked entry). The page
// palettes never take white or black, so only the marked colours reach them.
constexpr int kMenuDiscShade = 6, kMenuDiscInk = 7;
void MENUdiscColor(const std::string& image, int entry, uint8_t rgb[3]);
// The ".gcs" file of one picture.
std::vector<uint8_t> MENUdiscPicture(const MenuDiscImage& image);

// The test disc's movies: 8x6 pictures, 30 frames at 15 a second (1.99998 s).
constexpr int kMenuMovieFrames = 30, kMenuMovieFps = 15;

struct MenuDiscOptions {
  // The sample disc's menu: movies of 160x120 for 3 s with a tune, the pages of the
  // HTML titles, the uninstaller the installer copies, the progress window's pictures
  // with their digits and texts, the ActiveMovie and DirectX installer folders.
  bool sample = false;
};
// The sample disc's movies.
constexpr int kMenuSampleMovieWidth = 160, kMenuSampleMovieHeight = 120, kMenuSampleMovieFrames = 45;

// Writes the disc under hostDir; false with a message on failure.
bool MENUwriteDisc(const std::string& hostDir, std::string* error = nullptr, const MenuDiscOptions& options = {});
