/*
 * Compares the request's module number with the caller's; a missing or non-numeric one counts as
 * MODULE_UNKNOW.
 */
#include "module_check.h"

#include <client/common/module_factory.h>
#include <client/common/process_end.h>

void checkModuleType(const QJsonObject &request, int type, const char *condition)
{
    if (request.value("Module").toInt(MODULE_UNKNOW) != type)
        assert_fail(condition);
}
