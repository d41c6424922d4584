#pragma once

#include <QImage>
#include <QString>

namespace talmera {

// Pictures drawn when the program was built (tools/iconimages), at the sizes
// the window shows at start: the same pixels as drawIcon, without drawing them
// at every start. A null image for any other picture or size.
QImage builtIcon(const QString &name, int size);

} // namespace talmera
