// libcups as the independent reader of the bytes we write: IPP messages (ippReadIO) and PWG raster
// documents (cupsRasterReadHeader2 / cupsRasterReadPixels). Tests using it link libcups.
#pragma once

#include <cups/raster.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qp::test {

// Feeds a byte buffer to libcups's stream readers.
struct CupsByteReader {
    const QByteArray* data;
    qsizetype pos = 0;
    static ssize_t read(void* ctx, unsigned char* buffer, size_t length) {
        auto* self = static_cast<CupsByteReader*>(ctx);
        const qsizetype n = std::min<qsizetype>(qsizetype(length), self->data->size() - self->pos);
        std::memcpy(buffer, self->data->constData() + self->pos, size_t(n));
        self->pos += n;
        return n;
    }
};

struct CupsRasterPage {
    cups_page_header2_t header;
    std::vector<uint8_t> pixels;
};

// Reads a whole raster document with libcups: each page's header and pixels.
inline std::vector<CupsRasterPage> readRasterWithCups(const QByteArray& document) {
    CupsByteReader reader{&document};
    cups_raster_t* ras = cupsRasterOpenIO(&CupsByteReader::read, &reader, CUPS_RASTER_READ);
    EXPECT_NE(ras, nullptr);
    std::vector<CupsRasterPage> pages;
    CupsRasterPage page;
    while (ras && cupsRasterReadHeader2(ras, &page.header)) {
        page.pixels.assign(size_t(page.header.cupsBytesPerLine) * page.header.cupsHeight, 0);
        for (unsigned y = 0; y < page.header.cupsHeight; ++y) {
            if (cupsRasterReadPixels(ras, page.pixels.data() + size_t(y) * page.header.cupsBytesPerLine,
                                     page.header.cupsBytesPerLine) != page.header.cupsBytesPerLine) {
                ADD_FAILURE() << "short page " << pages.size() << " at line " << y;
                break;
            }
        }
        pages.push_back(page);
    }
    if (ras) {
        cupsRasterClose(ras);
    }
    return pages;
}

}  // namespace qp::test
