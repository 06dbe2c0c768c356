// The client's whole read and write path on hand-written bytes: a device on a
// loopback socket answers the login and the stream set with bytes written by
// hand, reads the client's requests with the stand-in's reader, and the frame
// the client delivers is told field by field.
#include <client/common/device_login.h>
#include <client/device/flink_message.h>
#include <client/device/flink_tcp_client.h>
#include <recorder_wire.h>

#include <support/test_support.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace wire = recorder_wire;
using test_support::wait_until;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Token 0xffffffff, above what a signed 32-bit reading keeps.
const char kLoginReplyText[] = R"({"Command":0,"Data":{},"Result":0,"UserToken":4294967295})";
const char kLoginReplyHeader[] = "4d 4b 4c 46 3a 00 00 00";
// One packet with one whole frame: token 0xffffffff, sequence 1, 44 payload
// bytes, flags 0xc000 (channel 0, main stream, first and last), serial 1;
// then the frame header (key picture 640x360, H.264, frame 0x0a0b0c0d) and
// eight payload bytes.
const char kFramePacket[] = "53 4b 4c 46 ff ff ff ff 01 00 2c 00 00 c0 00 00 00 00 01 00 00 00 "
                            "00 00 01 ab 01 00 00 00 0d 0c 0b 0a 00 f1 53 65 90 d0 03 00 "
                            "08 00 00 00 80 02 68 01 08 00 00 00 44 33 22 11 "
                            "70 61 79 6c 6f 61 64 21";

bool write_all(int fd, const QByteArray &bytes)
{
    int done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

// A device for one connection, in its own thread.
class hand_device
{
public:
    hand_device()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), len);
        ::listen(m_listen, 1);
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~hand_device()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        const int fd = m_fd.load();
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    uint16_t port() const { return m_port; }
    // The texts of the client's messages so far.
    QList<QByteArray> texts() const
    {
        QMutexLocker lock(&m_mutex);
        return m_texts;
    }

private:
    // The next message's text; empty when the connection ended or the
    // bytes are no message.
    QByteArray next_text(int fd)
    {
        for (;;) {
            int used = 0;
            QByteArray text;
            const wire::read_status status = wire::read_message(m_in, &used, &text);
            if (status == wire::read_status::bad_header)
                return {};
            if (status == wire::read_status::done) {
                m_in.remove(0, used);
                QMutexLocker lock(&m_mutex);
                m_texts.append(text);
                return text;
            }
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            if (n <= 0)
                return {};
            m_in.append(buf, int(n));
        }
    }
    static int command_of(const QByteArray &text)
    {
        return QJsonDocument::fromJson(text).object().value("Command").toInt(-1);
    }
    void serve()
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        m_fd = fd;
        QByteArray text = next_text(fd);
        if (command_of(text) == wire::cmd_login &&
            write_all(fd, hex(kLoginReplyHeader) + kLoginReplyText + QByteArray(1, '\0'))) {
            while (!(text = next_text(fd)).isEmpty()) {
                if (command_of(text) == wire::cmd_set_streams) {
                    write_all(fd, hex(kFramePacket));
                    break;
                }
            }
        }
        // Hold the connection (heartbeats are read) until the test ends.
        while (!next_text(fd).isEmpty()) {
        }
        m_fd = -1;
        ::close(fd);
    }

    int m_listen = -1;
    std::atomic<int> m_fd{-1};
    uint16_t m_port = 0;
    QByteArray m_in;
    mutable QMutex m_mutex;
    QList<QByteArray> m_texts;
    std::thread m_thread;
};

struct delivered_frame
{
    kuvo_frame_hdr hdr;
    unsigned channel;
    flink_stream_id stream;
    QByteArray payload;
};

// What a reader finds in a request: command, id, token and the stream set.
QString request_fields(const QByteArray &text)
{
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    QString out = QString("command %1 id %2 token %3")
                      .arg(o.value("Command").toInt(-1))
                      .arg(o.value("MessageId").toInt(-1))
                      .arg(uint32_t(o.value("UserToken").toVariant().toLongLong()), 0, 16);
    QJsonObject data = o.value("Data").toObject();
    for (const wire::stream_entry &e :
         wire::read_stream_config(data.value("StreamConfig").toArray()))
        out += QString(" stream [%1 %2 %3 '%4' %5]")
                   .arg(e.channel)
                   .arg(e.mask, 0, 16)
                   .arg(e.serial)
                   .arg(e.ipv4)
                   .arg(e.port);
    data.remove("StreamConfig");
    return out + " data " + QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(StreamWireConversation, ClientReadsAndWritesTheHandWrittenBytes)
{
    // The header above was counted by hand; the text must fit it.
    ASSERT_EQ(hex(kLoginReplyHeader).at(4), char(sizeof(kLoginReplyText)));

    hand_device device;
    device_login_info login;
    login.DeviceIp = QHostAddress("127.0.0.1");
    login.FlinkPort = device.port();
    login.ChnNum = 4;
    device_login::set(login);

    QMutex mutex;
    std::vector<delivered_frame> frames;
    auto client = std::make_unique<flink_tcp_client>(flink_client::STREAM_MODE_LIVE);
    client->set_frame_callback(
        [&](const kuvo_frame_hdr *f, unsigned channel, flink_stream_id stream, void *) {
            QMutexLocker lock(&mutex);
            frames.push_back({*f, channel, stream,
                              QByteArray(reinterpret_cast<const char *>(kuvo_frame_payload(f)),
                                         int(f->frame_len))});
        },
        nullptr);
    client->post_request(flink_request(FLINK_CMD_SET_STREAMS, {{0, FLINK_MASK_MAIN}}, true));

    ASSERT_TRUE(wait_until(
        [&] {
            QMutexLocker lock(&mutex);
            return !frames.empty();
        },
        10000))
        << "status " << client->status();
    EXPECT_EQ(client->user_token(), 0xFFFFFFFFu);

    const QList<QByteArray> texts = device.texts();
    ASSERT_GE(texts.size(), 2);
    EXPECT_EQ(request_fields(texts[0]).toStdString(),
              R"(command 0 id 0 token 0 data {"StreamMode":1,"TransProtocol":1})");
    EXPECT_EQ(request_fields(texts[1]).toStdString(),
              "command 5 id 1 token ffffffff stream [0 1 1 '' 0] data {}");

    client.reset(); // no callback runs past here
    ASSERT_EQ(frames.size(), 1u);
    const delivered_frame &f = frames[0];
    EXPECT_EQ(f.channel, 0u);
    EXPECT_EQ(f.stream, FLINK_STREAM_MAIN);
    EXPECT_EQ(f.hdr.start_code, 0xAB010000u);
    EXPECT_EQ(f.hdr.frame_type, 1u);
    EXPECT_EQ(f.hdr.frame_no, 0x0A0B0C0Du);
    EXPECT_EQ(f.hdr.time_sec, 0x6553F100u);
    EXPECT_EQ(f.hdr.time_usec, 250000u);
    EXPECT_EQ(f.hdr.frame_len, 8u);
    EXPECT_EQ(f.hdr.width, 640);
    EXPECT_EQ(f.hdr.height, 360);
    EXPECT_EQ(f.hdr.codec_id, 8);
    EXPECT_EQ(f.hdr.timestamp, 0x11223344u);
    EXPECT_EQ(f.payload, QByteArray("payload!"));
}
