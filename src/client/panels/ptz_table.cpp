/*
 * Builds and fills the tables of the PTZ pages. makePtzTable puts an item in every cell, and the
 * other functions rely on that, because they use item() without a null test.
 */
#include "ptz_table.h"

#include <QHeaderView>
#include <QTableWidget>

QTableWidget *makePtzTable(QWidget *parent, const QStringList &headers, const QVector<int> &widths,
                           int rows)
{
    auto *table = new QTableWidget(rows, headers.size(), parent);
    table->setHorizontalHeaderLabels(headers);
    // Stops at the shorter list: surplus widths are ignored, and columns without one keep the
    // default width.
    for (int c = 0; c < widths.size() && c < headers.size(); ++c)
        table->setColumnWidth(c, widths[c]);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < headers.size(); ++c) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(r, c, item);
        }
    return table;
}

void clearPtzTable(QTableWidget *table)
{
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            table->item(r, c)->setText(QString());
}

void numberPtzRows(QTableWidget *table)
{
    for (int r = 0; r < table->rowCount(); ++r) {
        QTableWidgetItem *no = table->item(r, 0);
        no->setText(QString::number(r + 1));
        // Clears just the editable flag, so the number cell can still be selected with its row.
        no->setFlags(no->flags() & ~Qt::ItemIsEditable);
    }
}

void writePtzCell(QTableWidget *table, int row, int column, const QString &text, bool *writing)
{
    // The former value is restored rather than false, so a write made inside a longer guarded
    // stretch does not end the guard early.
    const bool was = *writing;
    *writing = true;
    table->item(row, column)->setText(text);
    *writing = was;
}
