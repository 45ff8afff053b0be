#pragma once

#include "ostrel_project_export.h"

#include "project/view/viewobject.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

class HmiUserPasswordVO;
class ProjectVO;
class MemoryBlockVariable;
class VariableManager;
class VariantVO;
class View;

// Tells a screen viewer its device object; installed by the screens layer.
class OSTREL_PROJECT_EXPORT ProjectViewBinder
{
public:
    virtual ~ProjectViewBinder();
    // Gives the view its device object; returns the view as a QObject.
    virtual QObject *bind(View *view, ProjectVO *device) = 0;
};

// The view object of the project row and the device object of one device:
// its serial number, its screen viewer, its live variables and the load time
// of the project database it was built from.
class OSTREL_PROJECT_EXPORT ProjectVO : public ViewObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ getId WRITE setId)
    Q_PROPERTY(int Language READ getLanguage WRITE setLanguage)
    Q_PROPERTY(int HmiSetting READ getHmiSetting WRITE setHmiSetting)
    Q_PROPERTY(int HmiStatus READ getHmiStatus WRITE setHmiStatus)
    Q_PROPERTY(int PlcControl READ getPlcControl WRITE setPlcControl)
    Q_PROPERTY(int Clock READ getClock WRITE setClock)
    Q_PROPERTY(int HmiProtect READ getHmiProtect WRITE setHmiProtect)
    Q_PROPERTY(int Operation READ getOperation WRITE setOperation)
    Q_PROPERTY(QString FileProtect READ getFileProtect WRITE setFileProtect)

public:
    explicit ProjectVO(const QString &sn);
    ~ProjectVO() override;

    QString tableName() const override;

    int getId() const { return m_Id; }
    void setId(int value) { m_Id = value; }
    int getLanguage() const { return m_Language; }
    void setLanguage(int value) { m_Language = value; }
    int getHmiSetting() const { return m_HmiSetting; }
    void setHmiSetting(int value) { m_HmiSetting = value; }
    int getHmiStatus() const { return m_HmiStatus; }
    void setHmiStatus(int value) { m_HmiStatus = value; }
    int getPlcControl() const { return m_PlcControl; }
    void setPlcControl(int value) { m_PlcControl = value; }
    int getClock() const { return m_Clock; }
    void setClock(int value) { m_Clock = value; }
    int getHmiProtect() const { return m_HmiProtect; }
    void setHmiProtect(int value) { m_HmiProtect = value; }
    int getOperation() const { return m_Operation; }
    void setOperation(int value) { m_Operation = value; }
    QString getFileProtect() const { return m_FileProtect; }
    void setFileProtect(const QString &value) { m_FileProtect = value; }

    QString getDeviceSn() const;
    // Also re-targets the variable manager when there is one.
    void setDeviceSn(const QString &sn);

    // Null when none was set or it was destroyed.
    View *getView() const;
    // Holds the view through a guarded pointer and tells it its device
    // object through the installed binder.
    void setView(View *view);
    static void setViewBinder(ProjectViewBinder *binder);

    VariableManager *getVariableManager() const;
    // Loads the project's variables, creating the manager on the first load.
    void setVariables(const QList<VariantVO *> &variantVos);
    QMap<int, MemoryBlockVariable *> variables() const;
    MemoryBlockVariable *getVar(int id) const;

    HmiUserPasswordVO *getUserManager() const;
    // A different previous manager is scheduled for deletion.
    void setUserManager(HmiUserPasswordVO *manager);

    void setHisDataItems(const QHash<int, QPointer<MemoryBlockVariable>> &items);
    // Every item key, with null for a variable that no longer exists.
    QHash<int, MemoryBlockVariable *> getHisDataItems() const;

    QDateTime getModifyTime() const;
    void setModifyTime(const QDateTime &time);

public slots:
    // Starts the live values with the setting "varMonitorRefreshTime".
    bool startMonitor();
    bool stopMonitor();

signals:
    void viewDestroyed();

private:
    int m_Id = 0;
    int m_Language = 0;
    int m_HmiSetting = 0;
    int m_HmiStatus = 0;
    int m_PlcControl = 0;
    int m_Clock = 0;
    int m_HmiProtect = 0;
    int m_Operation = 0;
    QString m_FileProtect;

    QString m_sn;
    QPointer<QObject> m_viewGuard;
    View *m_view = nullptr;
    VariableManager *m_variableManager = nullptr;
    QDateTime m_modifyTime;
    QPointer<HmiUserPasswordVO> m_userManager;
    QHash<int, QPointer<MemoryBlockVariable>> m_hisDataItems;
};
