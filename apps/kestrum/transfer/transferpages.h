#pragma once

#include <QString>

#include <atomic>

// What the transfer threads read and write of the main dialog and the pages.
// The pages derive from these and set the process-wide pointers to themselves;
// a thread clears a field before it asks and polls it until the page answered.

class KestrumModelRule
{
public:
    virtual ~KestrumModelRule();
    // The model rule; may rewrite the model text.
    virtual bool checkModelVariant(QString &model) = 0;
    std::atomic<bool> modelSupported{false};
};

class DownloadAnswers
{
public:
    virtual ~DownloadAnswers();
    std::atomic<bool> restartConfirmed{false};
};

class UploadAnswers
{
public:
    virtual ~UploadAnswers();
    std::atomic<bool> restartConfirmed{false};
    // 0 while the prompt is open, 1 accepted, -1 cancelled. passwordAnswer is
    // written before passwordState becomes 1 or -1; the thread clears it.
    std::atomic<int> passwordState{0};
    QString passwordAnswer;
};

class FirmwareAnswers
{
public:
    virtual ~FirmwareAnswers();
    // -1 at first, 0 while the restart question is open, 1 once it was closed.
    std::atomic<int> restartState{-1};
};

extern KestrumModelRule *currentKestrum;
extern DownloadAnswers *currentDownloadDlg;
extern UploadAnswers *currentUploadDlg;
extern FirmwareAnswers *currentFirmareDlg;
