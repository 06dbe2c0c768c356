#pragma once

#include <QJsonObject>
#include <QString>

// One call of the recorder's HTTP/JSON API: the page, the head {"Type", "Ch"}
// and the operation's "Data".
class slink_request
{
public:
    // channel is 0-based; the head carries it 1-based.
    slink_request(const QString &page, int Type, int channel);

    QJsonObject head;
    QString page;
    QJsonObject data;
};
