#pragma once

#include <QString>

// Marks the one running instance of a program for this user by a key. The
// mark is an advisory lock on a file named after the key and the user id,
// in the temporary folder when only the user can write there, else in the
// user's runtime folder; it is held for as long as the process lives: the
// system drops it when the process ends however it ends, so a killed
// instance never blocks the next start.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &key);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // False when another live process holds the key.
    bool create();
    QString lockFilePath() const;

private:
    QString mKey;
    int mFd = -1;
};
