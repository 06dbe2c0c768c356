#pragma once

#include <QJsonObject>

#include <cstddef>

// Command codes of a module request's "Command" key. The shell's commands
// are shell_command, the stream protocol's flink_command.
enum module_command {
    CMD_START = 100,
    CMD_STOP = 101,
    // The live and playback views.
    CMD_SET_SPLIT_NUM = 200,
    CMD_NEXT_PAGE = 201,
    CMD_PREV_PAGE = 202,
    // The playback view.
    CMD_SEEK = 203,
    CMD_PAUSE = 204,
    CMD_STEP = 205,
    CMD_SET_SPEED = 206,
    CMD_SET_DIRECTION = 207,
    // The playback view's position, the recording export's progress.
    CMD_GET_PROGRESS = 208,
    // The live view's channel labels.
    CMD_SET_OSD_VISIBLE = 209,
    // The drawing panels.
    CMD_CLEAR = 400,
    CMD_FULL_AREA = 401,
    CMD_SWITCH_DIRECTION = 402,
    CMD_SELECT_AREA = 403,
    CMD_SET_SCALE = 404,
    CMD_SET_MIN_SIZE = 405,
    // The configuration panels' load and read back.
    CMD_SET_CONFIG = 1000,
    CMD_GET_CONFIG = 1001,
    // What a request without a "Command", or with one that is no number,
    // counts as (the shell's CMD_UNKNOWN); no module has it.
    CMD_MODULE_UNKNOWN = 1002,
};

// The request's "Command".
inline int moduleCommand(const QJsonObject &request)
{
    return request.value("Command").toInt(CMD_MODULE_UNKNOWN);
}

// One row of a module's command table: what the command does with the
// request's "Data" and the reply it started from. A handler that refuses
// the command empties the reply.
template <class Module>
struct module_command_row
{
    int command;
    void (*handle)(Module &module, const QJsonObject &data, QJsonObject &reply);
};

// A module's rows, as a view of the array that holds them.
template <class Module>
class module_command_table
{
public:
    template <std::size_t N>
    constexpr module_command_table(const module_command_row<Module> (&rows)[N])
        : mRows(rows), mCount(N)
    {}

    // The row of a command, or null for one the module does not have.
    const module_command_row<Module> *find(int command) const
    {
        for (std::size_t i = 0; i < mCount; ++i) {
            if (mRows[i].command == command)
                return &mRows[i];
        }
        return nullptr;
    }

private:
    const module_command_row<Module> *mRows;
    std::size_t mCount;
};
