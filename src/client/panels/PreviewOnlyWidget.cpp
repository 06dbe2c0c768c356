/*
 * Lists only the shared start and stop rows, so PanelModule answers other commands with an empty
 * reply.
 */
#include "PreviewOnlyWidget.h"

PreviewOnlyWidget::PreviewOnlyWidget(QWidget *parent, int moduleType, const char *typeCheck)
    : ConfigWidget(parent), PanelModule(this, moduleType, typeCheck)
{}

PanelModule::CommandTable PreviewOnlyWidget::commands() const
{
    static const CommandRow rows[] = {{CMD_START, &onStart}, {CMD_STOP, &onStop}};
    return rows;
}
