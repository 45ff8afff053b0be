/*
 * Holds the process-wide state that the transfer threads share with the program: the page
 * pointers, null until set, and the installed hooks.
 */
#include "transferhooks.h"
#include "transferpages.h"

KestrumModelRule::~KestrumModelRule() = default;
DownloadAnswers::~DownloadAnswers() = default;
UploadAnswers::~UploadAnswers() = default;
FirmwareAnswers::~FirmwareAnswers() = default;

KestrumModelRule *currentKestrum = nullptr;
DownloadAnswers *currentDownloadDlg = nullptr;
UploadAnswers *currentUploadDlg = nullptr;
FirmwareAnswers *currentFirmareDlg = nullptr;

namespace {
TransferHooks &hooks()
{
    // Created on first use, so it exists whenever a caller asks.
    static TransferHooks h;
    return h;
}
} // namespace

void setTransferHooks(const TransferHooks &h)
{
    hooks() = h;
}

const TransferHooks &transferHooks()
{
    return hooks();
}
