#pragma once

#include <QColor>
#include <QPalette>

namespace talmera {

// Colours as the settings file stores them: 0x00BBGGRR for a plain colour,
// 0x80000000 + index for a system colour (index 8 is the window text).
using WinColor = qint32;
inline constexpr WinColor WindowTextColor = qint32(0x80000008u);

bool isSystemColor(WinColor c);
QColor toQColor(WinColor c, const QPalette &palette);
WinColor fromQColor(const QColor &c);

} // namespace talmera
