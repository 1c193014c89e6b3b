// The wait, the hourglass, the tones and the small text helpers.
#include <gtest/gtest.h>

#include <climits>

#include "common/signale.h"
#include "common/zustand.h"
#include "platform/process.h"
#include "platform/process_virtual.h"
#include "support/system_test.h"
#include "ui/application.h"
#include "ui/headless/headless.h"

using namespace weiherix;
using platform::virtual_process::Beep;
using platform::virtual_process::PortWrite;
using Ports = std::vector<PortWrite>;
using Beeps = std::vector<Beep>;

namespace {

// Every test starts from a full reset and reads what the code did from the recorder, which
// collects port writes and beeps in the order they were made.
class Signale : public ::testing::Test {
 protected:
  void SetUp() override { support::reset_all(); }
  const Ports& ports() { return platform::virtual_process::recorder().port_writes; }
  const Beeps& beeps() { return platform::virtual_process::recorder().beeps; }
  // With platform id 1 the tones go through the timer and speaker ports; without this call a test
  // gets the beeps of the NT family.
  void speaker_platform() { platform::virtual_process::set_platform_id(1); }
};

TEST_F(Signale, WartenZeroProcessesMessagesOnce) {
  warten(0);
  // The count adds up over calls: one pass for the zero wait, and a second for the negative one,
  // which is treated the same way.
  EXPECT_EQ(ui::headless::message_passes(), 1);
  warten(-5);
  EXPECT_EQ(ui::headless::message_passes(), 2);
}

TEST_F(Signale, WartenSurvivesTheWrapOfTheTickCount) {
  // 64 ticks before the 32-bit count wraps, so the wait ends at 36 or a little later. The unsigned
  // difference still comes out right: 36 - 0xFFFFFFC0 = 100.
  platform::virtual_process::set_ticks(0xFFFFFFC0u);
  warten(100);
  const std::uint32_t waited = platform::virtual_process::ticks() - 0xFFFFFFC0u;
  EXPECT_GE(waited, 100u);
  EXPECT_LE(waited, 103u);
}

TEST_F(Signale, EventsRunInsideTheWait) {
  int runs = 0;
  ui::headless::on_process_messages([&] { ++runs; });
  // The clock moves 10 ms at a time, so a wait of 50 ms takes five rounds, and each has to process
  // messages once.
  platform::virtual_process::set_tick_step(10);
  warten(50);
  EXPECT_EQ(runs, 5);
}

TEST_F(Signale, WartenLastsItsTimeByBothClocks) {
  struct Case {
    std::uint64_t precise_step_us;  // per millisecond of the tick count
    // Ticks until both clocks have reached 10 ms. At 500 us per tick the finer clock needs 20; at
    // 2000 us it is there after 5, but the tick count itself still needs 10.
    std::uint32_t min_ticks;
  };
  // A finer clock that runs at half the speed of the tick count, and one at twice it.
  for (const Case c : {Case{500, 20}, Case{2000, 10}}) {
    // The tick count is read below as the time waited, which is right only if each case starts
    // from a fresh clock.
    support::reset_all();
    platform::virtual_process::set_precise_step_us(c.precise_step_us);
    warten(10);
    const std::uint32_t waited = platform::virtual_process::ticks();
    EXPECT_GE(waited, c.min_ticks) << c.precise_step_us;
    EXPECT_LE(waited, c.min_ticks + 3) << c.precise_step_us;
  }
}

TEST_F(Signale, WartenNotesEachPauseWithTheTimeItTook) {
  // Steps of 3 pass 10 ms only at 12 (3, 6, 9, 12), so the note must give the time taken and not
  // the time asked. The zero wait leaves no note.
  platform::virtual_process::set_tick_step(3);
  warten(10);
  warten(0);
  EXPECT_EQ(platform::virtual_process::recorder().debug_notes,
            std::vector<std::string>{"warten: asked 10 ms, took 12.000 ms\n"});
}

TEST_F(Signale, HourglassOnAndOff) {
  sanduhr_ein();
  EXPECT_TRUE(sanduhr_an);
  EXPECT_EQ(ui::screen_cursor(), ui::Cursor::hourglass);
  sanduhr_aus();
  EXPECT_FALSE(sanduhr_an);
  EXPECT_EQ(ui::screen_cursor(), ui::Cursor::arrow);
}

TEST_F(Signale, SilentSignalStillSwitchesTheSpeakerOff) {
  speaker_platform();
  // Only the two low bits, which switch the speaker, may be cleared: 0x4B becomes 0x48. The other
  // bits of the port have to survive.
  platform::virtual_process::set_port_value(0x61, 0x4B);
  signal(false);
  EXPECT_EQ(beeps(), Beeps{});
  EXPECT_EQ(ports(), (Ports{{0x61, 0x48}}));
}

TEST_F(Signale, SignalsOnTheNtFamilyBeepAndNeverTouchPorts) {
  stamm_satz.set_signal_an(1);
  signal(false);
  // Pairs of frequency and duration: the long signal climbs in five tones, the short one is a
  // single tone.
  EXPECT_EQ(beeps(), (Beeps{{100, 300}, {200, 300}, {300, 300}, {400, 300}, {500, 300}}));
  // Without this the next check would see the five tones again.
  platform::virtual_process::recorder().beeps.clear();
  signal(true);
  EXPECT_EQ(beeps(), (Beeps{{300, 100}}));
  ton_an(1000);
  EXPECT_EQ(ports(), Ports{});
}

TEST_F(Signale, ForcedToneSoundsWithSignalsOff) {
  // Signals are off after the reset, so only the call with the third argument true is heard.
  signalton(440, 20, true);
  signalton(440, 20, false);
  EXPECT_EQ(beeps(), (Beeps{{440, 20}}));
}

TEST_F(Signale, SpeakerPathProgramsTheTimerAndWaits) {
  speaker_platform();
  stamm_satz.set_signal_an(1);
  const std::uint32_t start = platform::virtual_process::ticks();
  // The order of the writes matters: speaker on, timer control, then the divisor with its low byte
  // 0x89 before the high byte 0x0F, and the speaker off once the 100 ms are over.
  signal(true);
  // 1193181 div 300 = 3977 = 0x0F89
  EXPECT_EQ(ports(), (Ports{{0x61, 3}, {0x43, 182}, {0x42, 0x89}, {0x42, 0x0F}, {0x61, 0}}));
  EXPECT_GE(platform::virtual_process::ticks() - start, 100u);
  EXPECT_EQ(beeps(), Beeps{});
}

TEST_F(Signale, TonAnDivisors) {
  speaker_platform();
  // 1193181 div 18 = 66287 does not fit the 16 bits of the timer's divisor, so nothing is written.
  // 19 is the lowest frequency that fits.
  ton_an(18);
  EXPECT_EQ(ports(), Ports{});
  ton_an(19);  // 62799 = 0xF54F
  EXPECT_EQ(ports(), (Ports{{0x61, 3}, {0x43, 182}, {0x42, 0x4F}, {0x42, 0xF5}}));
  platform::virtual_process::recorder().port_writes.clear();
  ton_an(1000);  // 1193 = 0x04A9; the speaker is on already, so control is not written
  EXPECT_EQ(ports(), (Ports{{0x42, 0xA9}, {0x42, 0x04}}));
}

TEST(ZahlText, Examples) {
  struct Case {
    std::int32_t wert;
    std::uint8_t breite;
    const char* text;
  };
  // The width only pads on the left and does not shorten a number: 12345 keeps its five digits at
  // width 3. At width 30 there would be 29 blanks before the digit, so the cut to 20 leaves blanks
  // alone.
  const Case cases[] = {
      {15, 0, "15"},       {7, 4, "   7"},  {12345, 3, "12345"},
      {-5, 4, "  -5"},     {9601, 4, "9601"}, {0, 0, "0"},
      {INT_MIN, 0, "-2147483648"}, {1, 30, "                    "},  // cut to 20
  };
  for (const auto& c : cases) EXPECT_EQ(zahl_text(c.wert, c.breite).view(), c.text) << c.wert;
}

TEST(Leerzeichen, AtMost162) {
  EXPECT_TRUE(leerzeichen(0).empty());
  EXPECT_EQ(leerzeichen(5).view(), "     ");
  // A larger request is cut without an error, so a caller cannot count on getting the length it
  // asked for.
  EXPECT_EQ(leerzeichen(200).view(), std::string(162, ' '));
}

}  // namespace
