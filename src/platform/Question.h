#pragma once

#include <QString>

class QWidget;

namespace talmera {

// A yes/no question in a message box, for the questions that name a file or a
// time and so need more room than the confirmation dialog has. True for yes;
// Esc and the close box answer no. `yesFirst` makes yes the default button.
bool askYesNo(QWidget *parent, const QString &objectName, const QString &text, bool yesFirst);

} // namespace talmera
