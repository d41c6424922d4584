#pragma once

#include "WinColor.h"

#include <QFont>
#include <QObject>

class QWidget;

// The font dialog of the View menu. Besides the face, size and style it lets the
// user pick the colour, because the colour is part of the stored list font.
// Between runs of the dialog it holds the font and its colour.
class TFontDialog : public QObject {
    Q_OBJECT
public:
    explicit TFontDialog(QObject *parent = nullptr);

    QFont Font;
    talmera::WinColor Color = talmera::WindowTextColor;

    // Shows the dialog; true when the user confirmed, with Font and Color changed.
    bool execute(QWidget *parent);
};
