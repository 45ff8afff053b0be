#pragma once

// Plays the PLC download channel's side against one driver: set-up, PLC test,
// then every read from the programming tool, handled as the channel handles the
// driver's answer list in pass-through or download mode.

#include "plcdriver.h"

namespace plcdrv {

struct Session
{
    QByteArray type;                 // SetPlcType text
    QList<QByteArray> plcAnswers;    // the PLC's answers to the test requests
    QList<QByteArray> frames;        // what the tool writes, frame by frame
};

struct ChannelResult
{
    bool tested = false;
    QByteArray toTool;               // answers written back to the tool
    QByteArray toPlc;                // bytes forwarded to the PLC (pass-through)
    QList<QByteArray> recording;     // the download being collected
    QList<QList<QByteArray>> sent;   // recordings sent to the panel
    int versionWarnings = 0;

    bool operator==(const ChannelResult &o) const
    {
        return tested == o.tested && toTool == o.toTool && toPlc == o.toPlc && recording == o.recording
            && sent == o.sent && versionWarnings == o.versionWarnings;
    }
};

class ChannelReplay
{
public:
    ChannelReplay(Driver &driver, bool passThrough) : m_d(driver), m_passThrough(passThrough) {}

    // SetPlcType and the PLC test; true when every test answer was accepted.
    bool setUp(const Session &s)
    {
        m_r = ChannelResult();
        m_d.setType(s.type);
        QList<QByteArray> list;
        QByteArray kind;
        if (m_d.getPlcTestRequre(list, kind) != 0)
            return false;
        for (const QByteArray &answer : s.plcAnswers) {
            if (list.isEmpty())
                break;
            QByteArray a = answer;
            if (m_d.getPlcTestRequre(list, a) != 0)
                return false;
        }
        m_r.tested = list.isEmpty();
        return m_r.tested;
    }

    void read(const QByteArray &bytes)
    {
        QByteArray chunk = bytes;
        const QList<QByteArray> r = m_d.recvDataDownload(chunk);
        if (r.isEmpty()) {
            if (m_passThrough)
                m_r.toPlc += chunk;
            return;
        }
        const QByteArray &lead = r.first();
        if (lead == lengthError())
            return;
        if (lead.size() < 3) {
            ++m_shortLeads;
            return;
        }
        if (m_passThrough) {
            if (lead.at(1) == 1)
                m_r.toTool += lead.mid(3);
            else
                m_r.toPlc += chunk;
            return;
        }
        if (lead.at(0) == 1)
            m_r.recording.clear();
        if (lead.at(2) == 0)
            m_r.recording.append(chunk);
        for (int i = 1; i < r.size(); ++i) {
            if (r.at(i).size() >= 3 && r.at(i).at(2) != 2)
                m_r.recording.append(r.at(i).mid(3));
        }
        if (lead.at(2) == 3)
            ++m_r.versionWarnings;
        for (const QByteArray &e : r)
            m_r.toTool += e.mid(3);
        if (lead.at(0) == 2)
            m_r.sent.append(m_r.recording);
    }

    // The frames whole, or frame `cut` in two reads at `at`.
    ChannelResult replay(const Session &s, int cut = -1, int at = 0)
    {
        setUp(s);
        for (int i = 0; i < s.frames.size(); ++i) {
            const QByteArray &f = s.frames.at(i);
            if (i == cut) {
                read(f.left(at));
                read(f.mid(at));
            } else {
                read(f);
            }
        }
        return m_r;
    }

    // The whole stream in reads of one byte.
    ChannelResult replayBytewise(const Session &s)
    {
        setUp(s);
        for (const QByteArray &f : s.frames)
            for (char c : f)
                read(QByteArray(1, c));
        return m_r;
    }

    const ChannelResult &result() const { return m_r; }
    int shortLeads() const { return m_shortLeads; }

private:
    Driver &m_d;
    bool m_passThrough;
    ChannelResult m_r;
    int m_shortLeads = 0;
};

inline QByteArray describe(const ChannelResult &r)
{
    QByteArray s = "tested=" + QByteArray::number(r.tested) + " tool=" + r.toTool.toHex() + " plc=" + r.toPlc.toHex()
        + " recording=" + QByteArray::number(r.recording.size()) + " sent=" + QByteArray::number(r.sent.size());
    return s;
}

} // namespace plcdrv
