/*
 * Builds the document names once, on the first call, and returns a reference to that one array,
 * which stays valid until the program exits.
 */
#include "formats/medium.h"

#include "text/cp1252.h"

namespace formats {

using namespace cp1252::literals;

const std::array<std::string, kDokumentAnzahl>& dokumente() {
  static const std::array<std::string, kDokumentAnzahl> kDokumente = {
      std::string(kProduktname) + "-Handbuch.pdf",
      "Informationen zu " + std::string(kProduktname) + "-Demo.pdf",
      std::string("Ratgeber für Vereinsbuchführung.pdf"_cp),
      "Struktur des Kontenrahmens.pdf",
  };
  return kDokumente;
}

}  // namespace formats
