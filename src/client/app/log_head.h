#pragma once

#include <QString>

// What of a long text goes into the log: its first max_bytes of UTF-8, cut
// at a character boundary, followed by a note of the whole size when
// something was left out.
QString log_head(const QString &text, int max_bytes = 1024);
