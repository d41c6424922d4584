#include "FontDialog.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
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

// Qt's font chooser, set into the dialog: Enter and Esc in it answer the whole
// dialog. On its own it would close itself and leave a blank in the dialog.
class FontChooser : public QFontDialog {
public:
    explicit FontChooser(QDialog *dialog) : QFontDialog(dialog), m_dialog(dialog) {
        setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
        setWindowFlags(Qt::Widget);
    }
    void done(int result) override { m_dialog->done(result); }

protected:
    void keyPressEvent(QKeyEvent *event) override {
        // Enter in a field of the chooser is the dialog's OK.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->ignore();
            return;
        }
        QFontDialog::keyPressEvent(event);
    }

private:
    QDialog *m_dialog;
};

// The stored font with what the user changed in the chooser: the chooser shows
// the nearest face and style it has, which need not be the stored font (a face
// this system lacks, a style it names otherwise), and what the user left alone
// stays as stored.
QFont withChanges(QFont stored, const QFont &shown, const QFont &chosen) {
    if (chosen.family() != shown.family()) return chosen;
    if (chosen.weight() != shown.weight() || chosen.italic() != shown.italic() ||
        chosen.stretch() != shown.stretch()) {
        stored.setWeight(chosen.weight());
        stored.setItalic(chosen.italic());
        stored.setStretch(chosen.stretch());
    }
    if (chosen.pointSize() != shown.pointSize()) stored.setPointSize(chosen.pointSize());
    stored.setUnderline(chosen.underline());
    stored.setStrikeOut(chosen.strikeOut());
    return stored;
}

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

    auto *fonts = new FontChooser(&dialog);
    fonts->setObjectName(QStringLiteral("FontChooser"));
    fonts->setCurrentFont(Font);
    const QFont shown = fonts->currentFont();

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
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(fonts);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted) return false;
    Font = withChanges(Font, shown, fonts->currentFont());
    Color = colors->currentData().toInt();
    return true;
}
