// After the program files: makes sure the installed application has data of the current
// version, restoring the initial set or converting older data.
#pragma once

namespace weiherix {

// lauf_ok afterwards: the data may be used; false when the run must end as cancelled.
// `anfangssatz_beschaedigt`: the initial set on C differs from the medium's checksum list,
// so a drive without data gets no restore (it would bring damaged data) and the run ends
// as cancelled; data that are there are checked and converted all the same.
void daten_pruefen(bool anfangssatz_beschaedigt = false);

}  // namespace weiherix
