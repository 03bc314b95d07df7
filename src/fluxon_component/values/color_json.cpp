/*
 * Converts between colour texts in JSON and QColor. Reading narrows down to fromText(), which does
 * the checking; writing leaves the digits to KWColor.
 */
#include "fluxon_component/values/color_json.h"

#include "fluxon_component/extensions/kw_color.h"

namespace qp {

std::optional<QColor> ColorJson::fromText(const QString& input) {
    QString text = input.trimmed();
    if (text.startsWith(QLatin1Char('#'))) {
        text.remove(0, 1);
    }
    if (text.size() != 6 && text.size() != 8) {
        return std::nullopt;
    }
    // Checked by hand because toUInt in base 16 would also accept a sign or a "0x" prefix.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex) {
            return std::nullopt;
        }
    }
    if (text.size() == 6) {
        // "336699" becomes "FF336699", which is opaque.
        text.prepend(QStringLiteral("FF"));
    }
    bool ok = false;
    const quint32 argb = text.toUInt(&ok, 16);
    if (!ok) {
        return std::nullopt;
    }
    // fromRgba keeps the alpha byte, which QColor's constructor from a QRgb ignores.
    return QColor::fromRgba(argb);
}

std::optional<QColor> ColorJson::fromCallNull(const nlohmann::ordered_json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    return fromText(QString::fromStdString(value.get<std::string>()));
}

QColor ColorJson::from(const nlohmann::ordered_json& value) {
    return fromCallNull(value).value_or(QColor::fromRgba(0));
}

QString ColorJson::to(const std::optional<QColor>& color) {
    // An absent colour doesn't survive a round trip: it reads back as opaque white.
    return color ? KWColor::kwHexU(*color) : QStringLiteral("FFFFFFFF");
}

}  // namespace qp
