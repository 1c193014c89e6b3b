#include "tables/btab.h"

#include <algorithm>
#include <string>
#include <utility>

#include "common/dialoge.h"
#include "common/meldtext.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "tables/tabelle.h"
#include "text/cp1252.h"
#include "ui/application.h"
#include "ui/scoped_name.h"

namespace weiherix {

using namespace cp1252::literals;

Btabzustand btabzustand;
Tbtabfrm* btabfrm = nullptr;

void btab_anfangszustand() { btabzustand = Btabzustand{}; }

namespace {

constexpr int kZeilenHoehe = 21;   // a row of 20 pixels and its grid line
constexpr int kZeichenBreite = 8;  // of the grid's font
// The designed client width of 790 pixels in a fixed frame of 3 pixels on either side.
constexpr int kEntwurfsBreite = 796;
// Cells of column 0 begin with the line number in 5 characters; it is not shown.
constexpr std::size_t kNummernBreite = 5;
// The buttons above the grid and the window's frame take this much of the height; a
// window of fewer than kWenigeZeilen rows gets it once more.
constexpr int kKnopfleiste = 100;
constexpr int kWenigeZeilen = 5;
// Lines wider than this in pixels make the window as wide as the screen.
constexpr int kBreiteTexte = 770;
// Room for a scroll bar beside the columns.
constexpr int kBalkenBreite = 20;
// The grid's place below the buttons, and its frame above and below.
constexpr int kGitterLinks = 2;
constexpr int kGitterOben = 48;
constexpr int kGitterRahmen = 4;
// A window narrower than this centres its grid.
constexpr int kSchmalesFenster = 800;
// Over a grid wider than this the buttons move with its left edge.
constexpr int kBreitesGitter = 810;
// The window's margin behind the grid or the last button.
constexpr int kRandRechts = 32;
// The first "~" of a line is a blank unless the caller keeps it (tab_tilde); the
// character 221 stands for an underscore.
constexpr char kTilde = '~';
constexpr char kUnterstrichZeichen = static_cast<char>(221);

constexpr ui::Color kGruen = ui::rgb(0, 128, 0);
constexpr ui::Color kKastanienbraun = ui::rgb(128, 0, 0);
constexpr ui::Color kHimmelblau = ui::rgb(166, 202, 240);

// The grid's characters all of one width, so that the columns of the lines stand.
ui::Font tabellen_schrift() {
  return ui::Font().with_face("Lucida Console").with_pixels(13).with_fixed_pitch();
}

int spalten_pixel(std::uint8_t zeichen) { return zeichen * kZeichenBreite + 4; }

int zeilennummer(std::string_view zelle) {
  int nummer = 0;
  for (const char c : zelle.substr(0, kNummernBreite)) {
    if (c >= '0' && c <= '9') nummer = nummer * 10 + (c - '0');
  }
  return nummer;
}

void erstes_ersetzen(std::string& text, char alt, char neu) {
  const std::size_t at = text.find(alt);
  if (at != std::string::npos) text[at] = neu;
}

// The text of grid column j - 1 (j counted from 1) of a line or of the header.
std::string spaltentext(const Ttabkopf& kopf, std::string_view text, int j) {
  if (j == 1) return std::string(zeichen_ab(text, 1, kopf.spalten_breite[0]));
  return std::string(zeichen_ab(text, kopf.spalten_pos[j - 2] + 1, kopf.spalten_breite[j - 1]));
}

ui::Color schriftfarbe(char code, ui::Color bisher) {
  switch (code) {
    case '1':
      return ui::colors::kBlack;
    case '2':
      return ui::colors::kNavy;
    case '9':
      return kGruen;
    case '8':
      return kKastanienbraun;
    case '5':
      return ui::colors::kWhite;
    default:
      return bisher;
  }
}

ui::Color hintergrundfarbe(char code) {
  switch (code) {
    case '1':
      return ui::colors::kBlack;
    case '6':
      return ui::colors::kYellow;
    case '7':
      return kHimmelblau;
    case '3':
      return ui::colors::kRed;
    case '9':
      return kGruen;
    default:
      return ui::colors::kWhite;
  }
}

char code_von(const ShortString<1>& s) { return s.empty() ? '\0' : s[0]; }

}  // namespace

Tbtabfrm::Tbtabfrm()
    : ui::Form("btabfrm", "", 790, 545),
      button_mail(*this, "button_mail", {16, 8, 121, 33}, ui::Button::Kind::custom,
                  "Export &Mailadressen"),
      button_ende(*this, "button_ende", {176, 8, 113, 33}, ui::Button::Kind::custom, ""),
      button_druck(*this, "button_druck", {328, 8, 113, 33}, ui::Button::Kind::custom, ""),
      button_hilfe(*this, "button_hilfe", {480, 8, 113, 33}, ui::Button::Kind::help, ""),
      button_db(*this, "button_db", {632, 8, 153, 33}, ui::Button::Kind::custom,
                "Daten für &Korrespondenz-DB"_cp),
      button_extra(*this, "button_extra", {648, 8, 121, 33}, ui::Button::Kind::custom, ""),
      tab(*this, "tab", {16, 48, 320, 120}) {
  button_mail.set_visible(false);
  button_extra.set_visible(false);
  tab.color = ui::colors::kWhite;
  tab.set_font(tabellen_schrift());
  tab.set_default_row_height(kZeilenHoehe - ui::StringGrid::kLine);
  tab.set_col_count(1);
  tab.set_row_count(1);
  // The grid is the window's active control; reading mode moves on to button_ende.
  tab.set_focus();

  on_activate = [this] { FormActivate(); };
  on_key_down = [this](int key) { FormKeyDown(key); };
  on_key_up = [this](int key) { FormKeyDown(key); };
  on_key_press = [this](char& key) { FormKeyPress(key); };
  button_mail.on_click = [this] { button_mailClick(); };
  button_ende.on_click = [this] { button_endeClick(); };
  button_druck.on_click = [this] { button_druckClick(); };
  button_hilfe.on_click = [this] { button_hilfeClick(); };
  button_db.on_click = [this] { button_dbClick(); };
  button_extra.on_click = [this] { button_extraClick(); };
  tab.on_dbl_click = [this] { tabDblClick(); };
  tab.on_draw_cell = [this](int col, int row, const ui::Rect& rect, ui::CellState state,
                            ui::Canvas& canvas) { tabDrawCell(col, row, rect, state, canvas); };
  tab.on_mouse_wheel_down = [this](bool& handled) { tabMouseWheel(handled); };
  tab.on_mouse_wheel_up = [this](bool& handled) { tabMouseWheel(handled); };
  tab.on_get_cell_text = [this](int col, int row) { return std::string(gezeigt(col, row)); };

  FormCreate();
}

void Tbtabfrm::FormCreate() {
  const Ttabkopf& kopf = tab_kopf_aktuell();
  erstes_zeichnen_ = true;
  taste = 27;
  set_caption(fenster_titel);
  knoepfe_einrichten();
  fenster_bemessen(kopf);
  zeilen_laden(kopf);
  vorauswahl_zeigen(kopf);
  key_preview = tab_auswahl;
  set_modal_result(ui::ModalResult::none);
  position = Position::screen_center;
}

void Tbtabfrm::knoepfe_einrichten() {
  button_ende.set_text("&" + beschriftung(9604));
  button_druck.set_text("&" + beschriftung(9510));
  button_hilfe.set_text("&" + beschriftung(9608));
  button_druck.set_enabled(tab_drucken);
  button_hilfe.set_enabled(hilfe_nr != 0);
  if (tab_extra) {
    button_db.set_visible(false);
    button_extra.set_visible(true);
    button_extra.set_text(tab_extra_text);
  } else {
    button_db.set_visible(tab_db_proc != leer_proc && tab_db_erlaubt);
    if (!tab_korrespondenz) button_db.set_text("Daten für &Export-DB"_cp);
  }
  button_mail.set_visible(tab_mail_proc != leer_proc);
}

int Tbtabfrm::knoepfe_rechts() const {
  int rechts = 0;
  for (const ui::Button* knopf :
       {&button_mail, &button_ende, &button_druck, &button_hilfe, &button_db, &button_extra}) {
    if (knopf->visible()) rechts = std::max(rechts, knopf->bounds().left + knopf->bounds().width);
  }
  return rechts;
}

void Tbtabfrm::fenster_bemessen(const Ttabkopf& kopf) {
  const ui::Rect bildschirm = ui::work_area();
  const int anzahl = kopf.zeilen;
  const int n = kopf.spalten;

  // Rows: the header and the lines, as many as the screen has room for beside the buttons.
  tab_zeilen_sichtbar = (bildschirm.height - kKnopfleiste) / kZeilenHoehe;
  if (anzahl + 1 < tab_zeilen_sichtbar) tab_zeilen_sichtbar = anzahl + 1;
  window_height = tab_zeilen_sichtbar * kZeilenHoehe + kKnopfleiste;
  if (tab_zeilen_sichtbar < kWenigeZeilen) window_height += kKnopfleiste;
  // No larger than the work area where the window can do without: with large fonts a
  // small screen has fewer pixels at 96 DPI than the designed width (1024 × 768 at 144 DPI
  // are 682 × 512 of them). Its buttons must stay in it all the same: a window narrower
  // than they need is shown smaller by the toolkit to fit the screen, where cutting it
  // would hide the last of them (1024 × 768 at 192 DPI are 512 × 384).
  window_height = std::min(window_height, bildschirm.height);
  window_width = std::min(kEntwurfsBreite, bildschirm.width);
  int text_breite = 0;
  for (int i = 0; i < n; ++i) text_breite += spalten_pixel(kopf.spalten_breite[i]);
  if (text_breite > kBreiteTexte) window_width = bildschirm.width;
  window_width = std::max(window_width, knoepfe_rechts() + kRandRechts);

  tab.set_row_count(anzahl + 1);
  tab.set_fixed_rows(1);
  tab.set_col_count(n);
  tab.set_lines({tab_gitter, tab_gitter, tab_gitter, tab_gitter});
  tab.set_row_select(tab_auswahl);
  tab.set_draw_focus_selected(true);
  int spalten = 0;
  for (int i = 0; i < n; ++i) {
    tab.set_col_width(i, spalten_pixel(kopf.spalten_breite[i]));
    spalten += tab.col_width(i);
  }

  // Size and scroll bars of the grid.
  auto balken = ui::StringGrid::ScrollBars::none;
  spalten += kBalkenBreite;
  int breite = spalten;
  if (spalten >= window_width - kBalkenBreite) {
    breite = window_width - kBalkenBreite;
    balken = ui::StringGrid::ScrollBars::horizontal;
  }
  int hoehe = tab_zeilen_sichtbar * kZeilenHoehe + kGitterRahmen;
  if (anzahl < tab_zeilen_sichtbar) {
    if (spalten > window_width - kBalkenBreite) {
      hoehe += kZeilenHoehe;
    } else {
      breite -= kBalkenBreite;
    }
  } else {
    balken = ui::StringGrid::ScrollBars::vertical;
  }
  int links = kGitterLinks;
  if (spalten > breite && anzahl + 1 > tab_zeilen_sichtbar) {
    balken = ui::StringGrid::ScrollBars::both;
    hoehe = tab_zeilen_sichtbar * kZeilenHoehe - kZeilenHoehe;
  } else if (window_width < kSchmalesFenster) {
    links = (window_width - breite) / 2;
  }
  tab.set_scroll_bars(balken);
  tab.set_bounds({links, kGitterOben, breite, hoehe});
  // Over a wide grid the buttons follow its left edge.
  if (breite > kBreitesGitter) {
    const std::pair<ui::Button*, int> abstaende[] = {{&button_mail, 36},
                                                     {&button_ende, 196},
                                                     {&button_druck, 348},
                                                     {&button_hilfe, 500},
                                                     {&button_db, 652}};
    for (const auto& [knopf, abstand] : abstaende) {
      ui::Rect r = knopf->bounds();
      r.left = links + abstand;
      knopf->set_bounds(r);
    }
  }
  // The window ends a margin behind the grid or the last button, whichever reaches further.
  const int rechts = std::max(tab.bounds().left + tab.bounds().width,
                              button_db.bounds().left + button_db.bounds().width);
  if (rechts + kRandRechts < window_width) window_width = rechts + kRandRechts;
}

void Tbtabfrm::zeilen_laden(const Ttabkopf& kopf) {
  const int n = kopf.spalten;
  // The header row and the lines, cut into the columns.
  tab_datei.seek(0);
  io_pruefen(103);
  std::string kopftext(kopf.kopfzeile.view());
  erstes_ersetzen(kopftext, kTilde, ' ');
  erstes_ersetzen(kopftext, kSpaltenTrenner, ' ');
  tab.set_cell(0, 0, std::string(kNummernBreite, ' ') + spaltentext(kopf, kopftext, 1));
  for (int j = 2; j <= n; ++j) tab.set_cell(j - 1, 0, spaltentext(kopf, kopftext, j));
  for (int i = 1; i <= kopf.zeilen; ++i) {
    Ttabzeile::Satz satz;
    const bool gelesen = tab_datei.read(satz.data());
    io_pruefen(104);
    if (gelesen) tab_zeile = Ttabzeile::decode(satz);
    std::string text(tab_zeile.text.view());
    if (!tab_tilde) erstes_ersetzen(text, kTilde, ' ');
    std::replace(text.begin(), text.end(), kSpaltenTrenner, ' ');
    std::replace(text.begin(), text.end(), kUnterstrichZeichen, '_');
    tab_zeile.text = text;
    const ShortString<184> erste = zahl_text(i, kNummernBreite) + spaltentext(kopf, text, 1);
    tab.set_cell(0, i, erste.view());
    for (int j = 2; j <= n; ++j) tab.set_cell(j - 1, i, spaltentext(kopf, text, j));
  }
}

void Tbtabfrm::vorauswahl_zeigen(const Ttabkopf& kopf) {
  // The preselected line, scrolled into view and selected across all columns.
  const int s = kopf.auswahl_zeile;
  if (tab.row_count() > tab_zeilen_sichtbar) {
    tab.set_top_row(
        s + tab_zeilen_sichtbar > tab.row_count() ? tab.row_count() - tab_zeilen_sichtbar + 2 : s);
  }
  tab.set_selection({0, s, kopf.spalten - 1, s});
}

void Tbtabfrm::FormActivate() {
  if (!tab_auswahl) button_ende.set_focus();
}

void Tbtabfrm::FormKeyDown(int key) {
  if (key == ui::keys::kF1) button_hilfe.click();
}

void Tbtabfrm::FormKeyPress(char& key) {
  if (key != ui::keys::kReturn || !tab_auswahl) return;
  key = 0;
  zeile_waehlen(107, 108);
}

// A window shown over the table (a message of a print, export, mail or row action, the
// help) leaves taste at the key that closed it. The table is still open and nothing is
// chosen from it: any way out but choosing a line is a cancel, as at its start.
void Tbtabfrm::noch_nichts_gewaehlt() { taste = 27; }

void Tbtabfrm::button_mailClick() {
  tab_mail_proc();
  noch_nichts_gewaehlt();
  button_ende.set_focus();
}

void Tbtabfrm::button_endeClick() {
  taste = 27;
  close();
}

void Tbtabfrm::button_druckClick() {
  tab_druck_proc();
  noch_nichts_gewaehlt();
  button_ende.set_focus();
}

void Tbtabfrm::button_hilfeClick() {
  hilfe_zeigen();
  noch_nichts_gewaehlt();
}

void Tbtabfrm::button_dbClick() {
  tab_db_proc();
  noch_nichts_gewaehlt();
  set_modal_result(ui::ModalResult::none);
  button_ende.set_focus();
}

void Tbtabfrm::button_extraClick() {
  taste = 30;
  close();
}

void Tbtabfrm::tabDblClick() {
  if (!tab_auswahl) return;
  if (!tab_zeilen_aktion) {
    zeile_waehlen(105, 106);
    return;
  }
  zeile_lesen(tab.row(), 105, 106);
  // The row action may have written to the file: the repainting shows it.
  tab_zeilen_proc();
  noch_nichts_gewaehlt();
  tab.repaint();
}

void Tbtabfrm::zeile_lesen(int row, int schritt_position, int schritt_lesen) {
  tab_datei.seek(static_cast<std::uint64_t>(zeilennummer(tab.cell(0, row)) - 1));
  io_pruefen(schritt_position);
  Ttabzeile::Satz satz;
  const bool gelesen = tab_datei.read(satz.data());
  io_pruefen(schritt_lesen);
  if (gelesen) tab_zeile = Ttabzeile::decode(satz);
}

void Tbtabfrm::zeile_waehlen(int schritt_position, int schritt_lesen) {
  zeile_lesen(tab.row(), schritt_position, schritt_lesen);
  tab_gewaehlt = true;
  taste = 13;
  tab_kopf_aktuell().auswahl_zeile = static_cast<std::uint16_t>(tab.row());
  close();
}

std::string_view Tbtabfrm::gezeigt(int col, int row) const {
  // The first column's text begins with the line's number, which the grid keeps for itself.
  std::string_view text = tab.cell(col, row);
  if (col == 0) text.remove_prefix(std::min(kNummernBreite, text.size()));
  return text;
}

void Tbtabfrm::tabDrawCell(int col, int row, const ui::Rect& rect, ui::CellState state,
                           ui::Canvas& canvas) {
  if (row > 0) {
    if (gelesen_beim_zeichnen_ != tab.paint_count() || gelesene_zeile_ != row) {
      zeile_lesen(row, 101, 102);
      gelesen_beim_zeichnen_ = tab.paint_count();
      gelesene_zeile_ = row;
    }
    const char schrift = code_von(tab_zeile.schrift);
    if (schrift == '3') canvas.font.color = ui::colors::kRed;
    if (!tab_auswahl || !(state.selected || state.focused)) {
      canvas.font.color = schriftfarbe(schrift, canvas.font.color);
      canvas.brush = hintergrundfarbe(code_von(tab_zeile.hintergrund));
    }
    // Each style replaces the one before: struck out wins over italic.
    if (tab_zeile.kursiv != 0) {
      canvas.font.bold = false;
      canvas.font.italic = true;
      canvas.font.strike_out = false;
    }
    if (tab_zeile.durchgestrichen != 0) {
      canvas.font.bold = false;
      canvas.font.italic = false;
      canvas.font.strike_out = true;
    } else {
      canvas.font.strike_out = false;
    }
  }
  canvas.fill_rect(rect);
  canvas.text_out(rect.left + 1, rect.top + 2, gezeigt(col, row));

  // After its first painting the grid fits its columns, with room for the vertical scroll
  // bar when it has one. A grid as wide as the screen keeps its width.
  if (erstes_zeichnen_ && col == tab.col_count() - 1) {
    ui::Rect r = tab.bounds();
    if (r.width < 779) {
      r.width = rect.left + rect.width;
      if (tab.row_count() > tab_zeilen_sichtbar) r.width += 20;
      // A window narrower than designed (large fonts on a small screen) keeps the grid
      // inside it.
      if (window_width < kEntwurfsBreite) {
        r.width = std::min(r.width, std::max(tab.bounds().width, window_width - kBalkenBreite));
      }
      tab.set_bounds(r);
    }
    erstes_zeichnen_ = false;
  }
}

void Tbtabfrm::tabMouseWheel(bool& handled) { handled = true; }

void tab_zeigen(std::uint16_t hilfe, bool auswahl, bool drucken, bool gitter, bool db) {
  tab_gewaehlt = false;
  if (tab_kopf_aktuell().zeilen == 0) {
    ui::message_box("Keine Information vorhanden");
    return;
  }
  tab_auswahl = auswahl;
  tab_drucken = drucken;
  tab_gitter = gitter;
  hilfe_nr = hilfe;
  tab_db_erlaubt = db;
  if (hilfe_nr == 0 && auswahl) hilfe_nr = 962;
  {
    Tbtabfrm form;
    const ui::ScopedName name(btabfrm, form);
    form.show_modal();
  }
  tab_gewaehlt = taste == 13;
}

}  // namespace weiherix
