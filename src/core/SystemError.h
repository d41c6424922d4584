#pragma once

#include <QString>

namespace talmera {

// The reason the system gave (an errno value) as the user reads it, in
// Russian: the system's own texts follow its locale, often English.
QString systemErrorText(int error);

} // namespace talmera
