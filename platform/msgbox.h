#pragma once
// Message boxes: caption, text, a button set, an icon and the modality.
#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Style bits, as the programs pass them.
enum : uint32_t {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_BUTTONMASK = 0xF,
  MB_ICONHAND = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONASTERISK = 0x40,
  MB_ICONMASK = 0xF0,
  MB_SYSTEMMODAL = 0x1000,
  MB_TASKMODAL = 0x2000,
};

// The answers.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Shows a box (caption and text in code page 932) and returns the button pressed.
int messageBox(const std::string& caption, const std::string& text, uint32_t style);

struct ShownBox {
  std::string caption;
  std::string text;
  uint32_t style;
  int answer;
  bool overMain = false;  // the program's main window was on show under it
};

// The boxes shown so far (the latest ten thousand at least), and their clearing.
const std::vector<ShownBox>& boxesShown();
void clearBoxesShown();

// The first button of a style (the default answer) and its cancelling one.
int firstButton(uint32_t style);
int cancelButton(uint32_t style);
// The buttons of a style from left to right (up to three); their count.
int boxButtons(uint32_t style, int ids[3]);
// A button's word as the system shows it (code page 932, '&' before the letter that
// presses it): a Japanese system's where the programs see Japanese (GP25_LANGID 0x411,
// the words their texts ask the user to click), else English.
std::string boxButtonText(int id);
std::string boxButtonText(int id, bool japanese);

}  // namespace plat
