#pragma once

#include <QDialog>
#include <QStyle>

class QAbstractButton;

// The modal results the callers of a dialog test for.
namespace ModalResult {
inline constexpr int None = 0;
inline constexpr int Ok = 1;
inline constexpr int Cancel = 2;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
} // namespace ModalResult

// A dialog shown modally with a modal result. Esc presses the cancel (or no)
// button; the close box ends it with Cancel.
class ModalForm : public QDialog {
    Q_OBJECT
public:
    explicit ModalForm(QWidget *parent = nullptr);

    // Ends the modal loop with `result`, as a button's handler does.
    void setModalResult(int result) { done(result); }
    void reject() override;

protected:
    void setCancelButton(QAbstractButton *button) { m_cancel = button; }
    void keyPressEvent(QKeyEvent *event) override;

private:
    QAbstractButton *m_cancel = nullptr;
};

#include <QFont>

// The fonts of the window designs: a face, its pixel height, and the faces to
// fall back on where the system does not have it.
inline QFont designFont(const QString &family, int pixelSize) {
    QFont font;
    font.setFamilies({family, QStringLiteral("Comic Neue"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    return font;
}
