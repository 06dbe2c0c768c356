#pragma once

#include <QStringList>
#include <QVector>

class QTableWidget;
class QWidget;

// A table of the PTZ pages: the given headers and widths, the last column
// stretched, whole single rows selected, every cell centred and empty.
QTableWidget *makePtzTable(QWidget *parent, const QStringList &headers, const QVector<int> &widths,
                           int rows);
// Empties the text of every cell.
void clearPtzTable(QTableWidget *table);
// Column 0 numbers the rows from 1, not editable: the paths and patterns.
void numberPtzRows(QTableWidget *table);
// Sets a cell's text with *writing true meanwhile, so that the table's change
// handler tells the panel's own writes from the user's edits.
void writePtzCell(QTableWidget *table, int row, int column, const QString &text, bool *writing);
