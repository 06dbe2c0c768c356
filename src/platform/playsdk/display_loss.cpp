/*
 * Hands the loss of the display on to x_connection.
 */
#include "display_loss.h"

#include "x_connection.h"

namespace playsdk {

void display_lost()
{
    x_connection::end_after_loss();
}

} // namespace playsdk
