#include "quillet_pro_pc/pages/pattern_screen/chinese_pinyin.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <QLoggingCategory>
#include <memory>

namespace qp::ChinesePinyin {

namespace {
Q_LOGGING_CATEGORY(lcPinyin, "qp.pinyin")

// Traditional forms become simplified ones, Chinese becomes pinyin with tone marks (words the
// rules know get their word reading), and the tone marks then fold to plain letters.
constexpr char16_t kRules[] = u"Traditional-Simplified; Han-Latin; Latin-ASCII";

// A transliterator is not safe to share between threads, and building one takes milliseconds:
// each thread builds its own once. None when the ICU data lacks the rules.
icu::Transliterator* transliterator() {
    thread_local std::unique_ptr<icu::Transliterator> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(
            icu::Transliterator::createInstance(icu::UnicodeString(kRules), UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            qCWarning(lcPinyin) << "no pinyin rules:" << u_errorName(status);
            made.reset();
        }
        return made;
    }();
    return instance.get();
}
}  // namespace

QString transcribe(const QString& text) {
    QString latin = text;
    if (icu::Transliterator* rules = transliterator()) {
        icu::UnicodeString buffer(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
        rules->transliterate(buffer);
        latin = QString(reinterpret_cast<const QChar*>(buffer.getBuffer()), buffer.length());
    }
    QString out;
    out.reserve(latin.size());
    for (qsizetype i = 0; i < latin.size(); ++i) {
        char32_t codePoint = latin.at(i).unicode();
        qsizetype units = 1;
        if (latin.at(i).isHighSurrogate() && i + 1 < latin.size() && latin.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(latin.at(i), latin.at(i + 1));
            units = 2;
        }
        if (codePoint == U' ') {
            // Han-Latin puts a space between syllables; the sort text has none.
        } else if (isChineseCharacter(codePoint) || QChar::script(codePoint) == QChar::Script_Han) {
            out.append(QLatin1Char('#'));  // a character the rules could not read
        } else {
            out.append(latin.mid(i, units));
        }
        i += units - 1;
    }
    return out;
}

}  // namespace qp::ChinesePinyin
