/*
 * Turns source texts into the current language's texts and fills their placeholders. Each lookup
 * first checks one process-wide flag, and while it is off the input comes back as it is.
 * Retranslation works backwards: it finds the entry that holds a shown text, then looks up that
 * entry's key again.
 */
#include "quillet_pro_pc/l10n/translate_keys.h"

#include <algorithm>
#include <atomic>

#include "quillet_pro_pc/l10n/generated/app_localizations.h"

namespace qp {

namespace {

std::atomic<bool> g_rootViewMounted{false};

const QString kPlaceholder = QStringLiteral("%s");

}  // namespace

// The acquire here pairs with the release below: a thread that reads true also sees what was
// written before the flag was set.
bool TranslationScope::isRootViewMounted() { return g_rootViewMounted.load(std::memory_order_acquire); }

void TranslationScope::setRootViewMounted(bool mounted) { g_rootViewMounted.store(mounted, std::memory_order_release); }

namespace TranslateKeysStringExt {

QString translate(const QString& key) {
    if (!TranslationScope::isRootViewMounted()) {
        return key;
    }
    return AppLocalizations::current().textForKey(key).value_or(key);
}

QString retranslate(const QString& shown) {
    if (shown.isEmpty() || !TranslationScope::isRootViewMounted()) {
        return shown;
    }
    // The first matching entry wins, so a text shared by two entries is resolved by their order.
    for (const StringTable::Entry& entry : StringTable::instance().entries()) {
        if (entry.key == shown || std::find(entry.texts.begin(), entry.texts.end(), shown) != entry.texts.end()) {
            return translate(entry.key);
        }
    }
    return shown;
}

QString fillPlaceholders(QString text, const QStringList& args) {
    // "%s of %s" with 2 and 5 becomes "2 of 5"; with 2 alone it stays "2 of %s".
    for (const QString& arg : args) {
        const qsizetype at = text.indexOf(kPlaceholder);
        if (at < 0) {
            break;
        }
        text.replace(at, kPlaceholder.size(), arg);
    }
    return text;
}

QString translateWithArgs(const QString& key, const QVariantList& args) {
    if (!TranslationScope::isRootViewMounted()) {
        return key;
    }
    QStringList texts;
    texts.reserve(args.size());
    for (const QVariant& arg : args) {
        texts.append(arg.toString());
    }
    return fillPlaceholders(translate(key), texts);
}

}  // namespace TranslateKeysStringExt

}  // namespace qp
