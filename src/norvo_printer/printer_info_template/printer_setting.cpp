#include "norvo_printer/printer_info_template/printer_setting.h"

#include <QHashFunctions>
#include <charconv>
#include <cmath>

namespace qp {

QSizeF PrinterSetting::rotatedPageSize(PrintRotateType rotate) const {
    if (rotate == PrintRotateType::rotate90 || rotate == PrintRotateType::rotate270)
        return QSizeF(paperHeight, paperWidth);
    return oriPageSize();
}

QString realToLogText(double value) {
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    QString text = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

QString PrinterSetting::toString() const {
    auto enumText = [](const char* type, std::string_view name) {
        return QString::fromLatin1(type) + QLatin1Char('.') +
               QString::fromLatin1(name.data(), static_cast<int>(name.size()));
    };
    return QStringLiteral("PrinterSetting{speed: ") + realToLogText(speed) + QStringLiteral(", density: ") +
           QString::number(density) + QStringLiteral(", paperType: ") +
           enumText("PaperType", paperTypeName(paperType)) + QStringLiteral(", paperWidth: ") +
           realToLogText(paperWidth) + QStringLiteral(", paperHeight: ") + realToLogText(paperHeight) +
           QStringLiteral(", xOffset: ") + realToLogText(xOffset) + QStringLiteral(", yOffset: ") +
           realToLogText(yOffset) + QStringLiteral(", xReference: ") + realToLogText(xReference) +
           QStringLiteral(", yReference: ") + realToLogText(yReference) + QStringLiteral(", autoDottedType: ") +
           enumText("AutoDottedType", autoDottedTypeName(autoDottedType)) +
           QStringLiteral(", feedLengthBeforePrintTattoo: ") + realToLogText(feedLengthBeforePrintTattoo) +
           QLatin1Char('}');
}

size_t qHash(const PrinterSetting& s, size_t seed) {
    // Equal reals must hash alike: fold -0.0 into 0.0.
    auto real = [](double d) { return d == 0.0 ? 0.0 : d; };
    return qHashMulti(seed, real(s.speed), s.density, static_cast<int>(s.paperType), real(s.paperWidth),
                      real(s.paperHeight), real(s.xOffset), real(s.yOffset), real(s.xReference), real(s.yReference),
                      real(s.feedLengthBeforePrintTattoo), static_cast<int>(s.autoDottedType));
}

}  // namespace qp
