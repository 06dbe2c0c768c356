#pragma once

// Module 100: the page's start, stop and progress commands of the recording
// export. Not a widget.

#include "avfile_backup.h"

#include <client/common/PluginModule.h>
#include <client/common/module_factory.h>

class DownloadFile : public PluginModule
{
public:
    DownloadFile() = default;
    // For tests: the export runs on these.
    DownloadFile(task_pool *pool, avfile_writer *writer, const user_config *config);

    QJsonObject handleRequest(const QJsonObject &request) override;

    // The export the start command's Data asks for, with channels above
    // chn_num dropped; false when it asks for none or its times do not parse.
    static bool read_start_data(const QJsonObject &data, int chn_num, backup_param *param);

private:
    bool startBackup(const QJsonObject &data);
    static QJsonObject progressJson(const avfile_backup::progress_info &p);

    avfile_backup m_backup;
};

extern const module_descriptor kBackupModule;
