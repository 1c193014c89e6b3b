// The screen tables: temporary files of fixed-size line records on the application drive,
// "\WWEIHERIXD\bbb1" to "\WWEIHERIXD\bbb100", one per nesting level. A routine opens a
// table, builds its lines one by one in tab_zeile, writes each as the next record of
// tab_datei, shows the table (btab.h) and closes it again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/zustand.h"
#include "platform/drives/files.h"
#include "text/short_string.h"

namespace weiherix {

inline constexpr int kMaxTabEbenen = 100;
// The internal error of a level beyond the last one (or before the first).
inline constexpr std::int32_t kTabEbenenFehler = 9101;
// The range violation of a line beyond the last one that a level's count can hold.
inline constexpr std::int32_t kTabZeilenFehler = 9103;
inline constexpr std::uint16_t kMaxTabZeilen = 65535;
inline constexpr int kMaxSpalten = 22;
// The longest line text; also the last character position a separator can mark.
inline constexpr int kZeilenText = 164;
// The separator between two columns, as stored in a line text.
inline constexpr char kSpaltenTrenner = static_cast<char>(179);

// One line of a table, as it is built in memory and stored as one record of the file.
struct Ttabzeile {
  ShortString<1> schrift;      // font colour code: "1", "2", "3", "5", "8" or "9"
  ShortString<1> hintergrund;  // background colour code: "1", "3", "4", "6", "7" or "9"
  std::uint8_t durchgestrichen = 0;
  std::uint8_t kursiv = 0;
  std::int32_t schluessel = 0;  // the caller's key of the line, handed back with a choice
  std::int16_t zusatz = 0;      // a second value of the caller
  ShortString<kZeilenText> text;

  // Offsets of the fields in a record.
  static constexpr std::size_t kSchrift = 0;
  static constexpr std::size_t kHintergrund = kSchrift + ShortString<1>::kEncodedSize;
  static constexpr std::size_t kDurchgestrichen = kHintergrund + ShortString<1>::kEncodedSize;
  static constexpr std::size_t kKursiv = kDurchgestrichen + 1;
  static constexpr std::size_t kSchluessel = kKursiv + 1;
  static constexpr std::size_t kZusatz = kSchluessel + 4;
  static constexpr std::size_t kText = kZusatz + 2;
  static constexpr std::size_t kLaenge = kText + ShortString<kZeilenText>::kEncodedSize;

  using Satz = std::array<std::uint8_t, kLaenge>;
  Satz encode() const;
  static Ttabzeile decode(const Satz& satz);

  bool operator==(const Ttabzeile&) const = default;
};

inline constexpr std::uint32_t kTabZeilenLaenge = Ttabzeile::kLaenge;
static_assert(kTabZeilenLaenge == 2 + 2 + 1 + 1 + 4 + 2 + 165);

// Separator positions as a caller gives them: entry i of the list (1-based) is element
// i - 1 of the array; the first 0 ends the list.
using Spaltenpositionen = std::array<std::uint8_t, kMaxSpalten>;

// The state of one nesting level.
struct Ttabkopf {
  ShortString<40> datei_name;
  std::uint16_t zeilen = 0;         // lines started with tab_neue_zeile
  std::uint16_t auswahl_zeile = 0;  // preselected, then chosen line; 1 = the first line
  // As everywhere in this struct, list entry i (1-based) is element i - 1.
  Spaltenpositionen spalten_pos{};     // the separator positions exactly as given
  Spaltenpositionen spalten_breite{};  // width of column i in characters, i = 1..spalten
  std::uint8_t spalten = 0;
  std::uint8_t zeilen_breite = 0;  // the line width given to tab_oeffnen
  ShortString<kZeilenText> kopfzeile;

  bool operator==(const Ttabkopf&) const = default;
};

// The tables' values in one record, each with its start value beside it, so that
// tab_anfangszustand can leave none out.
struct Tabellenzustand {
  // Level 1 is element 0.
  std::array<Ttabkopf, kMaxTabEbenen> tab_kopf{};
  // The line being built; after a choice in the viewer, the chosen line.
  Ttabzeile tab_zeile;
  // The print routine of the viewer; tab_oeffnen resets it to leer_proc.
  Routine tab_druck_proc = leer_proc;

  bool operator==(const Tabellenzustand&) const = default;
};
extern Tabellenzustand tabellenzustand;
inline std::array<Ttabkopf, kMaxTabEbenen>& tab_kopf = tabellenzustand.tab_kopf;
inline Ttabzeile& tab_zeile = tabellenzustand.tab_zeile;
inline Routine& tab_druck_proc = tabellenzustand.tab_druck_proc;

// tab_kopf_von takes the level (1 to 100) as the tables count them; outside it, it
// reports internal error kTabEbenenFehler and hands back an empty stand-in that belongs
// to no level. tab_kopf_aktuell is level tab_ebene.
Ttabkopf& tab_kopf_von(int ebene);
Ttabkopf& tab_kopf_aktuell();

// The file of the innermost screen table, open while that table exists.
extern platform::RecordFile tab_datei;

// As at process start: no table file open, every level and the line buffer empty, no
// print routine. tab_ebene belongs to the common state (anfangszustand).
void tab_anfangszustand();

// Opens a new table one level deeper with lines of `breite` characters, the columns
// separated at `positionen` and the header text `kopf`.
void tab_oeffnen(std::uint8_t breite, const Spaltenpositionen& positionen, ShortString<164> kopf);
// Starts the next line in tab_zeile: blanks with the separators, default colours. A line
// beyond kMaxTabZeilen is the range violation kTabZeilenFehler, which ends the program.
void tab_neue_zeile();
// Writes `text` into the line being built from character position `spalte` (1-based).
void tab_schreiben(std::uint8_t spalte, ShortString<164> text);
// Expands tab characters to blanks up to the next tab stop (every 8 characters).
void tabs_ersetzen(ShortString<164>& text);
// Writes tab_zeile as the next record of tab_datei. The result stays pending for the
// caller's io_pruefen with its own step number.
bool tab_zeile_schreiben();
// Closes the current table and reopens the enclosing one at its first record.
void tab_schliessen();

// Closes the innermost table and deletes every table file of the current drive, also
// those an earlier run left behind. The program end calls it through tab_loesch_proc.
void tab_dateien_loeschen();

// The name of a level's table file on the application drive.
ShortString<40> tab_dateiname(int ebene);

// The `anzahl` characters of `text` from the 1-based position `ab`, fewer where the text
// ends first; nothing for a position behind the text.
std::string_view zeichen_ab(std::string_view text, int ab, int anzahl);

}  // namespace weiherix
