/*
 * Passes the parent on to QLineEdit and sets nothing else.
 */
#include "LineEdit.h"

LineEdit::LineEdit(QWidget *parent) : QLineEdit(parent) {}
