#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

// The peers the exported functions are tried against, each a process of its
// own that ends with the object: GStreamer's RTSP server (the fixture
// script) and the stand-in recorder's RTSP side.

constexpr int kPeerWait = 15000;
// How long a peer may take to name its port. Its start is CPU work (the
// sanitized stand-in splits every clip of its media into frames, about
// 0.55 s of CPU; the GStreamer server's Python, bindings and remux about
// 0.35 s), and a loaded machine gives a starting process only a small share:
// 15 s was not enough there. The bound only ends the wait for a peer that
// hangs; one that exits ends it at once.
constexpr int kPeerStart = 120000;

class GstPeer
{
public:
    // codec "h264" or "h265"; port 0 for a system-chosen one.
    GstPeer(const QString &media, const QString &codec, int port = 0,
            const QStringList &extra = {});
    ~GstPeer();
    GstPeer(const GstPeer &) = delete;
    GstPeer &operator=(const GstPeer &) = delete;

    int Port() const { return m_port; }
    QByteArray Url() const;
    // Ends the server at once (no TEARDOWN reaches the clients).
    void Kill();
    int Count(const QString &method);
    QString Errors() { return QString::fromUtf8(m_proc.readAllStandardError()); }

private:
    void ReadLines();

    QProcess m_proc;
    int m_port = 0;
    QStringList m_requests;
};

class StandIn
{
public:
    explicit StandIn(const QStringList &extra = {});
    ~StandIn();
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    int Port() const { return m_port; }
    QByteArray Url(const QByteArray &path) const;
    // Every request the stand-in received, as text.
    QByteArray Requests() const;
    // The requests of that method, each its whole text, in arrival order.
    QList<QByteArray> Requests(const QByteArray &method) const;
    // One map per recording frame sent (session, ch, stream, type, no, len).
    QList<QMap<QByteArray, QByteArray>> Journal() const;
    // The bytes of every recording frame sent (36-byte header + payload),
    // back to back in sending order.
    QByteArray FrameDump() const;
    // Its state and what it wrote to stderr, for a failure's message.
    std::string Errors();

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
    int m_port = 0;
};

// The path of a combined recording of channel ch over seconds from a fixed
// local noon (no clock change near it).
QByteArray recording_path(int channel, int seconds);
// The local time of that noon as 12 bytes for RTSP_CTRL_SEEK, seconds later.
QByteArray seek_position(int secondsAfterStart);

// The stand-in's clip of channel 0 in a codec, for GStreamer.
QString media_clip(const QString &codec);
