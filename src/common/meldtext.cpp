#include "common/meldtext.h"

#include <array>
#include <string>

#include "common/dialoge.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "formats/message_text.h"
#include "platform/drives/files.h"
#include "text/cp1252.h"

namespace weiherix {

namespace {

struct Eintrag {
  std::uint16_t nummer = 0;
  std::uint16_t position = 0;  // record number in the file, from 0
};

struct Kategorie {
  std::uint16_t erster = 0;  // records before the category: its entries are erster+1 ..
  std::uint16_t anzahl = 0;
};

// The index of the loaded file in one record, so that emptying it forgets nothing.
struct Textindex {
  // Entry 0 of each table is unused, so the numbering is that of the file: record table
  // 1..5000, slots 1..7.
  std::array<Eintrag, kMaxTextSaetze + 1> saetze{};
  std::array<Kategorie, kKategorien + 1> kategorien{};
  // A text file has been loaded; until then the built-in texts answer.
  bool geladen = false;
};
Textindex textindex;
auto& saetze = textindex.saetze;
auto& kategorien = textindex.kategorien;
bool& geladen = textindex.geladen;
platform::RecordFile textdatei;

struct Ersatztext {
  char buchstabe;
  std::uint16_t nummer;
  std::string_view text;  // code page 1252
};

// The German texts of every message the setup can show before a text file is loaded (an
// archive refused before its first file, a text file that fails to load, the end picture
// after them), made at build time from the shipped text source.
using namespace cp1252::literals;
constexpr Ersatztext kErsatztexte[] = {
#include "ersatztexte.inc"
};

Textsatz ersatztext(char buchstabe, std::uint16_t nummer) {
  for (const Ersatztext& e : kErsatztexte) {
    if (e.buchstabe == buchstabe && e.nummer == nummer) return {true, e.text};
  }
  return {};
}

int slot_of(char buchstabe) {
  switch (buchstabe) {
    case 'E': return 1;
    case 'F': return 2;
    case 'H': return 3;
    case 'I': return 4;
    case 'K': return 5;
    case 'T': return 6;
    case 'U': return 7;
    default: return 0;
  }
}

}  // namespace

void textindex_leeren() {
  if (textdatei.is_open()) textdatei.close();
  platform::io_result();
  textindex = Textindex{};
}

bool textindex_laden(ShortString<20> ordner) {
  textindex_leeren();
  const std::string pfad = ordner + "\\text.txt";
  textdatei.open(pfad, formats::kMessageRecordSize, oeffnungsmodus);
  io_fehler = platform::io_result();
  if (io_fehler != 0) return false;

  std::array<std::uint8_t, formats::kMessageRecordSize> puffer{};
  int s = 0;
  char letzter = 'A';
  std::size_t r = 0;
  std::uint16_t n = 0;
  bool ok = true;
  while (!textdatei.eof()) {
    if (!textdatei.read(puffer.data()) || r == kMaxTextSaetze) {
      ok = false;  // a read error, or more records than the index holds
      break;
    }
    const formats::MessageRecord satz = formats::decode_message_record(puffer);
    if (static_cast<unsigned char>(satz.category) > static_cast<unsigned char>(letzter)) {
      if (++s > kKategorien) {
        ok = false;  // an eighth category: no slot to hold it
        break;
      }
      if (s > 1) kategorien[s - 1].anzahl = n;
      kategorien[s].erster = static_cast<std::uint16_t>(r);
      letzter = satz.category;
      n = 0;
    }
    ++r;
    ++n;
    saetze[r] = Eintrag{satz.number, static_cast<std::uint16_t>(r - 1)};
  }
  if (ok && s >= 1) kategorien[s].anzahl = n;
  platform::io_result();
  if (!ok || s != kKategorien) {
    // Lookups must find nothing in a file that failed to load, and the file is not held
    // open for lookups that never come.
    textindex_leeren();
    return false;
  }
  geladen = true;
  return true;
}

Textsatz textsatz_lesen(char buchstabe, std::uint16_t nummer) {
  platform::io_result();
  if (!geladen) return ersatztext(buchstabe, nummer);
  Textsatz ergebnis;
  const int slot = slot_of(buchstabe);
  if (slot == 0) return ergebnis;
  const Kategorie& k = kategorien[slot];
  for (std::size_t i = k.erster + 1u; i <= std::size_t{k.erster} + k.anzahl; ++i) {
    if (saetze[i].nummer != nummer) continue;
    std::array<std::uint8_t, formats::kMessageRecordSize> puffer{};
    if (textdatei.seek(saetze[i].position) && textdatei.read(puffer.data())) {
      const formats::MessageRecord satz = formats::decode_message_record(puffer);
      if (satz.category == buchstabe && satz.number == nummer) {
        ergebnis.gefunden = true;
        ergebnis.text = satz.text;
      }
    }
    platform::io_result();
    break;
  }
  return ergebnis;
}

ShortString<164> meldtext(char buchstabe, std::uint16_t nummer, std::string_view parameter) {
  using namespace cp1252::literals;
  const std::string_view param = parameter.substr(0, 80);
  platform::io_result();
  const Textsatz satz = textsatz_lesen(buchstabe, nummer);
  if (!satz.gefunden) {
    // The report's own window fetches captions; one of them missing too must not start
    // another report, and so on without end.
    static bool meldet = false;
    if (buchstabe != 'H' && textfehler_melden && !meldet) {
      struct Melden {
        Melden() { meldet = true; }
        ~Melden() { meldet = false; }
      } melden;
      info_zeigen("TEXTDAT-Fehler"_cp,
                  std::string("TEXTDAT not ok.:"_cp) + buchstabe + zahl_text(nummer, 4), 0);
    }
    return {};
  }
  const std::string_view text = satz.text.view();
  const std::size_t p = text.find("$$$");
  if (p == std::string_view::npos) return text;
  std::string ersetzt(text.substr(0, p));
  ersetzt += param;
  ersetzt += text.substr(p + 3, 99);
  return ersetzt;
}

namespace {
template <std::size_t N, std::size_t M>
ShortString<N> mit_parameter(char buchstabe, std::uint16_t nummer, ShortString<M>& parameter) {
  ShortString<N> text = meldtext(buchstabe, nummer, parameter);
  parameter.clear();
  return text;
}
}  // namespace

ShortString<80> fehlertext(std::uint16_t nummer) {
  return mit_parameter<80>('E', nummer, fehler_param);
}
ShortString<164> fragetext(std::uint16_t nummer) {
  return mit_parameter<164>('F', nummer, frage_param);
}
ShortString<164> hinweistext(std::uint16_t nummer) {
  return mit_parameter<164>('I', nummer, hinweis_param);
}
ShortString<80> beschriftung(std::uint16_t nummer) {
  return mit_parameter<80>('T', nummer, beschrift_param);
}
ShortString<80> ueberschrift(std::uint16_t nummer) { return meldtext('U', nummer, ""); }

}  // namespace weiherix
