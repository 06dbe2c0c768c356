#pragma once

#include <QJsonObject>
#include <QString>

// Copies of login objects and request texts fit for the log: the value of
// "Password" is replaced, at any depth of a JSON text.
QJsonObject masked_object(const QJsonObject &object);
QString masked_text(const QString &text);
