#pragma once

#include "vlthread.h"

#include <QList>
#include <QPair>

class QFile;
class QIODevice;

class DownloadThread : public VLThread
{
    Q_OBJECT
public:
    DownloadThread();
    ~DownloadThread() override;

    int downloadProject();
    int downloadRecipe();
    int downloadSplash();
    int downloadFile(const QByteArray &data, int size, const char *panelPath);
    // Sends size bytes read from source as the file at panelPath.
    int downloadFile(QIODevice *source, qint64 size, const char *panelPath);
    void sendFileHead(int size, const char *panelPath);
    int sendAndVerify(const QByteArray &packet);
    int queryModel(QString *model, int *length);
    // data, when given, receives the whole file.
    int checkModel(QString *fileModel, QByteArray *data, QIODevice *file);
    // Reads the template fetched from the panel into the expected counts.
    void readRecipeTemplate(const QString &path);

    bool m_projectSelected = false;
    bool m_splashSelected = false;
    bool m_recipeSelected = false;
    QList<QPair<int, QString>> m_items;
    int m_modelLine = 0;
    bool m_stampTime = false;
    bool m_restartAfter = false;
    bool m_hasRecipes = false;
    int m_expectedGroups = 0;
    int m_expectedDiscrete = 0;

signals:
    void chooseToUpdate();
    void sendChoose60PrjFile();
    void enableOthers(int kind, bool enabled);
    void sendProgressType(int type);

protected:
    void transfer() override;

private:
    bool connectAndReport();
    // Opens a local file; false when it cannot be read or is empty.
    static bool openLocal(QFile *file);
    // After the packet: the USB tail, the panel's verify and the restart.
    int awaitVerify();
    void fetchRecipeTemplate();
};
