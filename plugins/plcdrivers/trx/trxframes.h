#pragma once

#include <QByteArray>

// Frames of the maker's own PLC series: F0 F1 F2, a little-endian total length,
// command or answer code, data, CRC-16/MODBUS low byte first.
namespace TrxFrames {

enum class Rules { Driver, CheckLibrary };

const QByteArray &testRequest();
const QByteArray &negativeAnswer();
const QByteArray &defaultIdentification();

// Checksum and class code of one frame: 2 invalid, else 0, 1, 3, 4 or 5.
int classCode(const QByteArray &frame, Rules rules);
// Check of an answer frame: 0 valid, 1 too short or negative, 2 invalid content.
int answerCheck(const QByteArray &frame, Rules rules);
// The positive answer to a request of at least 8 bytes with command c (not 0x01).
QByteArray positiveAnswer(const QByteArray &request, quint8 c);

} // namespace TrxFrames
