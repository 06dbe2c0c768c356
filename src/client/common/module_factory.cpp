/*
 * Looks up module descriptors by type in one process-wide list that set_table() replaces whole;
 * null entries are skipped and the first match wins.
 */
#include "module_factory.h"

namespace {

std::vector<const module_descriptor *> &rows()
{
    static auto *r = new std::vector<const module_descriptor *>;
    return *r;
}

} // namespace

void module_factory::set_table(std::vector<const module_descriptor *> table)
{
    rows() = std::move(table);
}

const module_descriptor *module_factory::find(int type)
{
    for (const module_descriptor *d : rows()) {
        if (d && d->type == type)
            return d;
    }
    return nullptr;
}
