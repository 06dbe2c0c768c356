/*
 * Picks a Content-Type by walking a fixed table from the top and comparing each suffix with the
 * end of the file name.
 */
#include "MimeTypeTable.h"

#include <QDebug>

namespace {

struct mime_type
{
    const char *suffix;
    const char *type;
};

// Searched in this order; the first suffix that ends the name wins.
const mime_type kMimeTypeTable[] = {
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".gif", "image/gif"},
    {".pdf", "application/pdf"},
    {".txt", "text/plain; charset=utf8"},
    {".html", "text/html; charset=utf8"},
    {".css", "text/css"},
    {".js", "text/javascript"},
    {".svg", "image/svg+xml"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".ttf", "application/x-font-ttf"},
    {".eot", "application/vnd.ms-fontobject"},
    {".otf", "application/font-otf"},
    {".json", "application/json"},
    {".xml", "text/xml"},
};

} // namespace

QByteArray contentTypeFor(const QString &fileName)
{
    for (const mime_type &m : kMimeTypeTable) {
        // "a.woff2" passes over ".woff", since it ends in "2", and matches the next row; "a.PNG"
        // matches nothing, as case counts.
        if (fileName.endsWith(QLatin1String(m.suffix), Qt::CaseSensitive))
            return m.type;
    }
    qDebug("StaticFileController: unknown MIME type for filename '%s'", qPrintable(fileName));
    // HttpHandler sends no Content-Type header when this is empty.
    return QByteArray();
}
