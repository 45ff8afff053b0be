#pragma once

#include "ostrel_project_export.h"
#include "project/operators/businessobject.h"

#include <QString>

class ControlStyleVO;

// ControlStyle rows into the pen and brushes of a control state.
class OSTREL_PROJECT_EXPORT ControlStyleOperator : public BusinessObject
{
public:
    ControlStyleOperator();
    ~ControlStyleOperator() override;
    bool updateVo(QObject *vo, int poId) override;
    // The three brushes of a fill pattern and its colour texts.
    static void updateBrush(ControlStyleVO *vo, int pattern, const QString &bcgColor, const QString &fhdColor,
                            const QString &frameColor);
};

// Text rows with their TextLang row of one language into TextVO.
class OSTREL_PROJECT_EXPORT TextOperator : public BusinessObject
{
public:
    // -1 stands for the first language.
    explicit TextOperator(int language = -1);
    ~TextOperator() override;
    bool updateVo(QObject *vo, int poId) override;

private:
    int m_language;
};

// Picture rows into PictureVO.
class OSTREL_PROJECT_EXPORT PictureOperator : public BusinessObject
{
public:
    PictureOperator();
    ~PictureOperator() override;
    bool updateVo(QObject *vo, int poId) override;
};
