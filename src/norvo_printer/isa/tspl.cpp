/*
 * Turns print settings and rasters into the byte commands of TSPL, TSPLOld and CPCL, and supplies
 * recognisers for TSPL and TSPLOld replies. Text commands pass through line(), which adds the line
 * end; raster bytes are appended raw after a header that tells the printer how to read them.
 * Replies carry little to identify them: several recognisers accept the same shape of bytes and
 * differ only in the content kind they attach, so it matters which one is offered the bytes.
 */
#include "norvo_printer/isa/tspl.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "norvo_printer/isa/isa_errors.h"

namespace qp {

namespace {

QByteArray number(qint64 v) { return QByteArray::number(v); }

// "text + CR LF" when the bytes end with CR LF and are not empty.
bool endsWithLineEnd(QByteArrayView b) { return !b.isEmpty() && b.endsWith(QByteArrayView("\r\n")); }

// Latin-1 maps each byte to one character, so no byte is refused; a bare CR LF gives an empty
// text, not none.
std::optional<QString> textBeforeLineEnd(const QByteArray& b) {
    if (!endsWithLineEnd(b)) return std::nullopt;
    return QString::fromLatin1(b.constData(), b.size() - 2);
}

CMDResponseHelper lineTextHelper(PrinterResponseContentType kind) {
    return CMDResponseHelper::create<QString>({
        .contentType = kind,
        .isThisCommandPossible = [](QByteArrayView b) { return endsWithLineEnd(b); },
        .parseContentFromOriBytes = [](const QByteArray& b) { return textBeforeLineEnd(b); },
    });
}

// A decimal integer as the printer writes it; anything else is a format error.
qint64 parseDecimal(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    bool digitsOnly = !t.isEmpty();
    // isDigit also accepts digits of other scripts, hence the limit to ASCII, and a sign counts
    // only in front of something. " +12 " gives 12, while "1 2", "-" and an empty text throw, as
    // does a value beyond 64 bits, for which ok is false.
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == u'-' || c == u'+') && t.size() > 1))
            digitsOnly = false;
    }
    if (!ok || !digitsOnly) throw FormatException("printed length is not a decimal integer: " + text.toStdString());
    return v;
}

// Five bytes are the four closing zeros plus at least one of content. The explicit 4 is needed
// because a C string would end at the first zero.
bool oldReplyPossible(QByteArrayView b) { return b.size() >= 5 && b.endsWith(QByteArrayView("\0\0\0\0", 4)); }

CMDResponseHelper oldTextHelper(PrinterResponseContentType kind) {
    return CMDResponseHelper::create<QString>({
        .contentType = kind,
        .isThisCommandPossible = [](QByteArrayView b) { return oldReplyPossible(b); },
        .parseContentFromOriBytes = [](const QByteArray& b) -> std::optional<QString> {
            if (!oldReplyPossible(b)) return std::nullopt;
            return QString::fromLatin1(b.constData(), b.size() - 4);
        },
    });
}

// Most significant byte first: 00 00 01 02 gives 258. The cast stops a byte of 80 hex or more from
// being sign-extended over the higher bits.
uint32_t readU32BE(QByteArrayView b, qsizetype at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

void appendU32BE(QByteArray& out, uint32_t v) {
    out.append(static_cast<char>((v >> 24) & 0xFF));
    out.append(static_cast<char>((v >> 16) & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
    out.append(static_cast<char>(v & 0xFF));
}

int bytesPerRow(int imageWidth) { return (imageWidth + 7) / 8; }

}  // namespace

QByteArray formatOneDecimal(double value) {
    // Handled first, because the printf text for these has no decimal point and the digit work
    // below depends on one.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // The exact decimal expansion of the binary value, then half away from zero at one decimal.
    std::string buf(1500, '\0');
    // A double has at most 1,074 decimals, so 1,100 print it exactly and no earlier rounding can
    // disturb the test below. The longest text, 309 digits, the point and 1,100 decimals, fits the
    // 1,500 bytes.
    const int n = std::snprintf(buf.data(), buf.size(), "%.1100f", std::fabs(value));
    buf.resize(static_cast<size_t>(n));
    const size_t dot = buf.find('.');
    std::string digits = buf.substr(0, dot) + buf.substr(dot + 1, 1);
    // The second decimal alone decides: 0.25 becomes 0.3, while 0.15, stored slightly too low,
    // becomes 0.1. A carry turns trailing nines into zeros, and when no digit is left to raise, a
    // 1 goes in front: 9.96 has digits 99, which become 100 and print as 10.0.
    if (buf[dot + 2] >= '5') {
        int i = static_cast<int>(digits.size()) - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i];
    }
    std::string out = std::signbit(value) ? "-" : "";
    out += digits.substr(0, digits.size() - 1) + "." + digits.back();
    return QByteArray::fromStdString(out);
}

QByteArray TSPL::line(const QByteArray& text) { return text + lineEnd(); }

// The length is given because the last byte is zero and would otherwise be taken as the end of the
// string.
QByteArray TSPL::getPrinterType_CMD() const { return QByteArray("\x1F\xB0\x00", 3); }
QByteArray TSPL::getFirmwareVersion_CMD() const { return QByteArray("\x1F\xB0\x04", 3); }
QByteArray TSPL::getSN_CMD() const { return QByteArray("\x1F\xB0\x06", 3); }
QByteArray TSPL::getPrinterStatus_CMD() const { return QByteArray("\x1B\x68", 2); }

QByteArray TSPL::getSetDensity_CMD(int density) const { return line("DENSITY " + number(density)); }

QByteArray TSPL::getSetSpeed_CMD(double speed) const { return line("SPEED " + formatOneDecimal(speed)); }

QByteArray TSPL::getSetPaperType_CMD(PaperType paperType) const {
    switch (paperType) {
        case PaperType::noGap:
            return line("GAP 0 mm,0 mm");
        case PaperType::blackMark:
            return line("BLINE 0 mm,1 mm");
        // These two share the GAP line after the switch, which is also the result for a value
        // outside the cases.
        case PaperType::gap:
        case PaperType::tattoo:
            break;
    }
    return line("GAP 1 mm,0 mm");
}

QByteArray TSPL::getSetReference_CMD(int x, int y) const { return line("REFERENCE " + number(x) + ", " + number(y)); }

QByteArray TSPL::getSetFixDirection_CMD() const { return line("DIRECTION 0,0"); }

QByteArray TSPL::getSetAutoDotted_CMD(bool on) const {
    return line(QByteArray("SET AUTODOTTED ") + (on ? "ON" : "OFF"));
}

// The job restates size, reference, paper type, speed, density, direction and auto-dotted mode
// ahead of the image, so these do not depend on what an earlier job left set.
QByteArray TSPL::buildPrintImage(const PrintImageRequest& r) const {
    const QByteArray data = prepareRasterData(r);
    QByteArray out;
    out.reserve(data.size() + 256);
    out += line("SIZE " + number(r.canvasWidth) + " dot," + number(r.canvasHeight) + " dot");
    out += getSetReference_CMD(r.xReference, r.yReference);
    out += getSetPaperType_CMD(r.setting.paperType);
    out += getSetSpeed_CMD(r.setting.speed);
    out += getSetDensity_CMD(r.setting.density);
    out += getSetFixDirection_CMD();
    out += getSetAutoDotted_CMD(r.setting.autoDottedType == AutoDottedType::on);
    // For 384 by 200 dots at 0,0 this writes BITMAP 0,0,48,200,0, and then the rows. Compressed
    // data uses 3 and adds its byte count, which width and height no longer give: BITMAP
    // 0,0,48,200,3,1234, for 1,234 bytes.
    out += "BITMAP " + number(r.x) + "," + number(r.y) + "," + number(bytesPerRow(r.imageWidth)) + "," +
           number(r.imageHeight) + "," + (r.compress ? "3" : "0") + ",";
    if (r.compress) out += number(data.size()) + ",";
    out += data;
    out += lineEnd();
    out += line("PRINT 1,1");
    return out;
}

// 11 is the three-byte prefix plus two 4-byte numbers. parsePrintTaskResult insists on the same
// length and prefix, so change them together.
ISACMDStruct TSPL::printTaskResultFrame() { return ISACMDStruct{QByteArray("\x1F\xF0\x00", 3), 11, QByteArray()}; }

// The bits are independent: 06 gives lidOpen and outOfPaper. normal stands alone, when none of the
// four bits is set; higher bits are not read.
std::vector<PrinterState> TSPL::parsePrinterStatus(uint8_t status) {
    std::vector<PrinterState> out;
    if (status & 0x01) out.push_back(PrinterState::printing);
    if (status & 0x02) out.push_back(PrinterState::lidOpen);
    if (status & 0x04) out.push_back(PrinterState::outOfPaper);
    if (status & 0x08) out.push_back(PrinterState::outOfVoltage);
    if (out.empty()) out.push_back(PrinterState::normal);
    return out;
}

std::optional<PrintTaskResult> TSPL::parsePrintTaskResult(QByteArrayView b) {
    if (b.size() != 11 || !b.startsWith(QByteArrayView("\x1F\xF0\x00", 3))) return std::nullopt;
    // Page id is in bytes 3 to 6 and index in 7 to 10, both unsigned, so neither 64-bit field
    // turns negative here.
    return PrintTaskResult{readU32BE(b, 3), readU32BE(b, 7)};
}

CMDResponseHelper TSPL::printerTypeResponseHelper() const {
    return lineTextHelper(PrinterResponseContentType::printerType);
}

CMDResponseHelper TSPL::firmwareVersionResponseHelper() const {
    return lineTextHelper(PrinterResponseContentType::firmwareVersion);
}

CMDResponseHelper TSPL::SNResponseHelper() const { return lineTextHelper(PrinterResponseContentType::sn); }

CMDResponseHelper TSPL::printedLengthResponseHelper() const {
    return CMDResponseHelper::create<qint64>({
        .contentType = PrinterResponseContentType::printedLength,
        .isThisCommandPossible = [](QByteArrayView b) { return endsWithLineEnd(b); },
        .parseContentFromOriBytes = [](const QByteArray& b) -> std::optional<qint64> {
            // Bytes without a line end give no value, whereas a complete line that is not a number
            // throws FormatException from parseDecimal.
            const auto text = textBeforeLineEnd(b);
            if (!text) return std::nullopt;
            return parseDecimal(*text);
        },
    });
}

CMDResponseHelper TSPL::printTaskLengthResponseHelper() const {
    return CMDResponseHelper::create<int>({
        .contentType = PrinterResponseContentType::printTaskLength,
        .isThisCommandPossible = [](QByteArrayView b) { return b.size() == 1; },
        .parseContentFromOriBytes = [](const QByteArray& b) -> std::optional<int> {
            if (b.size() != 1) return std::nullopt;
            return static_cast<uint8_t>(b[0]);
        },
    });
}

CMDResponseHelper TSPL::printerStatusResponseHelper() const {
    return CMDResponseHelper::create<std::vector<PrinterState>>({
        .contentType = PrinterResponseContentType::printerStatus,
        .isThisCommandPossible = [](QByteArrayView b) { return b.size() == 1; },
        .parseContentFromOriBytes = [](const QByteArray& b) -> std::optional<std::vector<PrinterState>> {
            if (b.size() != 1) return std::nullopt;
            return parsePrinterStatus(static_cast<uint8_t>(b[0]));
        },
    });
}

// The claim test can accept everything because parsePrintTaskResult checks length and prefix
// itself.
CMDResponseHelper TSPL::printProgressResponseHelper() const {
    return CMDResponseHelper::create<PrintTaskResult>({
        .contentType = PrinterResponseContentType::printProgress,
        .responseType = PrinterResponseType::notify,
        .frame = printTaskResultFrame(),
        .isThisCommandPossible = [](QByteArrayView) { return true; },
        .parseContentFromOriBytes = [](const QByteArray& b) { return parsePrintTaskResult(b); },
    });
}

CMDResponseHelper TSPL::setPaperTypeResponseHelper() const { return CMDResponseHelper::noneResponse(); }

// --- TSPLOld -----------------------------------------------------------------------------------

QByteArray TSPLOld::getPrinterType_CMD() const { return line("READC MDDLE") + line("READC X"); }
QByteArray TSPLOld::getFirmwareVersion_CMD() const { return line("READC VERSION") + line("READC X"); }
QByteArray TSPLOld::getSN_CMD() const { return line("READC PRDOCUTID") + line("READC X"); }

QByteArray TSPLOld::getSetAutoDotted_CMD(bool on) const {
    return line(QByteArray("SETC AUTODOTTED ") + (on ? "ON" : "OFF")) + line("READC X");
}

CMDResponseHelper TSPLOld::printerTypeResponseHelper() const {
    return oldTextHelper(PrinterResponseContentType::printerType);
}

CMDResponseHelper TSPLOld::firmwareVersionResponseHelper() const {
    return oldTextHelper(PrinterResponseContentType::firmwareVersion);
}

CMDResponseHelper TSPLOld::SNResponseHelper() const { return oldTextHelper(PrinterResponseContentType::sn); }

CMDResponseHelper TSPLOld::setAutoDottedResponseHelper() const {
    // Built exactly like the serial-number recogniser, kind included.
    return SNResponseHelper();
}

CMDResponseHelper TSPLOld::printedLengthResponseHelper() const {
    return CMDResponseHelper::create<qint64>({
        .contentType = PrinterResponseContentType::printedLength,
        .isThisCommandPossible = [](QByteArrayView b) { return oldReplyPossible(b); },
        .parseContentFromOriBytes = [](const QByteArray& b) -> std::optional<qint64> {
            if (!oldReplyPossible(b)) return std::nullopt;
            // The closing zeros are cut by position, not by value: 01 00 followed by the four
            // zeros keeps its own zero and gives 256.
            const qsizetype n = b.size() - 4;
            // A counter wider than 63 bits does not fit: no value.
            quint64 v = 0;
            for (qsizetype i = 0; i < n; ++i) {
                // Tested before the shift: v up to 2^55 - 1 stays within INT64_MAX after taking 8
                // more bits. Leading zero bytes do not count against this, so the counter may be
                // longer than eight bytes.
                if (v > (quint64(INT64_MAX) >> 8)) return std::nullopt;
                v = (v << 8) | static_cast<uint8_t>(b[i]);
            }
            return static_cast<qint64>(v);
        },
    });
}

// --- CPCL --------------------------------------------------------------------------------------

QByteArray CPCL::buildPrintImage(const PrintImageRequest& r) const {
    const QByteArray data = prepareRasterData(r);
    QByteArray out;
    out.reserve(data.size() + 128);
    // Page height and width are the only settings written; unlike the TSPL job, this one carries
    // no speed, density, paper type or reference.
    out += line("! 0 200 200 " + number(r.canvasHeight) + " 1");
    out += line("PAGE-WIDTH " + number(r.canvasWidth));
    out += "ZG " + number(bytesPerRow(r.imageWidth)) + " " + number(r.imageHeight) + " " + number(r.x) + " " +
           number(r.y) + " ";
    // The data length is four raw bytes directly after the last space, high byte first: 1,234
    // bytes give 00 00 04 D2.
    appendU32BE(out, static_cast<uint32_t>(data.size()));
    out += data;
    out += lineEnd();
    out += line("FROM");
    out += line("PRINT");
    return out;
}

}  // namespace qp
