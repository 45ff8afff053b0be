#include "project/operators/tableoperators.h"

#define OSTREL_PLAIN_OPERATOR(name)                                                                      \
    name##Operator::name##Operator()                                                                 \
        : BusinessObject(QStringLiteral(#name), QStringLiteral(#name))                               \
    {                                                                                                \
    }                                                                                                \
    name##Operator::~name##Operator() = default;                                                     \
    bool name##Operator::updateVo(QObject *vo, int poId)                                             \
    {                                                                                                \
        return BusinessObject::updateVo(vo, poId);                                                   \
    }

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
