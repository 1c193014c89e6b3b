#include "common/signale.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/zustand.h"
#include "platform/process.h"
#include "ui/application.h"

namespace weiherix {

namespace {
constexpr std::uint16_t kSpeakerData = 0x42;     // timer channel 2 counter
constexpr std::uint16_t kTimerControl = 0x43;
constexpr std::uint16_t kSpeakerControl = 0x61;  // bit 0: timer gate, bit 1: speaker data
constexpr std::uint32_t kTimerClock = 1193181;   // Hz
// Channel 2, low byte then high byte, mode 3 (square wave), binary count.
constexpr std::uint8_t kSquareWaveChannel2 = (2 << 6) | (3 << 4) | (3 << 1) | 0;
static_assert(kSquareWaveChannel2 == 182);
// How much later than asked a sleep for messages may end.
constexpr std::uint64_t kWakesLateUs = 500;

bool nt_family() { return platform::platform_id() == platform::kPlatformNt; }
}  // namespace

void leer_proc() {}

void sanduhr_ein() {
  ui::set_screen_cursor(ui::Cursor::hourglass);
  sanduhr_an = true;
}

void sanduhr_aus() {
  ui::set_screen_cursor(ui::Cursor::arrow);
  sanduhr_an = false;
}

void warten(std::int32_t ms) {
  const std::uint32_t start = platform::tick_count();
  const std::uint64_t start_us = platform::precise_clock_us();
  const std::uint64_t want_us = ms > 0 ? static_cast<std::uint64_t>(ms) * 1000 : 0;
  std::uint64_t elapsed_us = 0;
  for (;;) {
    ui::process_pending_messages();
    // Unsigned difference: a wrap of the tick count between the two reads is harmless.
    const std::uint32_t elapsed = platform::tick_count() - start;
    elapsed_us = platform::precise_clock_us() - start_us;
    // The tick count may move in steps of many milliseconds, so the deadline is kept on
    // the finer clock; the wait still lasts at least ms by the tick count as well.
    const bool ticks_done = static_cast<std::int64_t>(elapsed) >= ms;
    if (ticks_done && elapsed_us >= want_us) break;
    const std::uint64_t rest_us =
        std::max(elapsed_us < want_us ? want_us - elapsed_us : 0,
                 ticks_done ? 0 : (static_cast<std::uint64_t>(ms) - elapsed) * 1000);
    // Sleep through the rest unless a message comes first, so that waiting takes no
    // processor from Wine, the window system and the disk. A sleep ends up to a few tenths
    // of a millisecond late (measured under Wine), so it stops that much short and the
    // last part is spun: the pause between two files must not grow.
    if (rest_us > kWakesLateUs + 1000) {
      ui::wait_for_messages(static_cast<std::uint32_t>((rest_us - kWakesLateUs) / 1000));
    }
  }
  // What a pause really took, for whoever measures the program from outside.
  if (ms <= 0) return;
  char note[64];
  std::snprintf(note, sizeof note, "warten: asked %d ms, took %.3f ms\n", static_cast<int>(ms),
                static_cast<double>(elapsed_us) / 1000.0);
  platform::debug_note(note);
}

void port_schreiben(std::uint16_t port, std::uint16_t wert) {
  platform::port_write(port, static_cast<std::uint8_t>(wert & 0xFF));
}

std::uint8_t port_lesen(std::uint16_t port) { return platform::port_read(port); }

void ton_an(std::uint16_t frequenz) {
  // Below 19 Hz the divisor would not fit the counter's 16 bits.
  if (frequenz < 19 || nt_family()) return;
  const auto teiler = static_cast<std::uint16_t>(kTimerClock / frequenz);
  const std::uint8_t v = port_lesen(kSpeakerControl);
  if ((v & 3) == 0) {
    port_schreiben(kSpeakerControl, v | 3);
    port_schreiben(kTimerControl, kSquareWaveChannel2);
  }
  port_schreiben(kSpeakerData, teiler & 255);
  port_schreiben(kSpeakerData, teiler >> 8);
}

void ton_aus() {
  if (nt_family()) return;
  port_schreiben(kSpeakerControl, port_lesen(kSpeakerControl) & 0xFC);
}

void ton(std::uint32_t frequenz, std::uint32_t dauer) {
  if (nt_family()) {
    platform::beep(frequenz, dauer);
    return;
  }
  ton_an(static_cast<std::uint16_t>(std::min<std::uint32_t>(frequenz, 0xFFFF)));
  warten(static_cast<std::int32_t>(std::min<std::uint32_t>(dauer, 0x7FFFFFFF)));
}

void signalton(std::uint32_t frequenz, std::uint32_t dauer, bool erzwingen) {
  if (stamm_satz.signal_an() != 0 || erzwingen) ton(frequenz, dauer);
}

void signal(bool einzeln) {
  if (einzeln) {
    signalton(300, 100, false);
  } else {
    for (std::uint32_t i = 1; i <= 5; ++i) signalton(i * 100, 300, false);
  }
  ton_aus();
}

ShortString<20> zahl_text(std::int32_t wert, std::uint8_t breite) {
  std::string text = std::to_string(wert);
  if (text.size() < breite) text.insert(0, breite - text.size(), ' ');
  return text;
}

ShortString<164> leerzeichen(std::uint8_t n) {
  return std::string(std::min<std::size_t>(n, 162), ' ');
}

}  // namespace weiherix
