#pragma once

#include "vetchel_export.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Serial settings the host lends the slave; the slave reads the station address.
struct ComInfo
{
    quint8 station = 1;
    qint32 baudRate = 9600;
    quint8 dataBits = 8;
    char parity = 'N';
    quint8 stopBits = 1;
    qint32 portOpen = 0;      // set to 1 by SetComInfo
    qint32 portError = 0;     // set to 0 by SetComInfo
    qint32 slaveRole = 0;     // set to 1 by SetComInfo
};

// A reply queued for the host to send.
struct ReplyRecord
{
    QByteArray reply;
    int length = 0;
};

struct PlcVariable
{
    int address = 0;
    int count = 0;
    QByteArray value;
};

// Modbus RTU slave serving function codes 1 to 6, 15 and 16 from lent memories.
class VETCHEL_EXPORT Modbus_RTU_Slave
{
public:
    Modbus_RTU_Slave();
    ~Modbus_RTU_Slave();
    Modbus_RTU_Slave(const Modbus_RTU_Slave &) = delete;
    Modbus_RTU_Slave &operator=(const Modbus_RTU_Slave &) = delete;

    ComInfo *comInfo = nullptr;
    QList<PlcVariable *> readVars;
    QList<PlcVariable *> writeVars;
    QList<PlcVariable *> onceReadVars;
    QList<ReplyRecord> pendingReplies;
    int handled = 0;             // 1 after a request was answered
    QByteArray reservedBytes[3];
    int reservedValues[3] = {0, 0, 0};
};

extern "C" {
// Older driver interface: type 0 the maker's own series, type 1 STX/ETX text frames.
VETCHEL_EXPORT void SetPlcType(const char *text);
VETCHEL_EXPORT int ComBaudCheck(QByteArray &frame);
VETCHEL_EXPORT int RecvDataCheck(QByteArray &frame);
VETCHEL_EXPORT QByteArray RecvDataDownload(QByteArray &bytes);
VETCHEL_EXPORT QList<QByteArray> GetPLlcTestRequre();

// Slave interface.
VETCHEL_EXPORT ComInfo *SetComInfo(ComInfo *info);
VETCHEL_EXPORT void FlashLocalRegister(quint8 *bits, quint16 *words, int size);
VETCHEL_EXPORT Modbus_RTU_Slave *DataCom(QByteArray &buffer, int length);
VETCHEL_EXPORT ReplyRecord *ComCommunication();
VETCHEL_EXPORT void RegistCallBackFuncIntf(void *first, void *second);
VETCHEL_EXPORT int ReCreatReadVarList(QList<PlcVariable *> &list);
VETCHEL_EXPORT int QueryFinishFlag();
VETCHEL_EXPORT int PLCAddressChangeIntef();
VETCHEL_EXPORT int AddListReadVar();
VETCHEL_EXPORT int AddListWriteVar();
VETCHEL_EXPORT int AddListOnceReadVar();
VETCHEL_EXPORT int GetRegisterData();
VETCHEL_EXPORT int SetRegisterData();
}
