/*
 * Reads a text track of input changes and plays it frame by frame. loadInputTrack parses the whole
 * text into gTrack; each inputStep then applies the lines that have come due to the shared
 * live::input() state. A line is a frame number followed by words such as "+LMB" or "joy0.x=500",
 * and '#' starts a remark. gNext and gFrame hold the place in the track, and loading or clearing
 * sets both back to 0.
 */
#include "platform/backend/headless/headless_input.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/backend/headless/headless_clock.h"
#include "platform/backend/input_live.h"
#include "platform/input.h"
#include "platform/text.h"

namespace plat::headless {

namespace {
bool gInputFails = false;

enum class Op { Key, Button, Move, At, JoyAxis, JoyButton, JoyFf, JoyName, JoyAxes, JoyButtons, Joys, Lost, Focus, Stall };

// The op decides which fields count: "+joy1.b4" is a 1, b 4, v 1, and "at=10,20" is v 10, w 20.
struct Change {
  Op op;
  int a = 0, b = 0;  // key code / button / joystick; axis or button number
  int64_t v = 0, w = 0;
  std::string text;
};

struct Line {
  uint32_t frame;
  std::vector<Change> changes;
};

std::vector<Line> gTrack;
// The first line not yet applied; gFrame is the frame the next inputStep plays.
size_t gNext = 0;
uint32_t gFrame = 0;

// In the order of the axes array in apply; the last, "pov", is handled apart there.
constexpr const char* kAxes[] = {"x", "y", "z", "rx", "ry", "rz", "s0", "s1", "pov"};
constexpr int kAxisCount = 9;
constexpr int64_t kMaxStallMs = 3600000;  // an hour

bool parseInt(const std::string& s, int64_t& out) {
  if (s.empty()) return false;
  // Decimal, or hexadecimal with 0x; a leading zero is not octal.
  bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  char* end = nullptr;
  out = std::strtoll(s.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
  // The whole text must be used up and hold at least one digit, so "12a" and "0x" are refused.
  return *end == 0 && end != s.c_str() + (hex ? 2 : 0);
}

bool parsePair(const std::string& s, int64_t& a, int64_t& b) {
  size_t comma = s.find(',');
  return comma != std::string::npos && parseInt(s.substr(0, comma), a) && parseInt(s.substr(comma + 1), b);
}

// "joyN" with N 0-15 at the start of s; the rest after the dot goes to *field.
bool parseJoy(const std::string& s, int& joy, std::string* field) {
  if (s.compare(0, 3, "joy") != 0) return false;
  size_t dot = s.find('.');
  int64_t n;
  // In "joy12.pov" the dot is at 5, so the two characters from 3 on are the number.
  if (!parseInt(s.substr(3, dot == std::string::npos ? std::string::npos : dot - 3), n) || n < 0 ||
      n >= kMaxJoysticks)
    return false;
  joy = int(n);
  if (field) *field = dot == std::string::npos ? "" : s.substr(dot + 1);
  return true;
}

// Reads one word, which is never empty because it comes from a stream. On false c may be half
// filled, and the loader drops it.
bool parseToken(const std::string& t, Change& c) {
  if (t[0] == '+' || t[0] == '-') {
    bool down = t[0] == '+';
    std::string name = t.substr(1);
    c.v = down;
    static const char* kButtons[] = {"LMB", "RMB", "MMB"};
    for (int i = 0; i < 3; i++)
      if (equalNoCase(name, kButtons[i])) {
        c.op = Op::Button;
        c.a = i;
        return true;
      }
    std::string field;
    // Tried before the key names: once the joystick number is read, a bad button part fails the
    // word.
    if (parseJoy(name, c.a, &field)) {
      int64_t b;
      c.op = Op::JoyButton;
      // The number goes into c.b only after its range is checked, as it later indexes the buttons.
      return field.size() > 1 && field[0] == 'b' && parseInt(field.substr(1), b) && b >= 0 && b < 32 &&
             (c.b = int(b), true);
    }
    c.op = Op::Key;
    c.a = keyCodeByName(name);
    return c.a > 0;
  }
  size_t eq = t.find('=');
  std::string key = t.substr(0, eq), val = eq == std::string::npos ? "" : t.substr(eq + 1);
  if (key == "lost") {
    c.op = Op::Lost;
    c.a = -1;  // every device
    if (val.empty()) return true;
    if (val == "keyboard") return c.a = 0, true;
    if (val == "mouse") return c.a = 1, true;
    // For a joystick b holds which one; apply tells the devices apart by a.
    c.a = 2;
    return parseJoy(val, c.b, nullptr);
  }
  if (eq == std::string::npos) return false;
  // The comma sets the op first; the result returned is whether the value could be read.
  if (key == "move") return c.op = Op::Move, parsePair(val, c.v, c.w);
  if (key == "at") return c.op = Op::At, parsePair(val, c.v, c.w);
  if (key == "focus") return c.op = Op::Focus, parseInt(val, c.v);
  // The upper limit also lets apply narrow the value to 32 bits without loss.
  if (key == "stall") return c.op = Op::Stall, parseInt(val, c.v) && c.v >= 0 && c.v <= kMaxStallMs;
  if (key == "joys") return c.op = Op::Joys, parseInt(val, c.v) && c.v >= 0 && c.v <= kMaxJoysticks;
  std::string field;
  if (!parseJoy(key, c.a, &field)) return false;
  if (field == "name") return c.op = Op::JoyName, c.text = val, !val.empty();
  if (field == "ff") return c.op = Op::JoyFf, parseInt(val, c.v);
  if (field == "axes") return c.op = Op::JoyAxes, parseInt(val, c.v) && c.v >= 0 && c.v <= 8;
  if (field == "buttons") return c.op = Op::JoyButtons, parseInt(val, c.v) && c.v >= 0 && c.v <= 32;
  for (int i = 0; i < kAxisCount; i++)
    if (field == kAxes[i]) return c.op = Op::JoyAxis, c.b = i, parseInt(val, c.v);
  return false;
}

// Plugs in every joystick up to j, so naming joy2 brings joy0 and joy1 too. One already attached
// keeps its state. j must be below kMaxJoysticks, which parseJoy ensures.
live::Joystick& attach(int j) {
  live::Input& in = live::input();
  for (int i = 0; i <= j; i++) {
    if (!in.joys[i].attached) {
      in.joys[i] = live::Joystick{};
      in.joys[i].attached = true;
      in.joys[i].state = centredJoystick();
    }
  }
  return in.joys[j];
}

void apply(const Change& c) {
  live::Input& in = live::input();
  uint8_t bit = c.v ? 0x80 : 0;
  switch (c.op) {
    case Op::Key: live::keyEvent(int(c.a), bit != 0, false); break;
    case Op::Button: live::buttonEvent(int(c.a), bit != 0); break;
    case Op::Move: {
      // Motion and the cursor are 32-bit words: a track's far-out values wrap.
      auto add = [](int32_t a, int64_t b) { return int32_t(uint32_t(a) + uint32_t(uint64_t(b))); };
      in.dx = add(in.dx, c.v);
      in.dy = add(in.dy, c.w);
      in.cursorX = add(in.cursorX, c.v);
      in.cursorY = add(in.cursorY, c.w);
      live::notify(live::Event{live::EventKind::Motion});
      break;
    }
    case Op::At:
      // Unlike a move, this leaves dx and dy alone: the cursor jumps without relative motion.
      in.cursorX = int32_t(c.v);
      in.cursorY = int32_t(c.w);
      live::notify(live::Event{live::EventKind::Motion});
      break;
    case Op::JoyAxis: {
      JoystickState& s = attach(c.a).state;
      int32_t v = int32_t(c.v);
      int32_t* axes[] = {&s.x, &s.y, &s.z, &s.rx, &s.ry, &s.rz, &s.slider[0], &s.slider[1]};
      // Indexes 0 to 7 are in the array and 8 is the pov, an unsigned word: -1 is stored as
      // 0xFFFFFFFF.
      if (c.b < 8)
        *axes[c.b] = v;
      else
        s.pov[0] = uint32_t(v);
      break;
    }
    case Op::JoyButton: attach(c.a).state.buttons[c.b] = bit; break;
    case Op::JoyFf: attach(c.a).forceFeedback = c.v != 0; break;
    case Op::JoyAxes: attach(c.a).axes = int(c.v); break;
    case Op::JoyButtons: attach(c.a).buttons = int(c.v); break;
    case Op::JoyName: attach(c.a).name = c.text; break;
    case Op::Joys:
      // "joys=2" keeps 0 and 1 and unplugs the rest; a later change to an unplugged one attaches
      // it afresh.
      for (int i = 0; i < kMaxJoysticks; i++) {
        if (i < c.v)
          attach(i);
        else
          in.joys[i].attached = false;
      }
      break;
    case Op::Lost:
      if (c.a < 0 || c.a == 0) live::loseInput(InputDevice::Keyboard, 0);
      if (c.a < 0 || c.a == 1) live::loseInput(InputDevice::Mouse, 0);
      for (int i = 0; i < kMaxJoysticks; i++)
        if (c.a < 0 || (c.a == 2 && c.b == i)) live::loseInput(InputDevice::Joystick, i);
      break;
    case Op::Focus: live::setForeground(c.v != 0); break;
    // The frame's input scan comes before its logic: the time is lost there, as a slow
    // machine or a stalled process loses it.
    case Op::Stall: advanceClock(uint32_t(c.v)); break;
  }
}

}  // namespace

bool loadInputTrack(const std::string& text, std::string* error) {
  // Filled apart from gTrack, so a text that fails leaves the current track and its place
  // untouched.
  std::vector<Line> track;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  int64_t last = 0;
  while (std::getline(in, raw)) {
    lineNo++;
    size_t hash = raw.find('#');
    if (hash != std::string::npos) raw.resize(hash);
    std::istringstream words(raw);
    std::string first, tok;
    if (!(words >> first)) continue;
    Line line;
    int64_t frame;
    auto fail = [&](const std::string& what) {
      if (error) *error = "input track line " + std::to_string(lineNo) + ": " + what;
      return false;
    };
    if (!parseInt(first, frame) || frame < 0 || frame > 0xFFFFFFFFll) return fail("a frame number first");
    // Equal frames are allowed. inputStep relies on the order, since it stops at the first line
    // not yet due.
    if (frame < last) return fail("frames must not go back");
    last = frame;
    line.frame = uint32_t(frame);
    while (words >> tok) {
      Change c{};
      if (!parseToken(tok, c)) return fail("cannot read '" + tok + "'");
      line.changes.push_back(c);
    }
    track.push_back(std::move(line));
  }
  gTrack = std::move(track);
  gNext = 0;
  gFrame = 0;
  // Every joystick the track names is plugged in from the start, with its name and
  // force feedback; its axes and buttons change at their frames.
  for (const Line& l : gTrack)
    for (const Change& c : l.changes) {
      // An axis or button only plugs its joystick in here. The settings in the next line are
      // applied now and again at their frame, so of two names for one joystick the later holds at
      // first.
      if (c.op == Op::JoyAxis || c.op == Op::JoyButton) attach(c.a);
      if (c.op == Op::JoyFf || c.op == Op::JoyName || c.op == Op::JoyAxes || c.op == Op::JoyButtons) apply(c);
    }
  return true;
}

bool loadInputTrackFile(const std::string& path, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (error) *error = "cannot read the input track " + path;
    return false;
  }
  std::stringstream text;
  text << f.rdbuf();
  return loadInputTrack(text.str(), error);
}

// Forgets the track only: keys it left down and joysticks it plugged in stay as they are.
void clearInputTrack() {
  gTrack.clear();
  gNext = 0;
  gFrame = 0;
}

void inputStep() {
  live::Input& in = live::input();
  // Motion belongs to the frame it was given for.
  in.dx = in.dy = 0;
  // With lines for frames 0 and 3, the first call applies one and the fourth call the other.
  while (gNext < gTrack.size() && gTrack[gNext].frame <= gFrame) {
    for (const Change& c : gTrack[gNext].changes) apply(c);
    gNext++;
  }
  gFrame++;
}

uint32_t inputSteps() { return gFrame; }

void setInputFails(bool fails) { gInputFails = fails; }
bool inputStart() { return !gInputFails; }

// Looks only at lines not yet applied, and releases do not count.
bool inputTrackPressesAhead(int button) {
  for (size_t i = gNext; i < gTrack.size(); i++)
    for (const Change& c : gTrack[i].changes)
      if (c.op == Op::Button && c.a == button && c.v) return true;
  return false;
}

}  // namespace plat::headless
