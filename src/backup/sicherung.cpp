#include "backup/sicherung.h"

namespace weiherix {

Sicherungszustand sicherungszustand;
platform::RecordFile satz_datei;

}  // namespace weiherix
