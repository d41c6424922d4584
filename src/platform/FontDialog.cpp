#include "FontDialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

struct NamedColor {
    const char16_t *name;
    talmera::WinColor value;
};

// The colours a Windows font dialog offers, first the system's text colour.
const NamedColor kColors[] = {
    {u"Цвет текста", talmera::WindowTextColor},
    {u"Чёрный", 0x000000},
    {u"Тёмно-красный", 0x000080},
    {u"Зелёный", 0x008000},
    {u"Оливковый", 0x008080},
    {u"Тёмно-синий", 0x800000},
    {u"Фиолетовый", 0x800080},
    {u"Сине-зелёный", 0x808000},
    {u"Серый", 0x808080},
    {u"Серебряный", 0xC0C0C0},
    {u"Красный", 0x0000FF},
    {u"Салатовый", 0x00FF00},
    {u"Жёлтый", 0x00FFFF},
    {u"Синий", 0xFF0000},
    {u"Розовый", 0xFF00FF},
    {u"Голубой", 0xFFFF00},
    {u"Белый", 0xFFFFFF},
};

QIcon swatch(const QColor &c) {
    QPixmap pm(16, 12);
    pm.fill(c);
    return QIcon(pm);
}

} // namespace

TFontDialog::TFontDialog(QObject *parent) : QObject(parent) {
    Font.setFamily(QStringLiteral("MS Sans Serif"));
    Font.setPixelSize(11);
}

bool TFontDialog::execute(QWidget *parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("FontDialogWindow"));
    dialog.setWindowTitle(QFontDialog::tr("Select Font"));

    auto *fonts = new QFontDialog(&dialog);
    fonts->setObjectName(QStringLiteral("FontChooser"));
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    fonts->setWindowFlags(Qt::Widget);
    fonts->setCurrentFont(Font);

    auto *colors = new QComboBox(&dialog);
    colors->setObjectName(QStringLiteral("FontColor"));
    const QPalette palette = parent ? parent->palette() : QPalette();
    int current = -1;
    for (const NamedColor &nc : kColors) {
        colors->addItem(swatch(talmera::toQColor(nc.value, palette)), QString::fromUtf16(nc.name),
                        nc.value);
        if (nc.value == Color) current = colors->count() - 1;
    }
    if (current < 0) {
        colors->addItem(swatch(talmera::toQColor(Color, palette)), QStringLiteral("Свой"), Color);
        current = colors->count() - 1;
    }
    colors->addItem(QStringLiteral("Другой…")); // always the last item
    colors->setCurrentIndex(current);
    int lastChoice = current;
    QObject::connect(colors, &QComboBox::activated, &dialog, [&, colors](int index) {
        const int otherIndex = colors->count() - 1;
        if (index != otherIndex) {
            lastChoice = index;
            return;
        }
        const QColor start = talmera::toQColor(colors->itemData(lastChoice).toInt(), palette);
        const QColor chosen = QColorDialog::getColor(start, &dialog);
        if (!chosen.isValid()) {
            colors->setCurrentIndex(lastChoice);
            return;
        }
        const talmera::WinColor value = talmera::fromQColor(chosen);
        colors->insertItem(otherIndex, swatch(chosen), QStringLiteral("Свой"), value);
        colors->setCurrentIndex(otherIndex);
        lastChoice = otherIndex;
    });

    auto *colorRow = new QHBoxLayout;
    auto *colorLabel = new QLabel(QStringLiteral("&Цвет:"), &dialog);
    colorLabel->setBuddy(colors);
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(colors, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(fonts);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted) return false;
    Font = fonts->currentFont();
    Color = colors->currentData().toInt();
    return true;
}
