#include "rtsp_talk_store.h"

#include <QDir>

int16_t rtsp_talk_store::ulaw_to_linear(uint8_t u)
{
    u = ~u;
    const int sign = u & 0x80;
    const int exponent = (u >> 4) & 0x07;
    const int mantissa = u & 0x0F;
    const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return int16_t(sign ? -magnitude : magnitude);
}

int16_t rtsp_talk_store::alaw_to_linear(uint8_t a)
{
    a ^= 0x55;
    const int sign = a & 0x80;
    const int exponent = (a >> 4) & 0x07;
    const int mantissa = a & 0x0F;
    int magnitude =
        exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
    return int16_t(sign ? magnitude : -magnitude);
}

rtsp_talk_store::rtsp_talk_store(const QString &dir, int session, int channel)
{
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    m_file.setFileName(
        QString("%1/talk-%2-ch%3.s16").arg(dir).arg(session).arg(channel, 2, 10, QLatin1Char('0')));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qWarning("Cannot write %s.", qPrintable(m_file.fileName()));
}

void rtsp_talk_store::add(uint8_t payload_type, const QByteArray &g711)
{
    QByteArray pcm(g711.size() * 2, '\0');
    for (int i = 0; i < g711.size(); ++i) {
        const uint8_t b = uint8_t(g711[i]);
        const int16_t s = payload_type == 8 ? alaw_to_linear(b) : ulaw_to_linear(b);
        pcm[2 * i] = char(s & 0xFF);
        pcm[2 * i + 1] = char((s >> 8) & 0xFF);
    }
    m_samples += g711.size();
    if (m_file.isOpen()) {
        m_file.write(pcm);
        m_file.flush();
    }
}
