// The Qt Core (and Network, where the user has it) headers most sources
// include: the precompiled header of what uses no Qt Gui.
#pragma once

#include "pch_std.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVector>

#if __has_include(<QTcpSocket>)
#include <QHostAddress>
#include <QTcpSocket>
#endif
