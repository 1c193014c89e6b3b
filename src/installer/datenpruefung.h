// After the program files: makes sure the installed application has data of the current
// version, restoring the initial set or converting older data.
#pragma once

namespace weiherix {

// lauf_ok afterwards: the data may be used; false when the run must end as cancelled.
void daten_pruefen();

}  // namespace weiherix
