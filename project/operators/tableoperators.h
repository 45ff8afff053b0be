#pragma once

#include "ostrel_project_export.h"
#include "project/operators/businessobject.h"

// The plain table operators: the table name for both names and the base's
// copy of same-named properties as their whole update.
#define OSTREL_PLAIN_OPERATOR(name)                                                                  \
    class OSTREL_PROJECT_EXPORT name##Operator : public BusinessObject                               \
    {                                                                                                \
    public:                                                                                          \
        name##Operator();                                                                            \
        ~name##Operator() override;                                                                  \
        bool updateVo(QObject *vo, int poId) override;                                               \
    };

OSTREL_PLAIN_OPERATOR(HmiUserPasswordSetting)
OSTREL_PLAIN_OPERATOR(Variant)
OSTREL_PLAIN_OPERATOR(Language)
OSTREL_PLAIN_OPERATOR(HisDataCollector)
OSTREL_PLAIN_OPERATOR(HisDataCollectorItem)
OSTREL_PLAIN_OPERATOR(HisDataCollectorItemName)
OSTREL_PLAIN_OPERATOR(Alarm)
OSTREL_PLAIN_OPERATOR(DigitAlarm)
OSTREL_PLAIN_OPERATOR(DigitAlarmItem)
OSTREL_PLAIN_OPERATOR(DigitAlarmItemMsg)
OSTREL_PLAIN_OPERATOR(AnalogyAlarm)
OSTREL_PLAIN_OPERATOR(AnalogyAlarmItem)
OSTREL_PLAIN_OPERATOR(AnalogyAlarmItemMsg)
OSTREL_PLAIN_OPERATOR(DiscreteAlarm)
OSTREL_PLAIN_OPERATOR(DiscreteAlarmItem)
OSTREL_PLAIN_OPERATOR(DiscreteAlarmItemMsg)
OSTREL_PLAIN_OPERATOR(TextLang)
OSTREL_PLAIN_OPERATOR(BitCtrl)
OSTREL_PLAIN_OPERATOR(TitleLanguage)
OSTREL_PLAIN_OPERATOR(Line)
OSTREL_PLAIN_OPERATOR(Point)
OSTREL_PLAIN_OPERATOR(Shape)
OSTREL_PLAIN_OPERATOR(RangeValue)
OSTREL_PLAIN_OPERATOR(RangeDisplay)
OSTREL_PLAIN_OPERATOR(ScaleTransform)
OSTREL_PLAIN_OPERATOR(FontMap)
OSTREL_PLAIN_OPERATOR(RemoteOption)
OSTREL_PLAIN_OPERATOR(QXAddrConformity)
OSTREL_PLAIN_OPERATOR(VisibilityWordControl)
OSTREL_PLAIN_OPERATOR(SceneToVar)
OSTREL_PLAIN_OPERATOR(AddrLib)

#undef OSTREL_PLAIN_OPERATOR
