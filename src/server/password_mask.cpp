#include "password_mask.h"

#include <client/common/log_mask.h>

QString mask_password(const QString &text)
{
    return masked_text(text);
}

QString loggable_request(const QString &text)
{
    if (text.size() <= kLoggedRequestChars)
        return mask_password(text);
    // Cut first: the mask also covers a value the cut leaves open.
    return mask_password(text.left(kLoggedRequestChars)) +
           QString("... (%1 characters)").arg(text.size());
}
