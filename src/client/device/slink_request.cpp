/*
 * Fills the head and page and leaves data empty; channel 0 becomes "Ch" 1.
 */
#include "slink_request.h"

slink_request::slink_request(const QString &page, int Type, int channel)
    : head{{"Type", Type}, {"Ch", channel + 1}}, page(page)
{}
