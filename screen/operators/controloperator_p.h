/*
 * Gives the control operators one shared opening: look up the control row, check the item's class,
 * and leave on failure. CONTROL_FRAME declares item and row in the calling method and passes them
 * to begin(), which fills both or neither.
 */
#pragma once

// The frame every control operator's updateVo shares; .cpp files only.

#include "project/objects/persistentobjects.h"
#include "project/objects/pomanager.h"
#include "screen/abstractitem.h"

#include <QDebug>

namespace ControlFrame {

// The item as the operator's item class and its control row; false after
// the frame's warnings, with nothing changed.
template <typename Item, typename Row>
bool begin(QObject *vo, int poId, const char *className, const QString &table, Item *&item, Row *&row)
{
    item = nullptr;
    row = nullptr;
    if (!vo) {
        qWarning().noquote() << QString::fromLatin1(className) + QStringLiteral("::updateVo: the value object pointer is null");
        return false;
    }
    // The operators read this row through a plain pointer and do not delete it.
    row = qobject_cast<Row *>(POManager::instance()->getPO(table, poId));
    if (!row) {
        qWarning().noquote() << QString::fromLatin1(className) + QStringLiteral("::updateVo: the persist object id is invalid ")
                             << poId;
        return false;
    }
    item = qobject_cast<Item *>(vo);
    if (!item) {
        qWarning().noquote() << QString::fromLatin1(className) + QStringLiteral("::updateVo: The item is not a")
                             << Item::staticMetaObject.className() << vo->metaObject()->className();
        row = nullptr;
        return false;
    }
    return true;
}

} // namespace ControlFrame

// Belongs at the top of updateVo(), where vo and poId are in scope, because it can return from
// that method. With Name BitButton it uses ControlBitButtonPO and reports as
// ControlBitButtonOperator.
#define CONTROL_FRAME(Name, ItemClass)                                                                     \
    ItemClass *item = nullptr;                                                                             \
    Control##Name##PO *row = nullptr;                                                                      \
    if (!ControlFrame::begin(vo, poId, "Control" #Name "Operator", poName(), item, row))                \
        return false;
