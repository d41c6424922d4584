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
};
