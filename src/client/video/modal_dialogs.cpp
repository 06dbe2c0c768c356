#include "modal_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

void closeModalDialogs()
{
    // Innermost first: closing an outer dialog first would leave its inner
    // one without its event loop.
    while (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            break; // would not close
    }
}
