#include "common/dialoge.h"

#include "common/signale.h"
#include "common/zustand.h"
#include "ui/application.h"

namespace weiherix {

// Until the message window of the toolkit exists, the message dialog is the plain message
// box: the same title, text and tone, and the only answer is OK.
void info_zeigen(std::string_view titel, std::string_view text, std::uint16_t hilfe) {
  hilfe_nr = hilfe;
  signal(true);
  ui::message_box(text.substr(0, 80), titel.substr(0, 40));
  taste = 13;
}

}  // namespace weiherix
