/*
 * Carries the remote-access options as plain values, each kept in its own member and offered
 * twice: through a typed getter and setter, and as a Qt property. Code that goes by name depends
 * on the exact spelling of the properties, because QObject::property() returns an invalid QVariant
 * for an unknown name. The setters neither check ranges nor adjust other options, and no change
 * signal is sent. A fresh object holds its start values until something fills it.
 */
#pragma once

#include "project/viewobject.h"
#include "core/color.h"

#include <QString>

// The remote-access options as the device check reads them.
class RemoteOptionVO : public ViewObject
{
    Q_OBJECT
    Q_PROPERTY(int Id READ getId WRITE setId)
    Q_PROPERTY(QString DeviceName READ getDeviceName WRITE setDeviceName)
    Q_PROPERTY(QString ConnectPassword READ getConnectPassword WRITE setConnectPassword)
    Q_PROPERTY(int ScreenWidth READ getScreenWidth WRITE setScreenWidth)
    Q_PROPERTY(int ScreenHeight READ getScreenHeight WRITE setScreenHeight)
    Q_PROPERTY(bool IfMonitor READ getIfMonitor WRITE setIfMonitor)
    Q_PROPERTY(int VNCPort READ getVNCPort WRITE setVNCPort)
    Q_PROPERTY(bool IfMultiAccess READ getIfMultiAccess WRITE setIfMultiAccess)
    Q_PROPERTY(QString MonitorPassword READ getMonitorPassword WRITE setMonitorPassword)
    Q_PROPERTY(bool AutoSort READ getAutoSort WRITE setAutoSort)
    Q_PROPERTY(int CurLanguage READ getCurLanguage WRITE setCurLanguage)
    Q_PROPERTY(QString ClientPicture READ getClientPicture WRITE setClientPicture)
    Q_PROPERTY(bool ClientTransparent READ getClientTransparent WRITE setClientTransparent)
    Q_PROPERTY(Color TransparentColor READ getTransparentColor WRITE setTransparentColor)
    Q_PROPERTY(int SceneIdAddr READ getSceneIdAddr WRITE setSceneIdAddr)
    Q_PROPERTY(int UserLevelAddr READ getUserLevelAddr WRITE setUserLevelAddr)
    Q_PROPERTY(int PermissionLevelAddr READ getPermissionLevelAddr WRITE setPermissionLevelAddr)
    Q_PROPERTY(int WordSceneExAddr READ getWordSceneExAddr WRITE setWordSceneExAddr)
    Q_PROPERTY(bool AutoClear READ getAutoClear WRITE setAutoClear)
    Q_PROPERTY(int BitSceneExAddr READ getBitSceneExAddr WRITE setBitSceneExAddr)
    Q_PROPERTY(int Condition READ getCondition WRITE setCondition)
    Q_PROPERTY(bool AutoReset READ getAutoReset WRITE setAutoReset)
    Q_PROPERTY(int SceneIndex READ getSceneIndex WRITE setSceneIndex)
    Q_PROPERTY(bool AllowUpload READ getAllowUpload WRITE setAllowUpload)
    Q_PROPERTY(QString UploadPassword READ getUploadPassword WRITE setUploadPassword)
public:
    // The colour gets its start value in the constructor's initialiser list; the other members
    // take theirs from the declarations below.
    explicit RemoteOptionVO(QObject *parent = nullptr);
    ~RemoteOptionVO() override;

    // Returns the base type with no parent set; whoever calls it has to delete the object or give
    // it a parent.
    static ViewObject *create();
    QString tableName() const override;

    int getId() const { return m_Id; }
    void setId(int value) { m_Id = value; }
    QString getDeviceName() const { return m_DeviceName; }
    void setDeviceName(const QString &value) { m_DeviceName = value; }
    QString getConnectPassword() const { return m_ConnectPassword; }
    // The three passwords are separate values: setting one leaves the other two as they were.
    void setConnectPassword(const QString &value) { m_ConnectPassword = value; }
    int getScreenWidth() const { return m_ScreenWidth; }
    // Width and height are stored apart and unchecked, so 0 or a negative number is kept as given.
    void setScreenWidth(int value) { m_ScreenWidth = value; }
    int getScreenHeight() const { return m_ScreenHeight; }
    void setScreenHeight(int value) { m_ScreenHeight = value; }
    bool getIfMonitor() const { return m_IfMonitor; }
    // Setting this to false leaves VNCPort and MonitorPassword untouched; a reader has to look at
    // the flag itself.
    void setIfMonitor(bool value) { m_IfMonitor = value; }
    int getVNCPort() const { return m_VNCPort; }
    // An int holds more than the 0..65535 of a TCP port, and no limit is applied here.
    void setVNCPort(int value) { m_VNCPort = value; }
    bool getIfMultiAccess() const { return m_IfMultiAccess; }
    void setIfMultiAccess(bool value) { m_IfMultiAccess = value; }
    QString getMonitorPassword() const { return m_MonitorPassword; }
    void setMonitorPassword(const QString &value) { m_MonitorPassword = value; }
    bool getAutoSort() const { return m_AutoSort; }
    void setAutoSort(bool value) { m_AutoSort = value; }
    int getCurLanguage() const { return m_CurLanguage; }
    void setCurLanguage(int value) { m_CurLanguage = value; }
    QString getClientPicture() const { return m_ClientPicture; }
    void setClientPicture(const QString &value) { m_ClientPicture = value; }
    bool getClientTransparent() const { return m_ClientTransparent; }
    void setClientTransparent(bool value) { m_ClientTransparent = value; }
    // Read by name, this property arrives as a Color in a QVariant, not as a colour text.
    Color getTransparentColor() const { return m_TransparentColor; }
    // Independent of ClientTransparent: a colour set while that flag is false is kept.
    void setTransparentColor(const Color &value) { m_TransparentColor = value; }
    int getSceneIdAddr() const { return m_SceneIdAddr; }
    // The address setters store any int. As they start at 0, an address of 0 cannot be told from
    // one that was never set.
    void setSceneIdAddr(int value) { m_SceneIdAddr = value; }
    int getUserLevelAddr() const { return m_UserLevelAddr; }
    void setUserLevelAddr(int value) { m_UserLevelAddr = value; }
    int getPermissionLevelAddr() const { return m_PermissionLevelAddr; }
    void setPermissionLevelAddr(int value) { m_PermissionLevelAddr = value; }
    int getWordSceneExAddr() const { return m_WordSceneExAddr; }
    void setWordSceneExAddr(int value) { m_WordSceneExAddr = value; }
    bool getAutoClear() const { return m_AutoClear; }
    // AutoClear and AutoReset have members of their own; setting one does not change the other.
    void setAutoClear(bool value) { m_AutoClear = value; }
    int getBitSceneExAddr() const { return m_BitSceneExAddr; }
    void setBitSceneExAddr(int value) { m_BitSceneExAddr = value; }
    int getCondition() const { return m_Condition; }
    void setCondition(int value) { m_Condition = value; }
    bool getAutoReset() const { return m_AutoReset; }
    void setAutoReset(bool value) { m_AutoReset = value; }
    int getSceneIndex() const { return m_SceneIndex; }
    void setSceneIndex(int value) { m_SceneIndex = value; }
    bool getAllowUpload() const { return m_AllowUpload; }
    void setAllowUpload(bool value) { m_AllowUpload = value; }
    QString getUploadPassword() const { return m_UploadPassword; }
    void setUploadPassword(const QString &value) { m_UploadPassword = value; }

private:
    // Stays 0 until setId() is called.
    int m_Id = 0;
    QString m_DeviceName;
    QString m_ConnectPassword;
    int m_ScreenWidth = 0;
    int m_ScreenHeight = 0;
    bool m_IfMonitor = false;
    int m_VNCPort = 0;
    bool m_IfMultiAccess = false;
    QString m_MonitorPassword;
    bool m_AutoSort = false;
    int m_CurLanguage = 0;
    QString m_ClientPicture;
    bool m_ClientTransparent = false;
    // No initialiser here, because the constructor builds it from a colour text.
    Color m_TransparentColor;
    int m_SceneIdAddr = 0;
    int m_UserLevelAddr = 0;
    int m_PermissionLevelAddr = 0;
    int m_WordSceneExAddr = 0;
    bool m_AutoClear = false;
    int m_BitSceneExAddr = 0;
    int m_Condition = 0;
    bool m_AutoReset = false;
    int m_SceneIndex = 0;
    // False until set, like the other flags of this class.
    bool m_AllowUpload = false;
    QString m_UploadPassword;
};
