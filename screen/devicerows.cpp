#include "screen/devicerows.h"

#include "project/objects/pomanager.h"
#include "project/operators/tableoperators.h"
#include "project/view/rangevaluevo.h"

namespace {

// Makes the key current for the lifetime of the guard.
class CurrentKey
{
public:
    explicit CurrentKey(const QString &key)
        : m_previous(POManager::currentKey())
        , m_switch(!key.isEmpty() && key != m_previous)
    {
        if (m_switch)
            POManager::setCurrentKey(key);
    }
    ~CurrentKey()
    {
        if (m_switch)
            POManager::setCurrentKey(m_previous);
    }
    CurrentKey(const CurrentKey &) = delete;
    CurrentKey &operator=(const CurrentKey &) = delete;

private:
    QString m_previous;
    bool m_switch;
};

} // namespace

namespace DeviceRows {

std::unique_ptr<RangeValueVO> rangeValue(const QString &deviceKey, int id)
{
    CurrentKey current(deviceKey);
    // A missing row gives the defaults without the operator's warning, which
    // would repeat at every paint.
    if (!POManager::instance()->getPOMapRef(QStringLiteral("RangeValue")).contains(id))
        return std::unique_ptr<RangeValueVO>(new RangeValueVO);
    RangeValueOperator oper;
    QObject *object = oper.createVo(id);
    auto *vo = qobject_cast<RangeValueVO *>(object);
    if (!vo) {
        delete object;
        return nullptr;
    }
    return std::unique_ptr<RangeValueVO>(vo);
}

} // namespace DeviceRows
