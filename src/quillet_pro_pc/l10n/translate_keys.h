// Text lookup for the views: the source text (the key) in, the current language's text out.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace qp {

// Whether the application's root view exists. Until the shell turns this on, lookups give the
// key back unchanged (and unfilled). Tests turn it on and off as they need.
class TranslationScope {
  public:
    static bool isRootViewMounted();
    static void setRootViewMounted(bool mounted);
};

namespace TranslateKeysStringExt {

// The current language's text for `key`; the key itself when the root view does not exist yet,
// when no entry has this key, or when the entry has no text in the current language.
QString translate(const QString& key);

// `translate`, then each argument's display text (QVariant::toString) put in place of the first
// remaining "%s", in argument order. Literal replacement, never a printf format: surplus
// arguments have no effect and placeholders without an argument stay "%s". Before the root view
// exists the key comes back unfilled.
QString translateWithArgs(const QString& key, const QVariantList& args);

// A text that was looked up earlier (in another language, say a message kept since then), in the
// current language: the current text of the entry that has it in any language, else the text
// itself.
QString retranslate(const QString& shown);

// The filling step alone, on an already looked-up text.
QString fillPlaceholders(QString text, const QStringList& args);

}  // namespace TranslateKeysStringExt

using TranslateKeysStringExt::retranslate;
using TranslateKeysStringExt::translate;
using TranslateKeysStringExt::translateWithArgs;

// Marks a literal that a view looks up later (a key kept in a table or a member): it gives its
// argument back unchanged. The key inventory test finds every key through these marks and the
// direct lookups, so a key written anywhere else is a key it cannot check.
inline QString trKey(QString key) { return key; }
constexpr const char* trKey(const char* key) { return key; }

}  // namespace qp
