#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <platform/system/net_startup.h>

#include <cstdint>
#include <functional>

// Stateless process utilities: clocks, the executable's folder and name,
// host-name resolution and the steps of the client's system start-up.
class system_util
{
public:
    static system_util *instance();

    bool system_init();
    bool start_slink();

    QString exe_file_name() const;
    QString exe_dir() const;

    static uint64_t now_ms();
    static uint64_t now_sec();

    QHostAddress resolve_host(const QString &text) const;

    // The socket start-up step. The start-up function is the platform's by
    // default; tests give their own to reach the failure paths.
    using net_startup_fn = std::function<int(int, int, platform::net_version *)>;
    bool init_winsock(const net_startup_fn &startup = {});
    bool add_firewall_rule();

    // The firewall tool's arguments for an inbound UDP rule on all local ports,
    // named rule_name and limited to the program at program_path.
    static QStringList firewall_rule_arguments(const QString &rule_name,
                                               const QString &program_path);

    // Starts the device HTTP client's thread; set by the part that owns it.
    static void set_slink_starter(std::function<void()> starter);

    // The "X-Digest" Authorization value (MD5 digest with qop). Quoted values
    // are escaped and line breaks dropped, so no input can end the header.
    static QString digest_authorization(const QString &user, const QString &password,
                                        const QString &realm, const QString &qop,
                                        const QString &opaque, const QString &uri,
                                        const QString &nonce, const QString &nc,
                                        const QString &cnonce, const QString &method);

private:
    system_util() = default;
};
