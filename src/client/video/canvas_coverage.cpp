/*
 * Scans the picture row by row, turns the runs of visible pixels into rectangles and builds the
 * region from them. Equal neighbouring rows share their rectangles, and the list stays in the
 * order QRegion::setRects() requires: bands from top to bottom, left to right within each.
 */
#include "canvas_coverage.h"

#include <QRect>
#include <QVector>

#include <cstdint>
#include <vector>

namespace {

// Runs [x0, x1) of non-transparent pixels of one row.
void rowRuns(const uint32_t *row, int width, std::vector<int> *runs)
{
    // Filled with pairs of start and end: alphas 0, 9, 9, 0, 5 give 1, 3, 4, 5.
    runs->clear();
    int x = 0;
    while (x < width) {
        while (x < width && (row[x] >> 24) == 0)
            ++x;
        if (x == width)
            break;
        const int start = x;
        while (x < width && (row[x] >> 24) != 0)
            ++x;
        runs->push_back(start);
        runs->push_back(x);
    }
}

} // namespace

QRegion opaqueRegion(const QImage &picture)
{
    const QImage img = picture.format() == QImage::Format_ARGB32_Premultiplied ||
                               picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QVector<QRect> rects;
    std::vector<int> prev, cur;
    int bandStart = 0; // first rect of the current band in rects
    for (int y = 0; y < img.height(); ++y) {
        rowRuns(reinterpret_cast<const uint32_t *>(img.constScanLine(y)), img.width(), &cur);
        if (y > 0 && cur == prev && !cur.empty()) {
            for (int i = bandStart; i < rects.size(); ++i)
                rects[i].setBottom(y);
            continue;
        }
        bandStart = rects.size();
        for (size_t i = 0; i < cur.size(); i += 2)
            rects.append(QRect(cur[i], y, cur[i + 1] - cur[i], 1));
        // An empty row adds no rectangle but still becomes prev, so equal runs on both sides of a
        // gap are not merged across it.
        prev.swap(cur);
    }
    QRegion region;
    if (!rects.isEmpty())
        region.setRects(rects.constData(), rects.size());
    return region;
}
