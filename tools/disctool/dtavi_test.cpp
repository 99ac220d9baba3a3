// disctool avi as a person runs it: a separate process on the prefix.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/goldentest.h"
#include "platform/movie.h"
#include "platform/testing.h"
#include "tools/disctool/dttesting.h"
#include "tools/writers/aviwriter.h"

// Builds each movie in one process and reads it back in another, then checks the pattern function
// and the refused command lines.
TEST(Disctool, AviBuildAndInfoWithAndWithoutSound) {
  plat::Sandbox sb;
  const std::string d = sb.scratch();
  // 44100 zero bytes are one second of 16-bit mono sound at 22050 Hz, as long as the second case's
  // 10 frames at 10 a second.
  ASSERT_TRUE(plat::writeHostFile(d + "/s.wav", wavFile(1, 16, 22050, std::string(44100, '\0'))));
  // The header keeps whole microseconds a frame: 1000000 / 15 is cut to 66666, which reads back as
  // a rate of 15.0002, and 30 such frames last 1.99998 seconds.
  struct Case {
    std::string args;
    const char* info;
    uint32_t streams;
  } cases[] = {
      {"--size 288x216 --frames 30 --fps 15", "size 288x216\nframes 30\nrate 15.0002\nduration 1.99998\n", 1},
      {"--size 8x6 --frames 10 --fps 10 --wav '" + d + "/s.wav'", "size 8x6\nframes 10\nrate 10\nduration 1\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun b = disctool(sb, "avi build '" + d + "/m.avi' " + c.args);
    ASSERT_EQ(b.code, 0) << b.err;
    ToolRun i = disctool(sb, "avi info '" + d + "/m.avi'");
    EXPECT_EQ(i.code, 0) << i.err;
    EXPECT_EQ(i.out, c.info);
    std::string bytes;
    ASSERT_TRUE(plat::readHostFile(d + "/m.avi", bytes));
    plat::AviHeader h;
    ASSERT_TRUE(plat::readAviHeader(bytes, h));
    // info does not print the stream count, so it is taken from the header here; the sound adds
    // the second stream.
    EXPECT_EQ(h.streams, c.streams);
  }
  // A frame's pixel: red across, green down, blue the frame number.
  EXPECT_EQ(AVIpatternPixel(288, 216, 3, 287, 0), 0xFF0003u);
  // Blue holds one byte, so frame 258 wraps to 2, and the bottom row, 215 of 216, reaches full
  // green.
  EXPECT_EQ(AVIpatternPixel(288, 216, 258, 0, 215), 0x00FF02u);
  for (const char* bad : {"--size 0x5 --frames 1 --fps 1", "--size 8x6 --frames 1", "--size 8x6 --frames 1 --fps 1 --wav '/none.wav'"})
    EXPECT_EQ(disctool(sb, "avi build '" + d + "/x.avi' " + bad).code, 1) << bad;
  ASSERT_TRUE(plat::writeHostFile(d + "/not.avi", "RIFF\x04\0\0\0WAVE"));
  EXPECT_EQ(disctool(sb, "avi info '" + d + "/not.avi'").code, 1);
}
