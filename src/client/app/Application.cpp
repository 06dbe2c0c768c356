/*
 * Sets up the application-wide look and behaviour once in the constructor, and loads translations
 * later on request. The style sheet is joined from two files read through readTextFile, which
 * turns a failed read into empty text, so a missing file costs its rules but does not stop the
 * start. loadLanguage gets its file name from languageFile, whose table position is the language
 * index.
 */
#include "Application.h"

#include "iconic_state_filter.h"

#include <client/common/system_util.h>

#include <QFile>
#include <QFont>
#include <QTranslator>

namespace {

// The position is the index callers pass, so entries must not be reordered and new ones belong at
// the end. Resource paths are case-sensitive, so the capital L of some names matters.
const char *const kLanguageFiles[] = {
    "language_Simple_zh.qm", "language_English.qm",    "language_Traditional_zh.qm",
    "language_Turkish.qm",   "language_Russian.qm",    "language_Japanese.qm",
    "language_Italian.qm",   "language_French.qm",     "Language_Portuguese_BR.qm",
    "Language_Spanish.qm",   "language_Vietnamese.qm", "language_Arabic.qm",
    "language_Persian.qm",   "language_Iranian.qm",    "language_Korean.qm",
    "language_Turkmen.qm",   "language_Hebrew.qm",     "language_Ukrainian.qm",
    "language_Czech.qm",
};

} // namespace

QString readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCritical().noquote() << "Open" << path << "failed.";
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setDoubleClickInterval(300);
    setFont(QFont(QString::fromUtf8("微软雅黑"), 12));
    // Closing the main window must not end the process, since PluginController can open it again;
    // quit() is called explicitly instead.
    setQuitOnLastWindowClosed(false);
    setStyleSheet(styleSheetText());
    installEventFilter(new iconic_state_filter(this));
}

QString Application::styleSheetText()
{
    // The resource folder's text comes last, so its rules win over built-in ones of equal
    // specificity.
    return readTextFile(":/stylesheet.qss") +
           readTextFile(system_util::instance()->exe_dir() + "/../resource/" + "/stylesheet.qss");
}

bool Application::notify(QObject *receiver, QEvent *e)
{
    return QApplication::notify(receiver, e);
}

QString Application::languageFile(int index)
{
    if (index < 0 || index >= int(std::size(kLanguageFiles)))
        return QString();
    return QString::fromLatin1(kLanguageFiles[index]);
}

void Application::loadLanguage(int index)
{
    // An empty name marks an index outside the table; the translators already installed then stay
    // in effect.
    if (languageFile(index).isEmpty()) {
        qCritical("Language %d not support.", index);
        return;
    }
    const QString path = ":/language/" + languageFile(index);
    // Installed translators stay for the process's life: Qt consults the
    // newest first, so a later login's language wins.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(path)) {
        qCritical().noquote() << "Load" << path << "failed.";
        delete translator;
        return;
    }
    if (QCoreApplication::installTranslator(translator))
        qDebug().noquote() << "Load" << path << "success.";
    else
        qCritical("Install translator failed.");
}
