// Texts for assistive technology taken from the string table when they are read, so that a name
// given once follows every later language switch.
//
//   AccessibleDescriptor::of(closeButton).name(translatedText(QStringLiteral("Close")));
#pragma once

#include "quillet_pro_pc/l10n/translate_keys.h"
#include "ui_kit/accessibility/accessible_descriptor.h"

namespace qp {

inline AccessibleText translatedText(QString key) {
    return [key = std::move(key)] { return translate(key); };
}

}  // namespace qp
