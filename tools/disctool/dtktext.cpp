/*
 * Runs the 3D game's text code from the command line: writes font images, draws a string to a PNG,
 * formats numbers, lists text cells and plays a message script. dtKtext picks a handler by the
 * first word. The font, draw and number handlers share one option parser, which accepts every
 * option it knows and leaves it to them to refuse some. Drawing and running start the display,
 * then the text layer, then load fonts, and release them in reverse at the end. During a run the
 * message code reports events to a callback, which prints them with the frame number kept in a
 * file-wide counter.
 */
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include <string>

#include "engine/act.h"
#include "engine/cnx.h"
#include "engine/gsq.h"
#include "engine/inp.h"
#include "engine/ovl.h"
#include "engine/spc.h"
#include "kyr4_1/display/msq.h"
#include "kyr4_1/tactics/appframe.h"
#include "kyr4_1/tactics/crp.h"
#include "platform/files.h"
#include "platform/lebytes.h"
#include "tools/writers/cnxwriter.h"
#include "tools/discs/kyrfake.h"
#include "tools/writers/msqasm.h"
#include "kyr4_1/display/dgl.h"
#include "kyr4_1/display/msqtext.h"
#include "platform/ddraw.h"
#include "platform/png.h"
#include "platform/text.h"
#include "tools/disctool/disctool.h"
#include "tools/disctool/dtgsqrun.h"
#include "tools/writers/fontwriter.h"

using namespace kyr;

namespace {
const char kShortUsage[] = "usage: disctool ktext font|draw|number|cells ... (disctool ktext --help)";
const char kUsage[] =
    "usage: disctool ktext font OUT --font 0|1 [--order FILE]\n"
    "       disctool ktext draw FONT TEXT OUT.png [--font 0|1] [--order FILE] [--scale X,Y]\n"
    "                           [--colour RRGGBB] [--layout 565|555]\n"
    "       disctool ktext number VALUE WIDTH [--set TEXT]\n"
    "       disctool ktext cells\n"
    "       disctool ktext run SRC [--frames N] [--var N=V] [--data IMAGE]";

struct Options {
  // A value of -1 means the option was not given: font then fails, draw falls back to font 1, and
  // number uses it to notice an option it does not take.
  int font = -1;
  std::string order;  // raw bytes, empty for the built-in one
  bool hasOrder = false;
  int scaleX = 1, scaleY = 1;
  uint32_t colour = 0xFFFFFF;
  plat::PixelFormat layout = plat::kRgb565;
  std::string set;
  // Kept apart from the text so that an empty --set still counts as given.
  bool hasSet = false;
};

// Accepts a whole decimal number from lo to hi, both included. '0x10' fails because base 10 stops
// at the x. The result is stored only on success, so a failed call leaves *out as it was.
bool number(const std::string& s, long lo, long hi, long* out) {
  char* end = nullptr;
  // strtol reports overflow only by setting errno and never clears it, so an old error would
  // otherwise look like a new one.
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end || errno || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The options after the operands; which ones are allowed is the caller's test.
bool parse(const DtArgs& args, size_t from, Options& o, std::string& err) {
  for (size_t i = from; i < args.size(); i++) {
    const std::string& a = args[i];
    // Every option takes a value, so a last word standing alone is an error whatever it is.
    if (i + 1 >= args.size()) {
      err = "unknown argument or missing value: " + a;
      return false;
    }
    const std::string& v = args[++i];
    long n;
    if (a == "--font") {
      // The comma expression sets err and makes the function return false in one statement; the
      // same form is used for the other bad values.
      if (!number(v, 0, 1, &n)) return err = "--font takes 0 or 1", false;
      o.font = int(n);
    } else if (a == "--order") {
      std::vector<uint8_t> bytes;
      if (!dtReadFile(v, bytes)) return err = "cannot read " + v, false;
      o.order.assign(bytes.begin(), bytes.end());
      // Four zero bytes follow the file's own. They count in the string's size, so orderOf hands
      // them on as part of the order.
      o.order.append(4, '\0');
      o.hasOrder = true;
    } else if (a == "--scale") {
      size_t comma = v.find(',');
      long x, y;
      // The comma test comes first because the substr calls rely on a valid position. '2,3' gives
      // 2 across and 3 down.
      if (comma == std::string::npos || !number(v.substr(0, comma), 1, 64, &x) ||
          !number(v.substr(comma + 1), 1, 64, &y))
        return err = "--scale takes X,Y (1-64 each)", false;
      o.scaleX = int(x), o.scaleY = int(y);
    } else if (a == "--colour") {
      char* end = nullptr;
      unsigned long c = std::strtoul(v.c_str(), &end, 16);
      if (v.size() != 6 || *end) return err = "--colour takes RRGGBB", false;
      o.colour = uint32_t(c);
    } else if (a == "--layout") {
      if (v == "565")
        o.layout = plat::kRgb565;
      else if (v == "555")
        o.layout = plat::kRgb555;
      else
        return err = "--layout takes 565 or 555", false;
    } else if (a == "--set") {
      // The game's text is code page 932, so the UTF-8 argument is converted before it is used as
      // digits.
      o.set = plat::utf8ToCp932(v);
      o.hasSet = true;
    } else {
      err = "unknown argument " + a;
      return false;
    }
  }
  return true;
}

// With --order the pointer leads into o.order, so it holds good only while the Options object
// lives and its string is not changed. The font number matters only for the built-in order.
const char* orderOf(const Options& o, int font, size_t* size) {
  if (o.hasOrder) {
    *size = o.order.size();
    return o.order.data();
  }
  return MSQbuiltinOrder(font, size);
}

bool endsWithCnx(const std::string& s) {
  if (s.size() < 4) return false;
  std::string e = s.substr(s.size() - 4);
  // The cast to unsigned char is needed because tolower is undefined for the negative values a
  // plain char can have with non-ASCII names.
  for (char& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
  return e == ".cnx";
}

int font(const DtArgs& args) {
  Options o;
  std::string err;
  // An empty err means too few operands, as parse sets a message whenever it fails; the short
  // usage is printed in that case. The draw and number handlers do the same.
  if (args.size() < 2 || !parse(args, 2, o, err)) return dtFail(err.empty() ? kShortUsage : err);
  if (o.font < 0 || o.hasSet) return dtFail("ktext font takes --font 0|1 and --order FILE only");
  size_t n;
  const char* order = orderOf(o, o.font, &n);
  // The name of OUT alone decides whether the image is packed.
  std::vector<uint8_t> img = FNTwrite(order, n, kFontCelWidth[o.font], kFontCelHeight[o.font], endsWithCnx(args[1]));
  // An empty image is how the writer reports that it found no host font to draw from.
  if (img.empty()) return dtFail("no font to draw the glyphs with (install fonts-ipafont-gothic or set GP25_FONT)");
  if (!dtWriteFile(args[1], img)) return dtFail("cannot write " + args[1]);
  return 0;
}

int draw(const DtArgs& args) {
  Options o;
  std::string err;
  if (args.size() < 4 || !parse(args, 4, o, err)) return dtFail(err.empty() ? kShortUsage : err);
  if (o.hasSet) return dtFail("ktext draw does not take --set");
  int row = o.font < 0 ? 1 : o.font;
  std::string path = dtMountHostFile(args[1]);
  if (path.empty()) return dtFail("cannot read " + args[1]);
  // The pixel layout is chosen before the display is started, so that the surfaces are made in it;
  // the pixel loop below reads the layout back from the layer.
  plat::ddSetDisplayFormat(o.layout);
  if (!dgl::DGLinit(dgl::DGL_FULLSCREEN | dgl::DGL_3DDEVICE) ||
      !MSQinit(kTextLayer, kTextLayerWidth, kTextLayerHeight, MSQtextCellTable(), textCellBackground)) {
    // Released here as well because the text layer can fail after the display itself has started.
    dgl::DGLrelease();
    return dtFail("the display cannot be started");
  }
  size_t n;
  const char* order = orderOf(o, row, &n);
  int cw = kFontCelWidth[row], ch = kFontCelHeight[row];
  if (!MSQloadFont(row, kFontSurface[row], path.c_str(), cw, ch, order, n)) {
    dgl::DGLrelease();
    return dtFail(args[1] + " is not a font image this loader takes");
  }
  // From here on the text is bytes in code page 932, and each character is taken as two of them.
  std::string text = plat::utf8ToCp932(args[2]);
  MSQselectFont(row);
  MSQsetScale(o.scaleX, o.scaleY);
  MSQsetColor(o.colour);
  MSQdrawString(kTextLayer, 0, 0, text.data(), int(text.size()));
  // Two bytes a character, so a string of 6 bytes gives 3 glyphs.
  int count = int(text.size() / 2);
  int stepX = o.scaleX * cw;
  for (int i = 0; i < count; i++) {
    // The bytes are passed as unsigned, since lead bytes of code page 932 are 0x81 and up and
    // would be negative in a signed char. In the result the top two bits are the page and the low
    // 14 the index: 0x4005 is page 1, index 5.
    uint16_t code = MSQglyphCode(row, uint8_t(text[2 * size_t(i)]), uint8_t(text[2 * size_t(i) + 1]));
    std::printf("glyph %d %d at %d 0\n", code >> 14, code & 0x3FFF, i * stepX);
  }
  // The picture covers what was drawn, cut to the layer. Three characters of the 10 x 20 font at
  // scale 2,2 give 60 x 40.
  int w = count * stepX < kTextLayerWidth ? count * stepX : kTextLayerWidth;
  int h = o.scaleY * ch < kTextLayerHeight ? o.scaleY * ch : kTextLayerHeight;
  int rc = 0;
  // An empty TEXT leaves nothing to write. The error is only noted in rc, so that the fonts and
  // the display are still released below.
  if (w <= 0) {
    rc = dtFail("no character to draw");
  } else {
    plat::DDSurface& l = *dgl::dglSlots[kTextLayer].surface;
    std::vector<uint8_t> rgb;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        // A layer pixel is 16 bits, hence x * 2 for the byte offset. Each channel is then widened
        // to 8 bits by the layer's own format, which makes the loop fit both 565 and 555.
        uint32_t p = LEget16(l.row(y) + x * 2);
        rgb.push_back(plat::ddChannel8(p, l.format.red));
        rgb.push_back(plat::ddChannel8(p, l.format.green));
        rgb.push_back(plat::ddChannel8(p, l.format.blue));
      }
    if (!plat::writePngRgb(args[3], w, h, rgb.data())) rc = dtFail("cannot write " + args[3]);
  }
  // The fonts go before the display, the reverse of the order they were set up in.
  MSQreleaseFonts();
  dgl::DGLrelease();
  return rc;
}

// VALUE and WIDTH are read as operands and never reach the option parser, so negative numbers
// work. Both are limited to 32 bits because they are cast down for the formatter.
int printNumber(const DtArgs& args) {
  Options o;
  std::string err;
  long value, width;
  if (args.size() < 3 || !parse(args, 3, o, err)) return dtFail(err.empty() ? kShortUsage : err);
  if (!number(args[1], INT32_MIN, INT32_MAX, &value)) return dtFail("VALUE is a signed 32-bit number");
  if (!number(args[2], INT32_MIN, INT32_MAX, &width)) return dtFail("WIDTH is a signed 32-bit number");
  if (o.font >= 0 || o.hasOrder) return dtFail("ktext number takes --set TEXT only");
  char buf[256];
  // A null set asks for the default digits. The returned length, not a terminator, decides how
  // much of the buffer is converted to UTF-8 and printed.
  int n = MSQformatNumber(buf, int32_t(value), int(width), o.hasSet ? o.set.c_str() : nullptr);
  std::printf("%s\n", plat::cp932ToUtf8(std::string(buf, size_t(n))).c_str());
  return 0;
}

int cells() {
  for (int i = 0; i < kTextCells; i++) {
    const int16_t* c = textCellTable[i];
    // One word holds the background: surface in the high 16 bits, cel in the low 16, and 0 for
    // none. 0x00030002 prints as 3:2.
    uint32_t bg = textCellBackground[i];
    std::printf("cell %d %d %d %d %d ", i, c[0], c[1], c[2], c[3]);
    if (bg)
      std::printf("bg %u:%u\n", bg >> 16, bg & 0xFFFF);
    else
      std::printf("bg none\n");
  }
  return 0;
}

// File-wide because the event callback is given only the event; runText uses it as its loop
// counter so that each printed line carries the current frame.
long gRunFrame;

// Kinds without a case here are dropped silently. The text of an event is taken by its count and
// converted to UTF-8 for the terminal.
void printEvent(const msq::MsqEvent& e) {
  switch (e.kind) {
    case msq::MSQ_EVENT_TEXT:
      std::printf("frame %ld text %d %d \"%s\"\n", gRunFrame, e.x, e.y,
                  plat::cp932ToUtf8(std::string(e.text, size_t(e.count))).c_str());
      break;
    case msq::MSQ_EVENT_OPEN:
      std::printf("frame %ld open %d\n", gRunFrame, e.cell);
      break;
    case msq::MSQ_EVENT_CLEAR:
      std::printf("frame %ld clear %d\n", gRunFrame, e.cell);
      break;
    case msq::MSQ_EVENT_END:
      std::printf("frame %ld end\n", gRunFrame);
      break;
  }
}

// Both fonts from the font writer in their built-in orders, through a scratch folder.
bool loadFonts(std::string* why) {
  std::string dir = plat::makeHostTempFolder("disctool-ktext");
  if (dir.empty()) return *why = "no scratch folder", false;
  bool ok = true;
  // Stops at the first font that fails, since ok is part of the condition.
  for (int f = 0; f < 2 && ok; f++) {
    size_t n;
    const char* order = MSQbuiltinOrder(f, &n);
    std::vector<uint8_t> img = FNTwrite(order, n, kFontCelWidth[f], kFontCelHeight[f], false);
    std::string host = dir + "/font0" + std::to_string(f) + ".bmp";
    ok = !img.empty() && dtWriteFile(host, img);
    std::string path = ok ? dtMountHostFile(host) : "";
    ok = ok && MSQloadFont(f, kFontSurface[f], path.c_str(), kFontCelWidth[f], kFontCelHeight[f], order, n);
    // Deleted in every round, whether the font loaded or not, because rmdir below removes only an
    // empty folder.
    std::remove(host.c_str());
  }
  rmdir(dir.c_str());
  if (!ok) *why = "the fonts cannot be made";
  return ok;
}

// OVLloadPacked is given packed data in both cases: an image for which CNXgetSize finds a size
// goes in as it is, and a raw one is packed first.
bool loadBank(int bank, const std::vector<uint8_t>& image) {
  std::vector<uint8_t> packed =
      CNXgetSize(image.data(), image.size()) ? image : CNXencode(image.data(), image.size());
  return OVLloadPacked(&ovlBankTable[bank], packed.data(), uint32_t(packed.size()), ovlBankTable[0].committed, 1);
}

int runText(const DtArgs& args) {
  if (args.size() < 2) return dtFail(kShortUsage);
  // Collects the command, SRC and each option not handled here, so that dtFramesOption can check
  // the remainder from index 2. A word unknown to this loop is therefore judged there.
  DtArgs rest(args.begin(), args.begin() + 2);
  std::vector<std::pair<long, long>> vars;
  std::string data;
  for (size_t i = 2; i < args.size(); i++) {
    if (i + 1 >= args.size()) return dtFail("unknown argument or missing value: " + args[i]);
    if (args[i] == "--var") {
      const std::string& v = args[++i];
      size_t eq = v.find('=');
      long n, value;
      // The part before '=' must be a valid variable index, which keeps the later write inside
      // gsqVars.
      if (eq == std::string::npos || !number(v.substr(0, eq), 0, GSQ_VARS - 1, &n) ||
          !number(v.substr(eq + 1), INT32_MIN, INT32_MAX, &value))
        return dtFail("--var takes N=V with N 0-255");
      // Pairs are kept in order and applied after the set-up, so when a variable is given twice
      // the last value wins.
      vars.emplace_back(n, value);
    } else if (args[i] == "--data") {
      data = args[++i];
    } else {
      rest.push_back(args[i]);
      rest.push_back(args[++i]);
    }
  }
  long frames = 100;
  std::string err;
  if (!dtFramesOption(rest, 2, &frames, &err)) return dtFail(err);
  std::vector<uint8_t> srcBytes, dataImage;
  // The files are read and the message text is assembled before the run is set up, so that
  // mistakes in the input are reported first.
  if (!dtReadFile(args[1], srcBytes)) return dtFail("cannot read " + args[1]);
  if (!data.empty() && !dtReadFile(data, dataImage)) return dtFail("cannot read " + data);
  MsqTextAsm text;
  if (!MSQassembleText(std::string(srcBytes.begin(), srcBytes.end()), text, &err)) return dtFail(args[1] + ": " + err);

  if (!kyrFakeStartRun()) return dtFail("the overlay banks cannot be committed");
  tac::APPstartOptions();
  // The image is made for the id of the bank it goes into; the two bank numbers on this line must
  // stay the same.
  if (!loadBank(1, text.image(ovlBankTable[1].id))) return dtFail(args[1] + " does not load into bank 1");
  // The tables are taken from bank 2 only once it is loaded, since APPtakeTables is given its
  // entries.
  if (!dataImage.empty() && (!loadBank(2, dataImage) || !tac::APPtakeTables(GSQbankEntries(2))))
    return dtFail(data + " is not a data image of 17 entries");
  // Set after the start-up calls and before the message starts, so its first frame already sees
  // these values.
  for (const auto& [n, v] : vars) gsqVars[n] = int32_t(v);
  if (!dgl::DGLinit(dgl::DGL_FULLSCREEN | dgl::DGL_3DDEVICE) ||
      !MSQinit(kTextLayer, kTextLayerWidth, kTextLayerHeight, MSQtextCellTable(), textCellBackground))
    return dtFail("the display cannot be started");
  if (!loadFonts(&err)) {
    dgl::DGLrelease();
    return dtFail(err);
  }
  // Every device acquired as the game's start-up does: the mouse buttons are keys of its pads.
  dtGsqStartInput();
  // Slots are reset and the message code registered before the start, and the event log is set
  // before it too, so that no event of the first frame is lost.
  msq::MSQresetSlots();
  msq::MSQregister();
  tac::CRPregisterMessageQueries();
  msq::MSQsetEventLog(printEvent);
  // The first word of bank 1's entry table is the address of the first label; the 0 is the list.
  msq::MSQstart(SPCread32(GSQbankEntries(1)), 0);
  uint32_t previous = 0;
  for (gRunFrame = 1; gRunFrame <= frames; gRunFrame++) {
    // The pad words as the scripts' pad operation reads them.
    INPscan();
    // The pads are read once before every logic frame, so the scripts see fresh input in that same
    // frame.
    uint32_t pad = INPgetPad(0);
    // Pressed means down now but not in the previous frame: with 0x0003 before and 0x0006 now,
    // only 0x0004 is newly pressed.
    gsqPadPressed = pad & ~previous;
    gsqPadHeld = previous = pad;
    kyrFakeRunFrames(1);
  }
  // The callback is taken off before the final dump, so no event line can fall among the variables
  // and slots.
  msq::MSQsetEventLog(nullptr);
  dtPrintScriptState(gsqVars, GSQ_VARS, 0);
  for (int i = 0; i < kMessageSlots; i++) {
    const MessageSlot& s = msq::msqSlots[i];
    // Slots without an owner are not in use and are skipped. The colour is cut to its low 24 bits
    // to print as RRGGBB.
    if (s.owner)
      std::printf("slot %d cursor %d %d delay %d font %u colour %06X\n", i, s.cursorX, s.cursorY, s.delay, s.font,
                  s.color & 0xFFFFFF);
  }
  MSQreleaseFonts();
  GSQfreeBanks();
  dgl::DGLrelease();
  return 0;
}
}  // namespace

// The 3D game's text: fonts written and drawn, numbers formatted, the text cells.
int dtKtext(const DtArgs& args) {
  if (dtWantsHelp(args)) {
    std::printf(
        "%s\n"
        "  font: writes a font image for the built-in glyph order of font 0 (20 x 20 cels) or\n"
        "    1 (10 x 20), or for the raw order string in FILE, at that font's cel size;\n"
        "    CNX-packed when OUT ends in .cnx.\n"
        "  draw: loads FONT into that font's row (font 1 by default) as the game does, draws\n"
        "    TEXT (UTF-8, stored as code page 932, so _A is a half-width A) at (0, 0) of the\n"
        "    cleared text layer, writes the rectangle it covers as a PNG and prints one line a\n"
        "    character: glyph PAGE INDEX at X Y.\n"
        "  number: prints the buffer a number prints as (field and suffix) with the default\n"
        "    digit set or TEXT.\n"
        "  cells: the 52 text cells: cell N X Y W H and bg SURFACE:CEL or bg none.\n"
        "  run: assembles the message text SRC (one item a line: label NAME, text \"...\" in\n"
        "    UTF-8, code N [B2 [B3]], .b8/.w16/.w32 V, .addr LABEL; # comments) into bank 1,\n"
        "    with --data the data image IMAGE into bank 2 as the start-up loads it, sets the\n"
        "    variables, makes the text layer and both fonts, starts the first label as a\n"
        "    message in list 0 and runs N logic frames (default 100; the pads from the\n"
        "    --input track). Prints 'frame F text X Y \"TEXT\"', 'frame F open CELL',\n"
        "    'frame F clear CELL' and 'frame F end', then every non-zero variable as\n"
        "    'var[N] = V' and each slot in use as 'slot N cursor X Y delay D font F colour\n"
        "    RRGGBB'.\n",
        kUsage);
    return 0;
  }
  if (args.empty()) return dtFail(kShortUsage);
  if (args[0] == "font") return font(args);
  if (args[0] == "draw") return draw(args);
  if (args[0] == "number") return printNumber(args);
  // This command takes no further words; with any it falls through to the short usage.
  if (args[0] == "cells" && args.size() == 1) return cells();
  if (args[0] == "run") return runText(args);
  return dtFail(kShortUsage);
}
