#pragma once

#include <QString>

// The text with the value of every "Password" key replaced by asterisks, for
// logging request texts; a value cut short or not a string is masked too.
QString mask_password(const QString &text);

// How much of a request text goes into the log.
const int kLoggedRequestChars = 1024;
// The first kLoggedRequestChars of the text, masked, with the full length
// when it was longer.
QString loggable_request(const QString &text);
