#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// How the stand-in answers one page instead of serving it.
enum class api_fault {
    none,
    result_fail, // HTTP 200 with "Result" -1 and a "Data" object
    empty_body,  // HTTP 200 with the body {}
    not_json,    // HTTP 200 with a body that is not JSON
    status_500,  // HTTP 500
};

struct api_channel_setting
{
    int index = 0; // 0-based
    int protocol_type = 25;
    int conn_state = 2;
};

// The stand-in API's settings, from the program's "--api-" arguments.
struct recorder_api_options
{
    int port = 0; // 0: chosen by the system
    QString user = QStringLiteral("admin");
    QString password = QStringLiteral("admin");
    QString realm = QStringLiteral("Lumi Recorder");
    QString opaque = QStringLiteral("5ccc069c403ebaf9f0171e9517f40e41");
    int stall_ms = 0;   // every reply is held back this long
    int session_s = 0;  // the session expires this long after a login; 0: never
    int nonce_uses = 0; // a nonce goes stale after this many answered requests; 0: never
    // One nonce for the server's life, taken only with nc 00000001 (any
    // number of times); a counted nc is refused with that same nonce.
    bool session_nonce = false;
    int channels = 4;
    QMap<QString, api_fault> faults; // by page
    QVector<api_channel_setting> channel_settings;
};

// Reads the arguments that start with "--api-" (others are left to the
// program): --api-port=N, --api-user=, --api-password=, --api-realm=,
// --api-opaque=, --api-stall-ms=N, --api-session-s=N, --api-nonce-uses=N,
// --api-session-nonce=0|1, --api-channels=N,
// --api-fault=PAGE:result|empty|junk|500, --api-channel=INDEX:PROTOCOL:CONNSTATE.
// False with *error set on an unknown option or a bad value.
bool parse_recorder_api_options(const QStringList &args, recorder_api_options *out, QString *error);
