#pragma once

#include <QByteArrayView>
#include <QString>

namespace qp::Uint8ListExt {

// Every byte as two lower-case hexadecimal digits, joined by single blanks ("0a ff 00").
QString toHexString(QByteArrayView bytes);

// Every byte as a decimal number, in a bracketed list ("[10, 255, 0]").
QString toNumberListString(QByteArrayView bytes);

}  // namespace qp::Uint8ListExt
