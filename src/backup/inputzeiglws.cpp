#include "backup/inputzeiglws.h"

namespace weiherix {

Laufwerkszustand laufwerkszustand;

namespace {
constexpr Tzeiglwsfrm::Entwurf kEntwurf = {
    .name = "inputzeiglwsfrm",
    .breite = 478,
    .text_breite = 437,
    .entwurfs_text = "",
    .gefunden_text = "WSICH-WEIHERIXD auf verschiedenen Laufwerken gefunden",
    .label3_mittig = false,
    .knopf_vor_gruppe = false,
};
}  // namespace

Tinputzeiglwsfrm::Tinputzeiglwsfrm() : Tzeiglwsfrm(kEntwurf, sich_lws, sich_anz, sich_wahl) {}

}  // namespace weiherix
