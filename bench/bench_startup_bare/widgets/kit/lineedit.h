#pragma once

// The form's line edit class, as a plain line edit: the yardstick builds the
// sign-in form without the program's libraries.

#include <QLineEdit>

class LineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
};
