/*
 * Pairs MODULE_LENS with the factory of a preview-only panel that adds just its object name.
 */
#include "LensWidget.h"

#include "module_check.h"
#include "panel_module_factory.h"

const module_descriptor kLensModule = {MODULE_LENS, &createPanelModule<LensWidget>};

LensWidget::LensWidget(QWidget *parent)
    : PreviewOnlyWidget(parent, MODULE_LENS, LUMI_MODULE_CHECK_TEXT(MODULE_LENS))
{
    setObjectName("LensWidget");
}
