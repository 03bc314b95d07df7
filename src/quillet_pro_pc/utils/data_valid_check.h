// Checks of what a user typed.
#pragma once

#include <QString>

namespace qp {

class DataValidCheck {
  public:
    // The trimmed text is a whole e-mail address: a local part of letters and digits with dots,
    // underscores and hyphens only inside it, then "@" and domain labels of letters and digits with
    // hyphens only inside them, the last label two or more letters. Empty text is not.
    static bool isEmail(const QString& text);
    // Something remains after removing surrounding white space.
    static bool isNotEmpty(const QString& text);
};

}  // namespace qp
