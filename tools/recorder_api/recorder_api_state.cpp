/*
 * Keeps the state of each channel and answers page requests against it. handle() serves the two
 * device pages itself and sends the rest through a table of handlers with one signature, each
 * given the state of the addressed channel. Within a page, Type selects the operation, and its
 * numbers mean something different on each page. Handlers read their fields through read_int() and
 * read_text() and return fail() for a missing or out-of-range one. Nothing here locks; the server
 * calls in with its mutex held.
 */
#include "recorder_api_state.h"

#include <QJsonArray>

namespace {

using page_fn = api_result (*)(api_channel_state &, int type, const QJsonObject &data);

api_result fail()
{
    return {-1, {}};
}

bool read_int(const QJsonObject &data, const char *key, int low, int high, int *out)
{
    const QJsonValue v = data.value(QLatin1String(key));
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (d < low || d > high || d != static_cast<int>(d))
        return false;
    *out = static_cast<int>(d);
    return true;
}

// An empty string counts as present, so a caller that needs a non-empty name must check that
// itself.
bool read_text(const QJsonObject &data, const char *key, QString *out)
{
    const QJsonValue v = data.value(QLatin1String(key));
    if (!v.isString())
        return false;
    *out = v.toString();
    return true;
}

QJsonArray barcode_rect(const api_channel_state &c)
{
    return {c.barcode_rect[0], c.barcode_rect[1], c.barcode_rect[2], c.barcode_rect[3]};
}

api_result barcode(api_channel_state &c, int type, const QJsonObject &data)
{
    if (type == 0)
        return {0,
                {{"EnableRule", c.enable_rule},
                 {"SupportZoom", c.support_zoom},
                 {"BarcodeRect", barcode_rect(c)}}};
    if (type == 1) { // setting the rule, for tools that prepare a channel
        // Starting from the current values lets a request leave out a key and keep its setting.
        int enable = c.enable_rule, zoom = c.support_zoom;
        if (data.contains("EnableRule") && !read_int(data, "EnableRule", 0, 1, &enable))
            return fail();
        if (data.contains("SupportZoom") && !read_int(data, "SupportZoom", 0, 1, &zoom))
            return fail();
        if (data.contains("BarcodeRect")) {
            // A value that is not an array becomes an empty one and fails the size check.
            const QJsonArray r = data.value("BarcodeRect").toArray();
            if (r.size() != 4)
                return fail();
            for (int i = 0; i < 4; ++i) {
                // An entry that is not a number reads as -1, which the range check refuses.
                const double v = r[i].toDouble(-1);
                if (v < 0 || v > 1)
                    return fail();
                c.barcode_rect[i] = v;
            }
        }
        c.enable_rule = enable;
        c.support_zoom = zoom;
        return {};
    }
    return fail();
}

api_result drive_away(api_channel_state &c, int type, const QJsonObject &data)
{
    int start = 0;
    if (type != 1 || !read_int(data, "Start", 0, 1, &start))
        return fail();
    c.drive_away = start;
    return {};
}

bool is_ptz_cmd(int cmd)
{
    return (cmd >= 11 && cmd <= 16) || (cmd >= 21 && cmd <= 29);
}

// All fields are checked before anything is stored, so a refused command leaves the state and the
// command count alone. Only one movement is remembered: after starting 11 and then 21, a stop for
// 11 changes nothing in ptz_moving, while a stop for 21 sets it to 0. Auto scan has its own flag
// and leaves ptz_moving as it is.
api_result ptz_control(api_channel_state &c, int type, const QJsonObject &data)
{
    // The range up to 100 is only a first filter; 17 lies within it, but is_ptz_cmd() refuses it.
    int cmd = 0, stop = 0, speed = 0;
    if (type != 1 || !read_int(data, "Cmd", 0, 100, &cmd) || !is_ptz_cmd(cmd) ||
        !read_int(data, "IsStop", 0, 1, &stop) || !read_int(data, "Speed", 1, 16, &speed))
        return fail();
    c.ptz_cmd = cmd;
    c.ptz_is_stop = stop;
    // Auto scan starts with "IsStop" 1 and ends with 0; other commands run
    // until their stop.
    if (cmd == 29)
        c.ptz_auto_scan = stop == 1;
    else if (!stop)
        c.ptz_moving = cmd;
    else if (c.ptz_moving == cmd)
        c.ptz_moving = 0;
    c.ptz_speed = speed;
    ++c.ptz_commands;
    return {};
}

QJsonArray preset_list(const api_channel_state &c)
{
    QJsonArray list;
    for (auto it = c.presets.begin(); it != c.presets.end(); ++it)
        list.append(QJsonObject{{"No", it.key()}, {"Name", it.value()}});
    return list;
}

// Type 0 lists the presets without reading any field. Type 1 needs OpCode, No and Name in every
// case, although only OpCode 0, which stores a preset, uses the name; 1 removes the preset and 2
// makes it current.
api_result preset(api_channel_state &c, int type, const QJsonObject &data)
{
    if (type == 0)
        return {0, {{"PresetList", preset_list(c)}}};
    if (type != 1)
        return fail();
    int op = 0, no = 0;
    QString name;
    if (!read_int(data, "OpCode", 0, 2, &op) || !read_int(data, "No", 0, 255, &no) ||
        !read_text(data, "Name", &name))
        return fail();
    switch (op) {
    case 0:
        if (name.isEmpty())
            return fail();
        // Storing under a number already in use replaces its name.
        c.presets.insert(no, name);
        return {};
    case 1:
        if (c.presets.remove(no) == 0)
            return fail();
        // Keeps current_preset from naming a preset that is gone. The mark for none is -1 because
        // 0 is a valid number.
        if (c.current_preset == no)
            c.current_preset = -1;
        return {};
    default:
        if (!c.presets.contains(no))
            return fail();
        c.current_preset = no;
        return {};
    }
}

constexpr int max_cruise_points = 64;

// Types 5 and 6 come first because they work on the names and carry no CruisePath, which the other
// types require. Paths are numbered 1 to 32 in requests and stored at 0 to 31, so 0 in
// cruise_running can mean that none runs.
api_result cruise(api_channel_state &c, int type, const QJsonObject &data)
{
    if (type == 5) {
        QJsonArray names;
        for (const QString &n : c.cruise_names)
            names.append(n);
        return {0, {{"NameList", names}}};
    }
    if (type == 6) {
        int no = 0;
        QString name;
        if (!read_int(data, "No", 1, 32, &no) || !read_text(data, "Name", &name))
            return fail();
        c.cruise_names[no - 1] = name;
        return {};
    }
    int path = 0;
    if (!read_int(data, "CruisePath", 1, 32, &path))
        return fail();
    QVector<api_cruise_point> &points = c.cruise_points[path - 1];
    switch (type) {
    case 0: {
        QJsonArray list;
        for (const api_cruise_point &p : points)
            list.append(QJsonObject{{"PresetNo", p.preset_no},
                                    {"PresetName", p.preset_name},
                                    {"Dwell", p.dwell},
                                    {"Speed", p.speed}});
        return {0, {{"Cruise", list}}};
    }
    case 1: {
        api_cruise_point p;
        // The point is filled locally and appended only when every field is valid, so a bad
        // request adds nothing. A path with 64 points refuses the next one. PresetNo need not
        // belong to a stored preset.
        if (points.size() >= max_cruise_points ||
            !read_int(data, "PresetNo", 0, 255, &p.preset_no) ||
            !read_text(data, "PresetName", &p.preset_name) ||
            !read_int(data, "Dwell", 0, 3600, &p.dwell) ||
            !read_int(data, "Speed", 1, 16, &p.speed))
            return fail();
        points.append(p);
        return {};
    }
    case 2:
        points.clear();
        // A running path must have points, as starting an empty one is refused below; clearing the
        // running path therefore stops it.
        if (c.cruise_running == path)
            c.cruise_running = 0;
        return {};
    case 4: {
        int run = 0;
        if (!read_int(data, "Run", 0, 1, &run))
            return fail();
        // Starting a path replaces the one running. Stopping a path that does not run succeeds and
        // leaves the running one alone.
        if (run) {
            if (points.isEmpty())
                return fail();
            c.cruise_running = path;
        } else if (c.cruise_running == path) {
            c.cruise_running = 0;
        }
        return {};
    }
    default:
        return fail();
    }
}

// Type 2 lists the names and needs no TrackIndex; types 0, 1 and 3 record, run and name the track
// it gives. Indexes start at 1, so 0 in track_recording means no recording, and a stop for another
// track does not end the current one.
api_result track(api_channel_state &c, int type, const QJsonObject &data)
{
    if (type == 2) {
        QJsonArray names;
        for (const QString &n : c.track_names)
            names.append(n);
        return {0, {{"NameList", names}}};
    }
    int index = 0;
    if (!read_int(data, "TrackIndex", 1, 16, &index))
        return fail();
    switch (type) {
    case 0: {
        int run = 0;
        if (!read_int(data, "Run", 0, 1, &run))
            return fail();
        if (run)
            c.track_recording = index;
        else if (c.track_recording == index)
            c.track_recording = 0;
        return {};
    }
    case 1:
        c.track_running = index;
        return {};
    case 3: {
        QString name;
        if (!read_text(data, "Name", &name))
            return fail();
        // The list may be shorter than 16, and track 16 needs element 15. Until a first rename,
        // type 2 returns the list at its existing length.
        if (c.track_names.size() < 16)
            c.track_names.resize(16);
        c.track_names[index - 1] = name;
        return {};
    }
    default:
        return fail();
    }
}

// One row of the page table. has_page() and handle() both search it, so a new row makes a page
// known and served at once.
struct api_page
{
    const char *name;
    page_fn handle;
};

// Pages served per channel; "frmNetDevCFG" and "frmUserLogin" are the
// device's own and handled apart.
const api_page kChannelPages[] = {
    {"frmBarcodePara", barcode}, {"frmDriveAway", drive_away}, {"frmPTZControl", ptz_control},
    {"frmPTZPresetV2", preset},  {"frmPTZCruise", cruise},     {"frmPTZTrack", track},
};

// Names must match exactly, including case. The result points into the constant table and stays
// valid; null means the page is not in it.
const api_page *find_page(const QString &page)
{
    for (const api_page &p : kChannelPages)
        if (page == QLatin1String(p.name))
            return &p;
    return nullptr;
}

} // namespace

// Clamps the count, so 0 gives one channel and 500 gives 196.
recorder_api_state::recorder_api_state(int channels) : m_channels(qBound(1, channels, 196)) {}

// Decides between HTTP 404 and a served page. A known page with a refused Type or channel is still
// HTTP 200, with Result -1 in the body.
bool recorder_api_state::has_page(const QString &page) const
{
    return page == "frmNetDevCFG" || page == "frmUserLogin" || find_page(page);
}

api_result recorder_api_state::handle(const QString &page, int type, int ch,
                                      const QJsonObject &data)
{
    // The device pages do not look at the channel, so a request without Ch works here. A login has
    // no state of its own to change; the server renews the session.
    if (page == "frmNetDevCFG")
        return type == 0 ? api_result{0, device_config()} : fail();
    if (page == "frmUserLogin")
        return type == 0 ? api_result{} : fail();
    const api_page *p = find_page(page);
    // Ch counts from 1, and an absent one arrives as -1, so this check also protects the index
    // below.
    if (!p || ch < 1 || ch > m_channels.size())
        return fail();
    return p->handle(m_channels[ch - 1], type, data);
}

QJsonObject recorder_api_state::device_config() const
{
    QJsonArray list;
    for (int i = 0; i < m_channels.size(); ++i) {
        const api_channel_state &c = m_channels[i];
        // Index 0 appears as Ch 1 with the name "D1", so the channel set through
        // "--api-channel=0:..." is the one clients address as 1.
        list.append(QJsonObject{{"Ch", i + 1},
                                {"Name", QString("D%1").arg(i + 1)},
                                {"Enable", 1},
                                {"ProtocolType", c.protocol_type},
                                {"ConnState", c.conn_state}});
    }
    return {{"DeviceName", "Lumi stand-in recorder"},
            {"ChnNum", m_channels.size()},
            {"NetChannelList", list}};
}

// A full copy of the channels' state for observers, including values no page returns, such as
// ptz_moving and cruise_running.
QJsonObject recorder_api_state::to_json() const
{
    QJsonArray channels;
    for (const api_channel_state &c : m_channels) {
        QJsonArray cruises;
        // All 32 paths are listed even when empty, so a path's position is its number minus one:
        // path 3 is at index 2.
        for (int p = 0; p < 32; ++p) {
            QJsonArray points;
            for (const api_cruise_point &pt : c.cruise_points[p])
                points.append(QJsonObject{{"PresetNo", pt.preset_no},
                                          {"PresetName", pt.preset_name},
                                          {"Dwell", pt.dwell},
                                          {"Speed", pt.speed}});
            cruises.append(QJsonObject{{"Name", c.cruise_names[p]}, {"Points", points}});
        }
        QJsonArray tracks;
        for (const QString &n : c.track_names)
            tracks.append(n);
        channels.append(QJsonObject{{"ProtocolType", c.protocol_type},
                                    {"ConnState", c.conn_state},
                                    {"EnableRule", c.enable_rule},
                                    {"SupportZoom", c.support_zoom},
                                    {"BarcodeRect", barcode_rect(c)},
                                    {"DriveAway", c.drive_away},
                                    {"PtzCmd", c.ptz_cmd},
                                    {"PtzIsStop", c.ptz_is_stop},
                                    {"PtzSpeed", c.ptz_speed},
                                    {"PtzCommands", c.ptz_commands},
                                    {"PtzMoving", c.ptz_moving},
                                    {"PtzAutoScan", c.ptz_auto_scan},
                                    {"CurrentPreset", c.current_preset},
                                    {"PresetList", preset_list(c)},
                                    {"Cruises", cruises},
                                    {"CruiseRunning", c.cruise_running},
                                    {"TrackNames", tracks},
                                    {"TrackRecording", c.track_recording},
                                    {"TrackRunning", c.track_running}});
    }
    return {{"Channels", channels}};
}
