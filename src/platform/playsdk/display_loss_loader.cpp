// The loader's side: the module's own connection, when the module is open.
#include "display_loss.h"

#include "sdk_module.h"

namespace playsdk {

void display_lost()
{
    if (const z7_sdk_table *t = sdk_module::loaded())
        t->display_lost();
}

} // namespace playsdk
