#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Keeps what a client sends on the audio back channel of one session: each
// RTP payload decoded from G.711 (u-law for payload type 0, A-law for 8) to
// 16-bit little-endian samples, appended to "talk-<session>-ch<NN>.s16" in
// the talk folder, flushed at once so tests can read it while the talk runs.
// Beside it, "talk-<session>-ch<NN>.g711" holds the payloads as they came and
// "talk-<session>-ch<NN>.txt" one line per packet: "seq=S ts=T pt=P len=L".
class rtsp_talk_store
{
public:
    rtsp_talk_store(const QString &dir, int session, int channel);

    void add(uint8_t payload_type, uint16_t sequence, uint32_t timestamp, const QByteArray &g711);
    qint64 samples() const { return m_samples; }

    static int16_t ulaw_to_linear(uint8_t u);
    static int16_t alaw_to_linear(uint8_t a);

private:
    QFile m_file;
    QFile m_raw;
    QFile m_index;
    qint64 m_samples = 0;
};
