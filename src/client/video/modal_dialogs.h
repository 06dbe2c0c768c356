#pragma once

// Closes every open modal dialog.
void closeModalDialogs();
