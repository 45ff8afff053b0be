/*
 * Holds the state behind a registration dialog: the form record, the delegate and two modes, which
 * start at 0, a value that no RegisterMode enumerator has.
 */
#pragma once

#include "ostrel_signin_export.h"

#include "widgets/kit/widget_p.h"

class AbstractRegisterDialog;
class RegisterInfo;
class RegisterOperator;

class OSTREL_SIGNIN_EXPORT AbstractRegisterDialogPrivate : public WidgetPrivate
{
public:
    explicit AbstractRegisterDialogPrivate(AbstractRegisterDialog *q = nullptr);
    ~AbstractRegisterDialogPrivate() override;

    RegisterInfo *info = nullptr;         // owned
    RegisterOperator *delegation = nullptr; // owned
    int registerMode = 0;
    int switchToMode = 0;
};
