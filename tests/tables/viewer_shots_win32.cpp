// Pictures of the table viewer for review by eye: a coloured table with several colour
// codes, italics and strike-out, shown once for choosing a line and once for reading.
// Each window is saved as it appears on the screen, title bar included, as a BMP file in
// C:\bilder, and then closed. Run by scripts/screenshot-viewer in a Wine prefix whose C:
// holds \WWEIHERIXD\TDB\text.txt.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/programm.h"
#include "common/signale.h"
#include "common/zustand.h"
#include "platform/drives/files.h"
#include "tables/btab.h"
#include "tables/tabelle.h"
#include "text/cp1252.h"
#include "ui/application.h"
#include "ui/win32/win32_ui.h"

using namespace weiherix;
using namespace cp1252::literals;

namespace {

struct Zeile {
  std::string_view nummer, teich, besatz, bemerkung;
  const char* schrift;
  const char* hintergrund;
  int kursiv, durchgestrichen;
};

// A text of exactly `breite` characters: cut or filled with blanks.
std::string spalte(std::string_view text, std::size_t breite) {
  std::string s(text.substr(0, breite));
  s.resize(breite, ' ');
  return s;
}

void tabelle_bauen() {
  const std::string trenner("³"_cp);
  tab_oeffnen(60, {5, 24, 40},
              spalte("Nr.", 4) + trenner + spalte("Teich", 18) + trenner + spalte("Besatz", 15) +
                  trenner + "Bemerkung");
  const Zeile zeilen[] = {
      {"1", "Großer Weiher"_cp, "Karpfen K2", "schwarz auf weiß"_cp, "1", "4", 0, 0},
      {"2", "Mühlteich"_cp, "Schleie", "blau auf gelb", "2", "6", 0, 0},
      {"3", "Brunnenteich", "Zander", "rot auf himmelblau", "3", "7", 0, 0},
      {"4", "Hälterbecken"_cp, "Hecht", "weiß auf schwarz"_cp, "5", "1", 0, 0},
      {"5", "Streckteich", "Karpfen K1", "braun, kursiv", "8", "4", 1, 0},
      {"6", "Winterung", "Graskarpfen", "grün, gestrichen"_cp, "9", "4", 0, 1},
      {"7", "Abwachsteich", "Karpfen K3", "schwarz auf grün"_cp, "1", "9", 0, 0},
      {"8", "Laichteich", "Laichkarpfen", "weiß auf rot"_cp, "5", "3", 0, 0},
      {"9", "Kleiner Weiher", "Goldorfe", "kursiv, gestrichen", "1", "4", 1, 1},
      {"10", "Quellteich", "Forelle~Äsche"_cp, "~Tilde~ und Ý"_cp, "1", "4", 0, 0},
  };
  for (const Zeile& z : zeilen) {
    tab_neue_zeile();
    tab_schreiben(1, z.nummer);
    tab_schreiben(6, z.teich);
    tab_schreiben(25, z.besatz);
    tab_schreiben(41, z.bemerkung);
    tab_zeile.schrift = z.schrift;
    tab_zeile.hintergrund = z.hintergrund;
    tab_zeile.kursiv = static_cast<std::uint8_t>(z.kursiv);
    tab_zeile.durchgestrichen = static_cast<std::uint8_t>(z.durchgestrichen);
    tab_zeile_schreiben();
    platform::io_result();
  }
}

// The file the next viewer window is saved to; empty once it is saved.
std::wstring ziel;
bool gespeichert = false;

bool bmp_schreiben(const std::wstring& datei, HDC dc, HBITMAP bild, int breite, int hoehe) {
  BITMAPINFOHEADER kopf{sizeof(kopf), breite, hoehe, 1, 24, BI_RGB};
  const int zeile = (breite * 3 + 3) / 4 * 4;
  std::vector<unsigned char> punkte(static_cast<std::size_t>(zeile) * hoehe);
  if (!GetDIBits(dc, bild, 0, hoehe, punkte.data(), reinterpret_cast<BITMAPINFO*>(&kopf),
                 DIB_RGB_COLORS)) {
    return false;
  }
  BITMAPFILEHEADER datei_kopf{};
  datei_kopf.bfType = 0x4D42;
  datei_kopf.bfOffBits = sizeof(datei_kopf) + sizeof(kopf);
  datei_kopf.bfSize = datei_kopf.bfOffBits + static_cast<DWORD>(punkte.size());
  FILE* f = _wfopen(datei.c_str(), L"wb");
  if (!f) return false;
  const bool ok = fwrite(&datei_kopf, sizeof(datei_kopf), 1, f) == 1 &&
                  fwrite(&kopf, sizeof(kopf), 1, f) == 1 &&
                  fwrite(punkte.data(), punkte.size(), 1, f) == 1;
  return fclose(f) == 0 && ok;
}

// Copies the window's place on the screen, frame and title bar included.
bool aufnehmen(HWND fenster, const std::wstring& datei) {
  RedrawWindow(fenster, nullptr, nullptr,
               RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  RECT r;
  GetWindowRect(fenster, &r);
  const int breite = r.right - r.left, hoehe = r.bottom - r.top;
  HDC bildschirm = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(bildschirm);
  HBITMAP bild = CreateCompatibleBitmap(bildschirm, breite, hoehe);
  HGDIOBJ vorher = SelectObject(dc, bild);
  BitBlt(dc, 0, 0, breite, hoehe, bildschirm, r.left, r.top, SRCCOPY);
  SelectObject(dc, vorher);
  const bool ok = bmp_schreiben(datei, dc, bild, breite, hoehe);
  DeleteObject(bild);
  DeleteDC(dc);
  ReleaseDC(nullptr, bildschirm);
  return ok;
}

// Looks for the viewer on every tick; once it is on the screen, saves it and closes it.
void CALLBACK nachsehen(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND fenster = FindWindowW(L"WxForm", cp1252::to_wide(fenster_titel.view()).c_str());
  if (!fenster || !IsWindowVisible(fenster) || ziel.empty()) return;
  KillTimer(nullptr, timer);
  gespeichert = aufnehmen(fenster, ziel);
  ziel.clear();
  PostMessageW(fenster, WM_CLOSE, 0, 0);
}

bool zeigen(const std::wstring& datei, bool auswahl, bool drucken, bool gitter) {
  ziel = datei;
  gespeichert = false;
  SetTimer(nullptr, 0, 50, nachsehen);
  tab_zeigen(0, auswahl, drucken, gitter, false);
  return gespeichert;
}

}  // namespace

int main() {
  if (!platform::change_directory("C:\\")) return 2;
  programm_start(leer_proc);
  if (!lauf_ok) return 2;
  ui::set_application_title("WEIHERIX-Setup");
  tabelle_bauen();
  fenster_titel = "Teiche und Besatz";
  tab_kopf_aktuell().auswahl_zeile = 3;
  const bool auswahl = zeigen(L"C:\\bilder\\viewer-auswahl.bmp", true, false, false);
  const bool lesen = zeigen(L"C:\\bilder\\viewer-lesen.bmp", false, true, true);
  tab_schliessen();
  std::printf("%s %s\n", auswahl ? "viewer-auswahl" : "-", lesen ? "viewer-lesen" : "-");
  return auswahl && lesen ? 0 : 1;
}
