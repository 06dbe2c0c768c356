/*
 * Pairs MODULE_ENCODE with the factory of a preview-only panel that adds just its object name.
 */
#include "EncodeWidget.h"

#include "module_check.h"
#include "panel_module_factory.h"

const module_descriptor kEncodeModule = {MODULE_ENCODE, &createPanelModule<EncodeWidget>};

EncodeWidget::EncodeWidget(QWidget *parent)
    : PreviewOnlyWidget(parent, MODULE_ENCODE, LUMI_MODULE_CHECK_TEXT(MODULE_ENCODE))
{
    setObjectName("EncodeWidget");
}
