/*
 * Shows the dialog and returns at once; the returned pointer is valid only until the dialog
 * closes.
 */
#include "ptz_dialog_runner.h"

#include "PtzControlWidget.h"

QDialog *runPtzDialog(int channel, int channelCount, QWidget *parent)
{
    auto *dialog = new PtzControlWidget(channel, channelCount, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    return dialog;
}
