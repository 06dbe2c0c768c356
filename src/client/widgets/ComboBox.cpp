/*
 * Passes the parent on to QComboBox and sets nothing else.
 */
#include "ComboBox.h"

ComboBox::ComboBox(QWidget *parent) : QComboBox(parent) {}
