// The label sheets the PDF benchmarks open: A4 pages of framed labels with two lines of text each.
#pragma once

#include <QFile>
#include <QFont>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>
#include <QString>
#include <functional>

namespace qp::bench {

// Writes `pages` A4 pages (595 x 842 points) of `columns` x `rows` labels to `path` unless the file
// is there already, and answers the path. The label at (column, row) is framed at `labelRect` and
// holds, `inset` inside its frame and centred, its code and its page in `fontPx` pixel DejaVu Sans.
inline QString labelSheetPdf(const QString& path, int pages, int columns, int rows, int fontPx,
                             const std::function<QRectF(int column, int row)>& labelRect, QMarginsF inset) {
    if (QFile::exists(path)) {
        return path;
    }
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(595, 842), QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(fontPx);
    p.setFont(font);
    for (int page = 0; page < pages; ++page) {
        if (page > 0) {
            writer.newPage();
        }
        for (int i = 0; i < columns; ++i) {
            for (int j = 0; j < rows; ++j) {
                const QRectF r = labelRect(i, j);
                p.drawRect(r);
                p.drawText(r - inset, Qt::AlignCenter,
                           QStringLiteral("X00%1%2%3\nNew - page %4").arg(page).arg(i).arg(j).arg(page + 1));
            }
        }
    }
    return path;
}

}  // namespace qp::bench
