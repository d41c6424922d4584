#pragma once

#include <QValidator>

// Accepts only texts that Windows-1251 can hold and that have no control
// characters, so a collection file never has to guess how to store what was
// typed or pasted.
class Cp1251Validator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;

    // The first character that cannot be held, as text (one character,
    // possibly two UTF-16 units).
    static QString firstRefused(const QString &input);

signals:
    // A text was refused for this character.
    void refused(const QString &character) const;
};
