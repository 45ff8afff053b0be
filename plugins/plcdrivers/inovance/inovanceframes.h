#pragma once

#include "receivebuffer.h"

#include <QByteArray>
#include <QList>

// Frames of the Inovance H3U and Hxu programming protocol: single control characters
// and STX, characters, ETX, two hex digits of the sum after STX up to ETX.
namespace InovanceFrames {

constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;

// Longest frame either driver keeps while it reassembles.
constexpr int kMaxFrame = 4096;

bool isTextFrame(const QByteArray &frame);
// 0 valid, 2 invalid; acceptNak chooses whether a lone NAK is a frame.
int frameCheck(const QByteArray &frame, bool acceptNak);

// Frame assembly: a valid chunk is used as it is; otherwise it is joined to the
// kept bytes, which are the frame once they pass. Returns false while incomplete.
// A frame completed from kept bytes is written back into the chunk.
bool assemble(QByteArray &chunk, ReceiveBuffer &buffer, bool acceptNak);

// Appends the CRC-16/MODBUS of the payload, low byte first.
QByteArray withCrc(QByteArray payload);

// Reads a decimal integer; false when the text is not one.
bool readInt(const QByteArray &text, int &value);

} // namespace InovanceFrames
