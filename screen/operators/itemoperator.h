#pragma once

#include "ostrel_screen_export.h"

#include "project/operators/businessobject.h"

#include <QList>
#include <QMap>
#include <QString>

class AbstractItem;
class PictureVO;
class TextVO;

// The control table of each of the 31 control type codes.
class OSTREL_SCREEN_EXPORT ItemPoMap
{
public:
    static ItemPoMap *instance();
    ~ItemPoMap();
    // A null text for a code that is not a control type code.
    QString getPoName(int type) const;
    QList<int> types() const;

private:
    ItemPoMap();
    QMap<int, QString> m_names;
};

// Base of the control operators: makes the screen item of its type code and
// fills items from the rows a control row points to.
class OSTREL_SCREEN_EXPORT ItemOperator : public BusinessObject
{
public:
    explicit ItemOperator(int type);
    ~ItemOperator() override;

    int type() const;
    // A new, unfilled item of the operator's type code; poId is not used.
    QObject *createVo(int poId) override;
    bool updateVo(QObject *vo, int poId) override = 0;

    // The variable the item shows, respectively writes, from the current
    // device's object.
    static bool getVariable(AbstractItem *item, int variableId);
    static bool getWriteVariable(AbstractItem *item, int variableId);

    static bool updateShow(AbstractItem *item, int showId);
    static bool updateAdvanced(AbstractItem *item, int advancedId);

    static bool updateItemStyleHelper(AbstractItem *item, int firstStyleId, int count);
    static bool updateShapePro(AbstractItem *item, int shapeId);
    static bool updateLinePro(AbstractItem *item, int lineId);
    static bool updatePoints(AbstractItem *item);
    static bool adjustShapeKeyByPenWidth(AbstractItem *item);

    // All texts of the item in one language (-1: the first).
    static bool updateText(AbstractItem *item, int language);
    static bool updateText(AbstractItem *item, int firstTextId, int count, int language);
    static bool updateTextHelper(AbstractItem *item, const QList<TextVO *> &texts);
    static bool updatePicture(AbstractItem *item, int firstPictureId, int count);
    static bool updatePictureHelper(AbstractItem *item, const QList<PictureVO *> &pictures);

    // Point rows with an Order above this are skipped.
    static constexpr int MaxPointOrder = 65536;

private:
    int m_type;
};

// Makes the control operator of a control type code.
class OSTREL_SCREEN_EXPORT ItemOperatorFactory
{
public:
    // A new operator owned by the caller; null for a code that is not one of
    // the 31 control type codes.
    ItemOperator *create(int type) const;
};
