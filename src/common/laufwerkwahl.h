// Drives that hold a given folder in their root, and the window in which the user picks
// one of several. The setup looks for earlier installations this way and the backup for
// its backup folders; each keeps its own list and its own window name.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "text/short_string.h"
#include "ui/form.h"

namespace weiherix {

// A list of drive letters, entries 1 to the count; entry 0 is unused.
inline constexpr int kMaxLaufwerke = 10;
using Laufwerksliste = std::array<ShortString<1>, kMaxLaufwerke + 1>;

// How a folder name found on a drive is brought to upper case before it is compared.
enum class Grossschreibung {
  ascii,   // only the letters a to z
  cp1252,  // every letter of code page 1252
};

// Scans the drives C to Z in letter order for a folder `ordner` (upper case, without
// backslash) in the root and writes their letters to entries 1, 2, ... of `liste`, at
// most as many as it holds. A drive without medium is passed by quietly. Returns how many
// were found; the I/O result is taken.
std::uint8_t laufwerke_mit_ordner(std::string_view ordner, Grossschreibung regel,
                                  Laufwerksliste& liste);

// The choice among the drives of a list: a radio item per drive, a close button that the
// first choice enables. The window sets `wahl` to the chosen entry (0 = none).
class Tzeiglwsfrm : public ui::Form {
 public:
  struct Entwurf {
    std::string_view name;           // the window's name
    int breite;                      // client width
    int text_breite;                 // width of Label1
    std::string_view entwurfs_text;  // Label1's text until the window shows
    std::string_view gefunden_text;  // Label1's text while it shows
    bool label3_mittig;              // Label3 centred vertically like Label1
    bool knopf_vor_gruppe;           // the button comes before the group on Tab
  };

  Tzeiglwsfrm(const Entwurf& entwurf, const Laufwerksliste& lws, const std::uint8_t& anzahl,
              std::uint8_t& wahl);

  ui::Label Label1;
  ui::Label Label3;
  ui::RadioGroup RadioGroup1;
  ui::Button button_ok;

 private:
  void FormActivate();
  void RadioGroup1Click();
  void button_okClick();

  std::string_view gefunden_text_;
  const Laufwerksliste& lws_;
  const std::uint8_t& anzahl_;
  std::uint8_t& wahl_;
};

// Proposes a drive in `feld`: the only one of the list, or among several the one the user
// picks in the chooser window W, which sets `wahl`; the field is empty while W shows and
// stays so when no drive was picked. Nothing changes when the list is empty.
template <typename W>
void laufwerk_vorschlagen(ui::Edit& feld, const Laufwerksliste& lws, std::uint8_t anzahl,
                          const std::uint8_t& wahl) {
  if (anzahl == 1) {
    feld.set_text(lws[1]);
  } else if (anzahl > 1) {
    feld.set_text("");
    {
      W fenster;
      fenster.show_modal();
    }
    // Closed without a choice by a system key: the field stays empty.
    if (wahl != 0) feld.set_text(lws[wahl]);
  }
}

}  // namespace weiherix
