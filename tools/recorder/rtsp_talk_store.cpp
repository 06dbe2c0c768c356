/*
 * Decodes G.711 bytes by arithmetic instead of tables and stores each packet in three forms. The
 * constructor opens the files, and add() checks each one before writing, so with an empty folder
 * or a failed open it still decodes and counts samples.
 */
#include "rtsp_talk_store.h"

#include <QDir>

int16_t rtsp_talk_store::ulaw_to_linear(uint8_t u)
{
    u = ~u;
    const int sign = u & 0x80;
    const int exponent = (u >> 4) & 0x07;
    const int mantissa = u & 0x0F;
    // The bias 0x84 is added before the shift and taken off after it, so the segments join up.
    // Byte 0xFF inverts to 0 and gives 0; byte 0x80 inverts to 0x7F and gives (252 << 7) - 132 =
    // 32124.
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return int16_t(sign ? -magnitude : magnitude);
}

int16_t rtsp_talk_store::alaw_to_linear(uint8_t a)
{
    a ^= 0x55;
    const int sign = a & 0x80;
    const int exponent = (a >> 4) & 0x07;
    const int mantissa = a & 0x0F;
    // Exponent 0 needs its own case, as the other formula would shift by -1. Byte 0xD5 becomes
    // 0x80 after the XOR and gives 8, while 0xAA becomes 0xFF and gives 504 << 6 = 32256.
    int magnitude =
        exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    // Unlike u-law above, a set sign bit means a positive sample here.
    return int16_t(sign ? magnitude : -magnitude);
}

rtsp_talk_store::rtsp_talk_store(const QString &dir, int session, int channel)
{
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const QString base =
        QString("%1/talk-%2-ch%3").arg(dir).arg(session).arg(channel, 2, 10, QLatin1Char('0'));
    m_file.setFileName(base + ".s16");
    m_raw.setFileName(base + ".g711");
    m_index.setFileName(base + ".txt");
    for (QFile *f : {&m_file, &m_raw, &m_index}) {
        if (!f->open(QIODevice::WriteOnly | QIODevice::Truncate))
            qWarning("Cannot write %s.", qPrintable(f->fileName()));
    }
}

void rtsp_talk_store::add(uint8_t payload_type, uint16_t sequence, uint32_t timestamp,
                          const QByteArray &g711)
{
    if (m_raw.isOpen()) {
        m_raw.write(g711);
        m_raw.flush();
    }
    if (m_index.isOpen()) {
        m_index.write(QString("seq=%1 ts=%2 pt=%3 len=%4\n")
                          .arg(sequence)
                          .arg(timestamp)
                          .arg(payload_type)
                          .arg(g711.size())
                          .toLatin1());
        m_index.flush();
    }
    QByteArray pcm(g711.size() * 2, '\0');
    for (int i = 0; i < g711.size(); ++i) {
        const uint8_t b = uint8_t(g711[i]);
        const int16_t s = payload_type == 8 ? alaw_to_linear(b) : ulaw_to_linear(b);
        // Low byte first on any host: -8 is 0xFFF8 and is stored as F8 FF.
        pcm[2 * i] = char(s & 0xFF);
        pcm[2 * i + 1] = char((s >> 8) & 0xFF);
    }
    m_samples += g711.size();
    if (m_file.isOpen()) {
        m_file.write(pcm);
        m_file.flush();
    }
}
