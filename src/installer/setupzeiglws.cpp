/*
 * Fills the drive choice window of Tzeiglwsfrm with fixed texts and widths and hands it inst_lws,
 * inst_anz and inst_wahl; no behaviour is added here.
 */
#include "installer/setupzeiglws.h"

#include "installer/setupunit.h"

namespace weiherix {

namespace {
constexpr Tzeiglwsfrm::Entwurf kEntwurf = {
    .name = "setupzeiglwsfrm",
    .breite = 416,
    .text_breite = 381,
    .entwurfs_text = "Label1",
    .gefunden_text = "WWEIHERIXD auf verschiedenen Laufwerken gefunden",
    .label3_mittig = true,
    .knopf_vor_gruppe = true,
};
}  // namespace

Tsetupzeiglwsfrm::Tsetupzeiglwsfrm() : Tzeiglwsfrm(kEntwurf, inst_lws, inst_anz, inst_wahl) {}

}  // namespace weiherix
