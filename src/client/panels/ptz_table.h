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
