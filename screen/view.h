#pragma once

#include "ostrel_screen_export.h"

#include <QGraphicsView>
#include <QMap>
#include <QSizeF>
#include <QString>

#include <memory>

class POManager;
class ProjectVO;
class Scene;
class ViewPrivate;

// Shows the project screens of one device: a map from screen number (the
// Scene row's Id) to its scene, one shown at a time, each built on first
// use; switched by screen buttons and by the PLC addresses of the project's
// remote options.
class OSTREL_SCREEN_EXPORT View : public QGraphicsView
{
    Q_OBJECT

public:
    explicit View(QGraphicsScene *scene = nullptr, QWidget *parent = nullptr);
    ~View() override;

    // Stores the scene under its ID; the first scene added is shown.
    bool addScene(Scene *scene);
    // The scene itself is not deleted.
    bool removeScene(int number);
    bool removeScene(Scene *scene);
    // Screen number to scene; null where the scene is gone.
    QMap<int, Scene *> getScenes() const;

    // Shows screen index + 1, building it on first use.
    bool switchScene(int index, bool resize = false);
    bool setCurrentScene(Scene *scene, bool resize = false);
    Scene *currentScene() const;
    int previousSceneIndex() const;

    int currentLanguage() const;
    void setCurrentLanguage(int language);

    ProjectVO *getProjectVO() const;
    void setProjectVO(ProjectVO *projectVo);

    QString userPwdStatus() const;
    void setUserPwdStatus(const QString &status);

    // The device whose project the view shows: its window title, or before
    // it is titled its device object's serial number.
    QString deviceKey() const;
    // The project store of that device (the current one while it has no key).
    POManager *deviceStore() const;

    // Whether a "getupwd" of this view waits for its "userpwd" answer.
    bool isPasswordRequestOutstanding() const;
    // Takes the outstanding request: true when there was one.
    bool takePasswordRequest();

signals:
    void currentSceneChanged(int index);
    void screenAddrReset(QString value);
    void screenAddrClear(QString value);
    void sceneIdAddrSetValue(QString value);

public slots:
    void enterDrawingMode();
    void exitDrawingMode();
    void adjustScale();
    void resizeViewBySceneSize(QSizeF size);
    void showTitle(int msec);
    void showTitle();
    void activeView();
    // The panel-user sign-in.
    void showChangedUserDialog(QString usernames, bool bnewpwd);
    void showChangedUserDialog(QString usernames);
    void showChangedUserDialog();
    void wordScreenValueChange(QString value);
    void bitScreenValueChange(QString value);
    void setCurUsrLevelByPlcCtl(QString usrLevel);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void checkActive();

private:
    // Gives every item of the scene its texts in the view's language.
    void applyLanguage(Scene *scene);

    std::unique_ptr<ViewPrivate> d;
};
