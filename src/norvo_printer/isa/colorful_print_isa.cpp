/*
 * Wraps one raster image into a single print job for the colour printer. The checksum covers the
 * unframed image and is written into the header ahead of the image bytes.
 */
#include "norvo_printer/isa/colorful_print_isa.h"

namespace qp {

namespace ColorfulPrintCrc {
uint16_t getCrcResult(QByteArrayView bytes) {
    uint16_t crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}
}  // namespace ColorfulPrintCrc

QByteArray ColorfulPrintISA::buildPrintImage(const PrintImageRequest& request) const {
    const QByteArray& image = request.rasterBytes;
    const auto n = static_cast<uint32_t>(image.size());
    const uint16_t crc = ColorfulPrintCrc::getCrcResult(image);
    QByteArray out;
    // The 30 extra bytes are exact: 15 of header text, 4 of length, 2 of CRC, 2 of CR LF and 7 of
    // trailer.
    out.reserve(image.size() + 30);
    out += "GETJPG 640 960 ";
    out += static_cast<char>((n >> 24) & 0xFF);
    out += static_cast<char>((n >> 16) & 0xFF);
    out += static_cast<char>((n >> 8) & 0xFF);
    out += static_cast<char>(n & 0xFF);
    out += static_cast<char>(crc >> 8);
    out += static_cast<char>(crc & 0xFF);
    out += "\r\n";
    out += image;
    out += "PRINT\r\n";
    return out;
}

}  // namespace qp
