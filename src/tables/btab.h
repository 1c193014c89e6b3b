// The table viewer: the current screen table in a window with a grid, for reading or for
// choosing one line. The lines stay in the table file; each painting reads the records of
// the lines it shows again for their colours and styles.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/form.h"
#include "ui/string_grid.h"

namespace weiherix {

struct Ttabkopf;

// The viewer's settings, taken from the arguments of tab_zeigen, in one record with their
// start values, so that btab_anfangszustand can leave none out.
struct Btabzustand {
  bool tab_auswahl = false;     // choice mode
  bool tab_drucken = false;     // the print button is enabled
  bool tab_gitter = false;      // grid lines are drawn
  bool tab_db_erlaubt = false;  // the data-export button may be shown
  // Rows of the grid the window has room for, the header row included; set at creation.
  int tab_zeilen_sichtbar = 0;

  bool operator==(const Btabzustand&) const = default;
};
extern Btabzustand btabzustand;
inline bool& tab_auswahl = btabzustand.tab_auswahl;
inline bool& tab_drucken = btabzustand.tab_drucken;
inline bool& tab_gitter = btabzustand.tab_gitter;
inline bool& tab_db_erlaubt = btabzustand.tab_db_erlaubt;
inline int& tab_zeilen_sichtbar = btabzustand.tab_zeilen_sichtbar;

class Tbtabfrm : public ui::Form {
 public:
  Tbtabfrm();

  ui::Button button_mail;
  ui::Button button_ende;
  ui::Button button_druck;
  ui::Button button_hilfe;
  ui::Button button_db;
  ui::Button button_extra;
  ui::StringGrid tab;

 private:
  // FormCreate sets the buttons up, sizes the window and the grid for the current table,
  // loads its lines and shows the preselected one.
  void FormCreate();
  void knoepfe_einrichten();
  void fenster_bemessen(const Ttabkopf& kopf);
  // The right edge of the rightmost button shown.
  int knoepfe_rechts() const;
  void zeilen_laden(const Ttabkopf& kopf);
  void vorauswahl_zeigen(const Ttabkopf& kopf);
  void FormActivate();
  void FormKeyDown(int key);
  void FormKeyPress(char& key);
  void button_mailClick();
  void button_endeClick();
  void button_druckClick();
  void button_hilfeClick();
  void button_dbClick();
  void button_extraClick();
  void tabDblClick();
  void tabDrawCell(int col, int row, const ui::Rect& rect, ui::CellState state, ui::Canvas& canvas);
  void tabMouseWheel(bool& handled);
  // The text a cell shows.
  std::string_view gezeigt(int col, int row) const;

  void noch_nichts_gewaehlt();
  // Reads the record of a grid row into tab_zeile, checking the positioning and the
  // reading under the two step numbers.
  void zeile_lesen(int row, int schritt_position, int schritt_lesen);
  // The current row is the chosen line: its record in tab_zeile, the window closes.
  void zeile_waehlen(int schritt_position, int schritt_lesen);

  bool erstes_zeichnen_ = true;
  // The painting and the row whose record tab_zeile holds, so that a painting reads each
  // record once for all the cells of its row.
  int gelesen_beim_zeichnen_ = -1;
  int gelesene_zeile_ = -1;
};

// The window while it is shown.
extern Tbtabfrm* btabfrm;

// As at process start: the viewer's settings all off.
void btab_anfangszustand();

// Shows the current table. `hilfe` is the help topic (0: none; in choice mode 962),
// `auswahl` choice mode, `drucken` the print button enabled, `gitter` grid lines, `db` the
// data-export button allowed. taste answers 13 (a line chosen: tab_gewaehlt, the line in
// tab_zeile, its row in auswahl_zeile), 27 (closed) or 30 (the extra button).
void tab_zeigen(std::uint16_t hilfe, bool auswahl, bool drucken, bool gitter, bool db);

}  // namespace weiherix
