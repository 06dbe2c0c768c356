#include "module_check.h"

#include <client/app/module_factory.h>
#include <client/app/process_end.h>

void checkModuleType(const QJsonObject &request, int type, const char *condition)
{
    if (request.value("Module").toInt(MODULE_UNKNOW) != type)
        assert_fail(condition);
}
