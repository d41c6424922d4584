#pragma once

#include <QImage>
#include <QRgb>
#include <QString>

namespace talmera {

// Pictures drawn when the program was built (tools/iconimages), at the sizes
// the window shows at start: the same pixels as drawIcon, without drawing them
// at every start. A null image for any other picture or size.
QImage builtIcon(const QString &name, int size);
// The same pictures as generatedIconPixmap made them disabled when building,
// for a style of the class and a disabled window colour of that time; a null
// image for any other style or colour, whose pictures the style makes itself.
QImage builtDisabledIcon(const QString &name, int size, const char *styleClass,
                         QRgb disabledWindow);

} // namespace talmera
