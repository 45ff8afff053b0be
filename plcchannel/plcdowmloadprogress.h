#pragma once

#include "ostrel_plcchannel_export.h"
#include "widgets/kit/widget.h"

namespace Ui {
class PlcDowmloadProgress;
}

// How a PLC download travels: the fetch of the file on the PC, then the rows
// of the PC sending it, the panel receiving it and the panel passing it on to
// the PLC. A passive view that the channel drives.
class OSTREL_PLCCHANNEL_EXPORT PlcDowmloadProgress : public Widget
{
    Q_OBJECT
public:
    explicit PlcDowmloadProgress(QWidget *parent = nullptr);
    ~PlcDowmloadProgress() override;

    void setClientProgress(int value);
    void setHmiProgress(int value);
    void setPlcProgress(int value);
    // 0 in progress, 1 succeeded, 2 failed (3: the row's heading again).
    void setFetchFileStage(int stage);
    void setClientStage(int stage);
    void setHmiStage(int stage);
    void setPlcStage(int stage);
    // The panel's text as it stands (plain, in at most two lines).
    void setFetchFileText(const QString &text);
    void setStageRowsVisible(bool visible);
    void setPlcRowVisible(bool visible);
    void setFetchBarVisible(bool visible);

    QString fetchText() const;
    QString clientText() const;
    QString hmiText() const;
    QString plcText() const;
    int clientValue() const;
    int hmiValue() const;
    int plcValue() const;

private:
    Ui::PlcDowmloadProgress *ui;
};
