/*
 * Keeps a registration dialog's private data, with record and delegate held by pointer, so forward
 * declarations of their classes are enough here.
 */
#pragma once

#include "widgets/kit/widgetprivate.h"

class AbstractRegisterDialog;
class RegisterInfo;
class RegisterOperator;

class AbstractRegisterDialogPrivate : public WidgetPrivate
{
public:
    explicit AbstractRegisterDialogPrivate(AbstractRegisterDialog *q = nullptr);
    ~AbstractRegisterDialogPrivate() override;

    RegisterInfo *info = nullptr;         // owned
    RegisterOperator *delegation = nullptr; // owned
    int registerMode = 0;
    int switchToMode = 0;
};
