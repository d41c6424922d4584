#pragma once

#include <QImage>
#include <QString>

namespace talmera {

// The program's own pictures, drawn as vector shapes so they are sharp at
// 16 x 16 (menus, tabs) and 32 x 32 (toolbar). Names: app, new, open, save,
// saveas, close, exit, change, add, delete, up, down, find, font, clear, info, data.
QImage drawIcon(const QString &name, int size);

} // namespace talmera
