#include "tables/tabelle.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string>

#include "common/dialoge.h"
#include "common/signale.h"
#include "formats/endian.h"

namespace weiherix {

static_assert(kMaxTabZeilen == std::numeric_limits<decltype(Ttabkopf::zeilen)>::max(),
              "a level counts as many lines as its count can hold");

Tabellenzustand tabellenzustand;
platform::RecordFile tab_datei;

Ttabzeile::Satz Ttabzeile::encode() const {
  Satz satz{};
  schrift.encode(std::span(satz).subspan<kSchrift, ShortString<1>::kEncodedSize>());
  hintergrund.encode(std::span(satz).subspan<kHintergrund, ShortString<1>::kEncodedSize>());
  satz[kDurchgestrichen] = durchgestrichen;
  satz[kKursiv] = kursiv;
  formats::put_u32le(std::span(satz).subspan<kSchluessel, 4>(),
                     static_cast<std::uint32_t>(schluessel));
  formats::put_u16le(std::span(satz).subspan<kZusatz, 2>(), static_cast<std::uint16_t>(zusatz));
  text.encode(std::span(satz).subspan<kText, ShortString<kZeilenText>::kEncodedSize>());
  return satz;
}

Ttabzeile Ttabzeile::decode(const Satz& satz) {
  Ttabzeile z;
  z.schrift =
      ShortString<1>::decode(std::span(satz).subspan<kSchrift, ShortString<1>::kEncodedSize>());
  z.hintergrund =
      ShortString<1>::decode(std::span(satz).subspan<kHintergrund, ShortString<1>::kEncodedSize>());
  z.durchgestrichen = satz[kDurchgestrichen];
  z.kursiv = satz[kKursiv];
  z.schluessel =
      static_cast<std::int32_t>(formats::get_u32le(std::span(satz).subspan<kSchluessel, 4>()));
  z.zusatz = static_cast<std::int16_t>(formats::get_u16le(std::span(satz).subspan<kZusatz, 2>()));
  z.text = ShortString<kZeilenText>::decode(
      std::span(satz).subspan<kText, ShortString<kZeilenText>::kEncodedSize>());
  return z;
}

Ttabkopf& tab_kopf_von(int ebene) {
  if (ebene >= 1 && ebene <= kMaxTabEbenen) return tab_kopf[static_cast<std::size_t>(ebene - 1)];
  // A level that no table can have is the same exceeded limit as a 101st table. The
  // caller goes on with an empty stand-in, so no real level is touched.
  programmfehler(kTabEbenenFehler);
  static Ttabkopf ausserhalb;
  ausserhalb = Ttabkopf{};
  return ausserhalb;
}

Ttabkopf& tab_kopf_aktuell() { return tab_kopf_von(tab_ebene); }

void tab_anfangszustand() {
  tab_datei.close();
  platform::io_result();
  tabellenzustand = Tabellenzustand{};
}

void tab_dateien_loeschen() {
  tab_datei.close();
  io_fehler = platform::io_result();
  for (int i = 1; i <= kMaxTabEbenen; ++i) {
    const ShortString<35> name = "\\WWEIHERIXD\\bbb" + zahl_text(i, 0);
    if (!platform::file_exists(name)) continue;
    platform::RecordFile datei;
    datei.open(name, kTabZeilenLaenge, oeffnungsmodus);
    datei.close();
    platform::delete_file(name);
    platform::io_result();
  }
}

ShortString<40> tab_dateiname(int ebene) {
  return app_lw + "\\WWEIHERIXD\\bbb" + zahl_text(ebene, 0);
}

std::string_view zeichen_ab(std::string_view text, int ab, int anzahl) {
  ab = std::max(ab, 1);
  if (anzahl <= 0 || static_cast<std::size_t>(ab) > text.size()) return {};
  return text.substr(static_cast<std::size_t>(ab - 1), static_cast<std::size_t>(anzahl));
}

void tab_oeffnen(std::uint8_t breite, const Spaltenpositionen& positionen, ShortString<164> kopf) {
  // Positions as numbers: the end of the last column, breite + 1, does not fit a byte
  // when breite is 255.
  std::array<int, kMaxSpalten> p;
  std::copy(positionen.begin(), positionen.end(), p.begin());

  tab_datei.close();
  platform::io_result();
  tab_gewaehlt = false;
  tab_druck_proc = leer_proc;
  tab_zeilen_proc = leer_proc;
  tab_zeilen_aktion = false;

  // There is no 101st level to enter. The enclosing table's file is closed already, so
  // whatever the caller goes on to write or read fails at its own io_pruefen instead of
  // landing in another level's file.
  if (tab_ebene >= kMaxTabEbenen) {
    programmfehler(kTabEbenenFehler);
    return;
  }
  ++tab_ebene;
  Ttabkopf& kopf_neu = tab_kopf_aktuell();
  kopf_neu.datei_name = tab_dateiname(tab_ebene);
  tab_datei.create(kopf_neu.datei_name, kTabZeilenLaenge);
  io_pruefen(9101);
  kopf_neu.zeilen = 0;
  kopf_neu.auswahl_zeile = 1;
  kopf_neu.kopfzeile = kopf.view().substr(0, breite);
  kopf_neu.zeilen_breite = breite;
  kopf_neu.spalten_pos = positionen;

  kopf_neu.spalten = kMaxSpalten;
  for (int i = 0; i < kMaxSpalten; ++i) {
    if (p[i] == 0) {
      kopf_neu.spalten = static_cast<std::uint8_t>(i + 1);
      p[i] = breite + 1;
      break;
    }
  }
  // A column ends at most behind the last character a line holds, and a separator that
  // does not lie behind the one before leaves an empty column: the widths never reach
  // outside a line text, whatever positions the caller gave.
  int ende_vorher = 0;
  for (int i = 0; i < kopf_neu.spalten; ++i) {
    const int ende = std::min(p[i], kZeilenText + 1);
    kopf_neu.spalten_breite[i] = static_cast<std::uint8_t>(std::max(0, ende - ende_vorher - 1));
    ende_vorher = ende;
  }
}

void tab_neue_zeile() {
  Ttabkopf& kopf = tab_kopf_aktuell();
  if (kopf.zeilen == kMaxTabZeilen) bereichsfehler(kTabZeilenFehler);
  ++kopf.zeilen;
  tab_zeile.schluessel = 0;
  tab_zeile.zusatz = 0;
  tab_zeile.text = leerzeichen(164);
  tab_zeile.hintergrund = "4";
  tab_zeile.schrift = "1";
  tab_zeile.durchgestrichen = 0;
  tab_zeile.kursiv = 0;
  // The separators go into the stored bytes of the text: positions 163 and 164 lie behind
  // its 162 characters and stay invisible; positions past 164 are outside the line.
  std::array<std::uint8_t, ShortString<kZeilenText>::kEncodedSize> bytes;
  tab_zeile.text.encode(bytes);
  for (const std::uint8_t pos : kopf.spalten_pos) {
    if (pos == 0) break;
    if (pos <= kZeilenText) bytes[pos] = static_cast<std::uint8_t>(kSpaltenTrenner);
  }
  tab_zeile.text = ShortString<kZeilenText>::decode(bytes);
}

void tabs_ersetzen(ShortString<164>& text) {
  std::string s(text.view());
  for (std::size_t tab = s.find('\t'); tab != std::string::npos; tab = s.find('\t')) {
    s[tab] = ' ';
    // Blanks go in until the character behind them stands at a tab stop 8m + 1.
    const std::size_t pos = tab + 1;
    for (std::size_t k = 0; (pos + k) % 8 != 0; ++k) {
      s.insert(std::min(pos + k - 1, s.size()), 1, ' ');
      if (s.size() > kZeilenText) s.resize(kZeilenText);
    }
  }
  text = s;
}

void tab_schreiben(std::uint8_t spalte, ShortString<164> text) {
  tabs_ersetzen(text);
  const int n = static_cast<int>(text.size());
  const std::string_view alt = tab_zeile.text.view();
  std::string neu(zeichen_ab(alt, 1, spalte - 1));
  neu += text.view();
  neu += zeichen_ab(alt, spalte + n, kZeilenText);
  tab_zeile.text = neu;
}

bool tab_zeile_schreiben() {
  const Ttabzeile::Satz satz = tab_zeile.encode();
  return tab_datei.write(satz.data());
}

void tab_schliessen() {
  if (tab_ebene == 0) return;
  tab_datei.close();
  platform::io_result();
  --tab_ebene;
  if (tab_ebene > 0) {
    tab_datei.open(tab_kopf_aktuell().datei_name, kTabZeilenLaenge, oeffnungsmodus);
    io_pruefen(9102);
  }
}

}  // namespace weiherix
