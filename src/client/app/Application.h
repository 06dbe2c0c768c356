#pragma once

#include <QApplication>
#include <QString>

// The client's application object: fonts, double-click time, style sheet
// and translations.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *e) override;

    // Installs the translations of a language index (0..18) of the login.
    static void loadLanguage(int index);
    // The file name of a language index; empty outside 0..18.
    static QString languageFile(int index);
    // The built-in style sheet followed by the optional one of the resource
    // folder.
    static QString styleSheetText();
};

// A whole file as UTF-8 text; empty (and logged) when it cannot be read.
QString readTextFile(const QString &path);
