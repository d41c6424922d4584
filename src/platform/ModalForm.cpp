/*
 * Common behaviour of the program's dialogs: a fixed frame, the results they end with, Esc, and
 * button pictures put on at the first show. The font helpers at the end replace missing faces.
 */
#include "ModalForm.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QHash>
#include <QKeyEvent>

ModalForm::ModalForm(QWidget *parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
}

// QDialog's own version would end with 0, which is none of the ModalResult values.
void ModalForm::reject() {
    done(ModalResult::Cancel);
}

void ModalForm::keyPressEvent(QKeyEvent *event) {
    // Clicking lets the button's own handler choose the result, such as No. Without a cancel
    // button QDialog turns Esc into reject().
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_cancel) {
        m_cancel->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ModalForm::setGlyph(QAbstractButton *button, QStyle::StandardPixmap glyph) {
    m_glyphs.append({button, glyph});
}

void ModalForm::showEvent(QShowEvent *event) {
    for (const auto &[button, glyph] : std::as_const(m_glyphs))
        button->setIcon(style()->standardIcon(glyph));
    // Emptied so that later shows do not load the pictures again.
    m_glyphs.clear();
    QDialog::showEvent(event);
}

namespace {

bool haveFamily(const QString &family) {
    static QHash<QString, bool> known;
    auto it = known.find(family);
    if (it == known.end()) it = known.insert(family, QFontDatabase::hasFamily(family));
    return *it;
}

} // namespace

QFont shownFont(QFont font) {
    if (!haveFamily(font.family())) font.setFamily(QFont().family());
    return font;
}

QFont designFont(const QString &family, int pixelSize) {
    QFont font;
    font.setFamily(family);
    font.setPixelSize(pixelSize);
    return shownFont(font);
}
