#pragma once

#include <QString>

namespace quillon::device {

// The two forms of the login error texts: the login dialog's box, and the tabs' status
// cells (two texts lose their final full stop there).
enum class LoginTextForm { Dialog, Tab };

// The translated text for an SdkLogin error code; unknown codes give "Unknow Error".
QString loginErrorText(int errorCode, LoginTextForm form);

} // namespace quillon::device
