#include "tables/tabelle.h"

namespace weiherix {

platform::RecordFile tab_datei;

}  // namespace weiherix
