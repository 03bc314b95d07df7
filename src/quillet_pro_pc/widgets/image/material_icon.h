// Icons the repository has no picture for, drawn from the Material icon font (Debian's
// fonts-material-design-icons-iconfont) by name, at any size and colour.
//
//   QPixmap mail = MaterialIcon::pixmap(QStringLiteral("mail_outline"), 20, QColor(0x1A1A1A));
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <optional>

namespace qp {

class MaterialIcon {
  public:
    // The glyph of an icon name ("mail_outline"), from the font's codepoints list; none when the
    // name or the list is unknown.
    static std::optional<char32_t> codepoint(const QString& name);
    // The font family, loaded on first use; empty when the font is missing.
    static QString family();
    // The icon drawn in a square of `size` logical pixels (mirrored for right-to-left layouts when
    // `mirror`); a null pixmap when the font or the name is missing.
    static QPixmap pixmap(const QString& name, int size, QColor color, bool mirror = false);
};

}  // namespace qp
