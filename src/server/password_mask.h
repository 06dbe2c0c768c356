#pragma once

#include <QString>

// The text with the value of every "Password" key replaced by asterisks, for
// logging request texts.
QString mask_password(const QString &text);
