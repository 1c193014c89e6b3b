// Small routines that every part of the program uses: the hourglass, a wait that keeps
// the windows alive, the signal tones that announce the dialogs, numbers as text and
// runs of blanks.
#pragma once

#include <cstdint>

#include "text/short_string.h"

namespace weiherix {

// Does nothing; the value of every routine setting when nothing is to be done.
void leer_proc();

void sanduhr_ein();
void sanduhr_aus();

// Returns when at least `ms` milliseconds have passed; window messages are processed on
// every pass (at least once), so timers and clicks can run inside the wait.
void warten(std::int32_t ms);

void port_schreiben(std::uint16_t port, std::uint16_t wert);
std::uint8_t port_lesen(std::uint16_t port);

// The PC speaker, on platforms outside the NT family: ton_an programs channel 2 of the
// timer with the frequency and switches the speaker on; ton_aus switches it off.
void ton_an(std::uint16_t frequenz);
void ton_aus();
// One tone: the system beep on the NT family, otherwise the speaker for `dauer` ms.
void ton(std::uint32_t frequenz, std::uint32_t dauer);
// A tone when the application's signals are on, or always when `erzwingen`.
void signalton(std::uint32_t frequenz, std::uint32_t dauer, bool erzwingen);
// The dialog signal: one short tone, or five rising tones.
void signal(bool einzeln);

// Decimal text, right-aligned with blanks to at least `breite` characters (never cut
// below its digits); cut to 20 characters.
ShortString<20> zahl_text(std::int32_t wert, std::uint8_t breite);
// `n` blanks, at most 162.
ShortString<164> leerzeichen(std::uint8_t n);

}  // namespace weiherix
