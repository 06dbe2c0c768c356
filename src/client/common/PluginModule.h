#pragma once

#include <QJsonObject>

// A function of the client that the page drives with "Module" commands.
class PluginModule
{
public:
    // The reply to one module command (the request echoed with "Result" and
    // "Data"), or an empty object for a command the module does not handle.
    virtual QJsonObject handleRequest(const QJsonObject &request) = 0;
    virtual ~PluginModule() = default;
};
