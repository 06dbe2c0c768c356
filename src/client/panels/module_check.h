#pragma once

#include <QJsonObject>

// The module check every module makes first: a request whose "Module" is
// not the module's own type ends the process as a failed assertion with the
// condition text, which names the module's type.
void checkModuleType(const QJsonObject &request, int type, const char *condition);

#define LUMI_MODULE_CHECK_TEXT(enumerator)                                                         \
    "request.value(\"Module\").toInt(MODULE_UNKNOW) == " #enumerator
