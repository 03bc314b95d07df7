/*
 * Implements page rotation, log text and hashing for PrinterSetting. The hash has to agree with
 * the defaulted equality in the header, so a change to the fields affects both, and toString() as
 * well.
 */
#include "norvo_printer/printer_info_template/printer_setting.h"

#include <QHashFunctions>
#include <charconv>
#include <cmath>

#include "fluxon_component/values/number_text.h"

namespace qp {

// A 40 x 30 mm page becomes 30 x 40 for 90 or 270 degrees; any other rotation returns the original
// size.
QSizeF PrinterSetting::rotatedPageSize(PrintRotateType rotate) const {
    if (rotate == PrintRotateType::rotate90 || rotate == PrintRotateType::rotate270)
        return QSizeF(paperHeight, paperWidth);
    return oriPageSize();
}

QString PrinterSetting::toString() const {
    // Builds "PaperType.gap" from a type name and a value name; the view's size is passed because
    // it need not be null-terminated.
    auto enumText = [](const char* type, std::string_view name) {
        return QString::fromLatin1(type) + QLatin1Char('.') +
               QString::fromLatin1(name.data(), static_cast<int>(name.size()));
    };
    return QStringLiteral("PrinterSetting{speed: ") + NumberText::doubleText(speed) + QStringLiteral(", density: ") +
           QString::number(density) + QStringLiteral(", paperType: ") +
           enumText("PaperType", paperTypeName(paperType)) + QStringLiteral(", paperWidth: ") +
           NumberText::doubleText(paperWidth) + QStringLiteral(", paperHeight: ") +
           NumberText::doubleText(paperHeight) + QStringLiteral(", xOffset: ") + NumberText::doubleText(xOffset) +
           QStringLiteral(", yOffset: ") + NumberText::doubleText(yOffset) + QStringLiteral(", xReference: ") +
           NumberText::doubleText(xReference) + QStringLiteral(", yReference: ") + NumberText::doubleText(yReference) +
           QStringLiteral(", autoDottedType: ") + enumText("AutoDottedType", autoDottedTypeName(autoDottedType)) +
           QStringLiteral(", feedLengthBeforePrintTattoo: ") + NumberText::doubleText(feedLengthBeforePrintTattoo) +
           QLatin1Char('}');
}

size_t qHash(const PrinterSetting& s, size_t seed) {
    // Equal reals must hash alike: fold -0.0 into 0.0.
    auto real = [](double d) { return d == 0.0 ? 0.0 : d; };
    // Fields that compare equal must give equal input here: 0.0 and -0.0 are equal under ==, so
    // each double passes through real().
    return qHashMulti(seed, real(s.speed), s.density, static_cast<int>(s.paperType), real(s.paperWidth),
                      real(s.paperHeight), real(s.xOffset), real(s.yOffset), real(s.xReference), real(s.yReference),
                      real(s.feedLengthBeforePrintTattoo), static_cast<int>(s.autoDottedType));
}

}  // namespace qp
