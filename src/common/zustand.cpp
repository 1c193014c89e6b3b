/*
 * Holds the one shared record; a reset assigns a fresh one.
 */
#include "common/zustand.h"

namespace weiherix {

Zustand zustand;

void anfangszustand() { zustand = Zustand{}; }

}  // namespace weiherix
