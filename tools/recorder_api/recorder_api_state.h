#pragma once

#include "recorder_api_options.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QVector>

struct api_cruise_point
{
    int preset_no = 0;
    QString preset_name;
    int dwell = 0;
    int speed = 0;
};

struct api_channel_state
{
    int protocol_type = 25;
    int conn_state = 2;
    // Scan-code rule.
    int enable_rule = 0;
    int support_zoom = 0;
    double barcode_rect[4] = {0.25, 0.25, 0.5, 0.5};
    // Drive-away and PTZ.
    int drive_away = 0;
    int ptz_cmd = 0;
    int ptz_is_stop = 1;
    int ptz_speed = 0;
    int ptz_commands = 0; // how many control commands arrived
    int ptz_moving = 0;   // the Cmd running until its stop, 0 none
    bool ptz_auto_scan = false;
    int current_preset = -1; // the preset last called
    QMap<int, QString> presets;
    QString cruise_names[32];
    QVector<api_cruise_point> cruise_points[32];
    int cruise_running = 0;                              // 1-based path, 0 none
    QVector<QString> track_names = QVector<QString>(16); // tests may seed more
    int track_recording = 0;                             // 1-based pattern, 0 none
    int track_running = 0;
};

// A page's answer: "Result" and "Data".
struct api_result
{
    int result = 0;
    QJsonObject data;
};

// What the stand-in recorder keeps while it runs: the device configuration
// and every channel's scan-code, drive-away and PTZ state. Not thread-safe;
// the server guards it.
class recorder_api_state
{
public:
    explicit recorder_api_state(int channels);

    // Serves one call of a page: "Type", 1-based "Ch" and "Data".
    // Unknown pages, types and channels answer "Result" -1.
    api_result handle(const QString &page, int type, int ch, const QJsonObject &data);

    bool has_page(const QString &page) const;
    int channel_count() const { return m_channels.size(); }
    api_channel_state &channel(int index) { return m_channels[index]; }

    QJsonObject device_config() const;
    // Everything, for tests and the log.
    QJsonObject to_json() const;

private:
    QVector<api_channel_state> m_channels;
};
