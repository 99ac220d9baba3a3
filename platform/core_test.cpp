// The small pieces of the platform core: clock, boxes, debug log, exit hook,
// options and language.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/backend.h"
#include "platform/backend/headless/headless_clock.h"
#include "platform/debug.h"
#include "platform/locale.h"
#include "platform/backend/headless/headless_boxes.h"
#include "platform/testing.h"
#include "platform/text.h"

using namespace plat;

// Sleeping and advanceClock add to the same virtual time: 16 + 4 gives 20.
TEST(Clock, VirtualTimeMovesOnlyWhenAsked) {
  Sandbox sb;
  EXPECT_EQ(clockMs(), 0u);
  sleepMs(16);
  headless::advanceClock(4);
  EXPECT_EQ(clockMs(), 20u);
  headless::setDateTime(1999, 12, 31, 23, 59, 59);
  SystemTime t = localTime();
  EXPECT_EQ(t.year, 1999);
  EXPECT_EQ(t.dayOfWeek, 5);  // a Friday
  // One second past 23:59:59 carries through day, month and year, and the weekday moves from
  // Friday to Saturday.
  sleepMs(1000);
  t = localTime();
  EXPECT_EQ(t.year, 2000);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.dayOfWeek, 6);
  // Local midnight at nine hours ahead is 15:00 UTC on the day before.
  headless::setUtcOffsetMinutes(9 * 60);
  EXPECT_EQ(utcTime().hour, 15);
}

// With nothing queued a box gets its default answer, here the first button: Retry or Yes. A queued
// answer serves one box, so the third is back to its default.
TEST(MessageBox, AnsweredFromTheQueueAndRecorded) {
  Sandbox sb;
  EXPECT_EQ(messageBox("Cap", "first", MB_RETRYCANCEL), IDRETRY);
  headless::queueAnswer(IDCANCEL);
  EXPECT_EQ(messageBox("Cap", "second", MB_OKCANCEL | MB_SYSTEMMODAL), IDCANCEL);
  EXPECT_EQ(messageBox("Cap", "third", MB_YESNO), IDYES);
  ASSERT_EQ(headless::shownBoxes().size(), 3u);
  EXPECT_EQ(headless::shownBoxes()[1].text, "second");
  EXPECT_EQ(headless::shownBoxes()[1].style, uint32_t(MB_OKCANCEL | MB_SYSTEMMODAL));
}

TEST(Debug, ARepeatedDiagnosticIsOneLineWithACount) {
  Sandbox sb;
  // The three spellings fold into one entry because a trailing newline is dropped and the
  // formatted text is what is compared.
  debugOutCounted("X : fault at 10\n");
  debugPrintfCounted("X : fault at %d\n", 10);
  debugOutCounted("X : fault at 10");
  // A different message in between ends the run, so the next "fault at 10" starts a new entry
  // without a count.
  debugOut("Y : other");
  debugOutCounted("X : fault at 10");
  debugOutCounted("X : fault at 11");
  std::vector<std::string> want = {"X : fault at 10 (3 times)", "Y : other", "X : fault at 10", "X : fault at 11"};
  EXPECT_EQ(debugLog(), want);
  // Clearing must also forget the last message, or the next one would be counted onto an entry
  // that is gone.
  clearDebugLog();
  debugOutCounted("X : fault at 11");
  EXPECT_EQ(debugLog(), std::vector<std::string>{"X : fault at 11"});
}

TEST(Debug, LogAndExitHook) {
  Sandbox sb;
  debugOut("INPscan : DirectInput no initialized\n");
  EXPECT_EQ(debugLog().back(), "INPscan : DirectInput no initialized");
  EXPECT_TRUE(debugLogHas("no initialized"));
  try {
    // In the tests the exit arrives as an ExitCalled exception, so reaching FAIL means that it
    // returned.
    exitProcess(3);
    FAIL() << "exit returned";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(e.code, 3);
  }
}

TEST(Options, PlatformOptionsAreTakenOut) {
  // Platform options are mixed with the program's own argument on purpose: only "C:\save" may be
  // left in args.
  const char* argv[] = {"prog", "--prefix", "/tmp/p", "C:\\save", "--headless", "--disc", "/cd", "--frames-out", "f"};
  Options o;
  std::string err;
  ASSERT_TRUE(parseOptions(9, const_cast<char**>(argv), o, &err));
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.prefix, "/tmp/p");
  EXPECT_EQ(o.discs, std::vector<std::string>{"/cd"});
  EXPECT_EQ(o.framesOut, "f");
  EXPECT_EQ(o.args, std::vector<std::string>{"C:\\save"});
  // An option that lacks its value makes parsing fail.
  const char* bad[] = {"prog", "--prefix"};
  EXPECT_FALSE(parseOptions(2, const_cast<char**>(bad), o, &err));
}

TEST(Locale, WindowsIdsFromHostLocales) {
  struct Case {
    const char* locale;
    uint16_t id;
  } cases[] = {{"ja_JP.UTF-8", 0x0411}, {"en_US.UTF-8", 0x0409}, {"ko_KR", 0x0412}, {"de_DE", 0x0407}, {"xx", 0}};
  for (auto& c : cases) EXPECT_EQ(langIdFromLocale(c.locale), c.id) << c.locale;
  // Zero withdraws an explicit id. The steps below then show the precedence: a set id beats
  // GP25_LANGID, which beats LC_ALL.
  setUserDefaultLangId(0);
  unsetenv("GP25_LANGID");
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(userDefaultLangId(), 0x0411);
  setenv("GP25_LANGID", "9", 1);
  EXPECT_EQ(userDefaultLangId(), 9);
  setUserDefaultLangId(0x0412);
  EXPECT_EQ(userDefaultLangId(), 0x0412);
  // The id and the environment belong to the whole process, so they are cleared for the tests that
  // follow.
  setUserDefaultLangId(0);
  unsetenv("GP25_LANGID");
  unsetenv("LC_ALL");
}

TEST(Text, CodePage932RoundTrip) {
  // A u8 literal is UTF-8 whatever the execution character set, which makes it an independent
  // source for the conversion.
  std::string sj = utf8ToCp932(u8str(u8"ｱﾝｲﾝｽﾄｰﾗｰ ゲーム"));
  EXPECT_EQ(sj.substr(0, 1), "\xB1");  // half-width katakana is one byte
  EXPECT_EQ(sj, "ｱﾝｲﾝｽﾄｰﾗｰ ゲーム");     // plain literals are code page 932 already
  EXPECT_EQ(cp932ToUtf8(sj), u8str(u8"ｱﾝｲﾝｽﾄｰﾗｰ ゲーム"));
  EXPECT_TRUE(equalNoCase("Talvero\\SYSTEMINFO", "talvero\\systeminfo"));
}

TEST(MessageBox, ARetryLoopWithNobodyToAnswerEnds) {
  Sandbox sb;
  int answer = IDRETRY, shown = 0;
  // The bound of 1000 keeps the test finite even if the box never gives up retrying.
  while (answer == IDRETRY && shown < 1000) {
    answer = messageBox("Error", "Cannot open file 'x'", MB_RETRYCANCEL);
    shown++;
  }
  EXPECT_EQ(answer, IDCANCEL);
  // 100 default retries, then the cancel that ends the loop.
  EXPECT_EQ(shown, 101);
  // Another box starts with its default again.
  EXPECT_EQ(messageBox("Error", "other", MB_RETRYCANCEL), IDRETRY);
}
