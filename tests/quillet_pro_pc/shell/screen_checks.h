// Checks of a shown screen in the language in force, shared by the accessible-tree and the
// translated-layout tests: the names assistive technology reads (in the language, valid text),
// and the layout a person sees (captions whole, nothing past the window, no sideways scrolling).
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolButton>
#include <QWidget>

#include "quillet_pro_pc/l10n/generated/app_localizations.h"

namespace qp::test {

// The Latin words (three letters or more, lower case) of a text.
inline QSet<QString> latinWordsOf(const QString& text) {
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3,}"));
    QSet<QString> words;
    for (auto it = word.globalMatch(text); it.hasNext();) {
        words.insert(it.next().captured().toLower());
    }
    return words;
}

// English words of the string table that a language's own texts never use: a name holding one of
// them in that language has not been translated ("Increase Breite (mm)").
inline QSet<QString> englishOnlyWords(LocalizationTable language) {
    QSet<QString> english;
    QSet<QString> own;
    for (const StringTable::Entry& entry : StringTable::instance().entries()) {
        english.unite(latinWordsOf(entry.texts[size_t(LocalizationTable::en)]));
        own.unite(latinWordsOf(entry.texts[size_t(language)]));
    }
    return english.subtract(own);
}

// Text that is not what it means to be: a replacement character, a control character, or UTF-8
// bytes read as Latin-1 ("æ\x97\x8b" for "旋").
inline bool isGarbled(const QString& text) {
    QByteArray run;
    auto runIsUtf8 = [&run] {
        if (run.size() < 2) {
            return false;
        }
        const QString decoded = QString::fromUtf8(run);
        return !decoded.contains(QChar::ReplacementCharacter) && decoded.size() < run.size();
    };
    for (const QChar c : text) {
        if (c == QChar::ReplacementCharacter || (c.category() == QChar::Other_Control && c != u'\n' && c != u'\t')) {
            return true;
        }
        if (c.unicode() >= 0x80 && c.unicode() <= 0xFF) {
            run.append(char(c.unicode()));
            continue;
        }
        if (runIsUtf8()) {
            return true;
        }
        run.clear();
    }
    return runIsUtf8();
}

// Every name below `node` (shown parts only) that is garbled or, in a language other than
// English, holds an English word of the string table that the language never uses.
inline void collectNameFaults(QAccessibleInterface* node, const QString& screen, const QSet<QString>& foreign,
                              QStringList& faults, int depth = 0) {
    if (node == nullptr || depth > 60 || node->state().invisible) {
        return;
    }
    const QString name = node->text(QAccessible::Name);
    QObject* object = node->object();
    const QString what = QStringLiteral("%1: %2 %3 \"%4\"")
                             .arg(screen, object ? QString::fromLatin1(object->metaObject()->className()) : QString(),
                                  object ? object->objectName() : QString(), name);
    if (isGarbled(name)) {
        faults << what + QStringLiteral(" is not valid text");
    } else {
        const QSet<QString> words = latinWordsOf(name);
        for (const QString& word : words) {
            if (foreign.contains(word)) {
                faults << what + QStringLiteral(" is not in the language in force (\"%1\")").arg(word);
                break;
            }
        }
    }
    for (int i = 0; i < node->childCount(); ++i) {
        collectNameFaults(node->child(i), screen, foreign, faults, depth + 1);
    }
}

// ---- layout --------------------------------------------------------------------------------------

// Where a widget sits in its window, and how much of it its window and ancestors leave visible.
struct Placement {
    QRect rect;
    QRect visible;
    // A scroll area's viewport (an area the person scrolls) hides part of it.
    bool scrolledAway = false;
};

inline Placement placementOf(const QWidget* widget) {
    const QWidget* window = widget->window();
    Placement placement;
    placement.rect = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    placement.visible = placement.rect;
    for (const QWidget* a = widget->parentWidget(); a != nullptr && a != window; a = a->parentWidget()) {
        const QRect area(a->mapTo(window, QPoint(0, 0)), a->size());
        placement.visible &= area;
        const auto* scroller = qobject_cast<const QAbstractScrollArea*>(a->parentWidget());
        if (scroller != nullptr && scroller->viewport() == a && !area.contains(placement.rect)) {
            placement.scrolledAway = true;
        }
    }
    placement.visible &= window->rect();
    return placement;
}

// Whether a line may break at `position` of `text` by the text engine's word rules.
inline bool breaksBetweenWords(const QString& text, qsizetype position) {
    if (position <= 0 || position >= text.size() || text.at(position - 1).isSpace() || text.at(position).isSpace()) {
        return true;
    }
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(position);
    return words.isAtBoundary();
}

// The faults of a label's caption: cut at its sides or below, a word broken inside, or elided.
inline void collectCaptionFaults(const QLabel* label, const QString& what, QStringList& faults) {
    const QString text = QString(label->text()).replace(u'\n', QChar::LineSeparator);
    if (text.isEmpty()) {
        return;
    }
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        // Laid out by the label's own document: its size hint is what it needs.
        const QSize needed = label->sizeHint();
        const int neededHeight = label->wordWrap() ? label->heightForWidth(label->width()) : needed.height();
        if (!label->wordWrap() && needed.width() > label->width() + 1) {
            faults << what +
                          QStringLiteral(" is cut at its side (%1 of %2 px)").arg(needed.width()).arg(label->width());
        }
        if (neededHeight > label->height() + 1) {
            faults << what + QStringLiteral(" is cut below (%1 of %2 px)").arg(neededHeight).arg(label->height());
        }
        return;
    }
    const QString full = !label->toolTip().isEmpty() ? label->toolTip() : label->accessibleName();
    if (text.contains(QChar(0x2026)) && !full.isEmpty() && full != text) {
        faults << what + QStringLiteral(" is elided (of \"%1\")").arg(full);
        return;
    }
    const QRect room = label->contentsRect().adjusted(label->margin() + label->indent() * 0, label->margin(),
                                                      -label->margin(), -label->margin());
    const QFont font = label->font();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout.setTextOption(option);
    qreal height = 0;
    qreal widest = 0;
    QList<qsizetype> starts;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label->wordWrap() ? room.width() : 1e6);
        starts << line.textStart();
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    if (widest > room.width() + 1) {
        faults << what + QStringLiteral(" is cut at its side (%1 of %2 px)").arg(qRound(widest)).arg(room.width());
    }
    if (label->wordWrap() && height > room.height() + 2) {
        faults << what + QStringLiteral(" is cut below (%1 of %2 px)").arg(qRound(height)).arg(room.height());
    }
    for (qsizetype start : starts) {
        if (!breaksBetweenWords(text, start)) {
            faults << what + QStringLiteral(" breaks inside a word (\"%1|%2\")").arg(text.left(start), text.mid(start));
        }
    }
}

// What a person would find wrong with the shown window: a caption cut, elided or broken inside a
// word, a control past the window's edge or cut by what holds it, a view scrolling sideways, a
// view whose content goes on below with no scroll bar to show it.
inline void collectLayoutFaults(QWidget* window, const QString& screen, QStringList& faults) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->testAttribute(Qt::WA_DontShowOnScreen)) {
            continue;
        }
        const QString what =
            QStringLiteral("%1: %2 %3").arg(screen, QString::fromLatin1(w->metaObject()->className()), w->objectName());
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
            if (area->horizontalScrollBar()->maximum() > 0) {
                faults << what + QStringLiteral(" scrolls sideways (by %1 px)")
                                     .arg(area->horizontalScrollBar()->maximum());
            }
            // What runs on below must show that it does.
            if (area->verticalScrollBar()->maximum() > 0 && !area->verticalScrollBar()->isVisible()) {
                faults << what + QStringLiteral(" hides %1 px below without a scroll bar")
                                     .arg(area->verticalScrollBar()->maximum());
            }
            continue;
        }
        auto* label = qobject_cast<QLabel*>(w);
        auto* button = qobject_cast<QAbstractButton*>(w);
        const bool control = w->focusPolicy() != Qt::NoFocus || button != nullptr;
        const bool caption = label != nullptr && !label->text().isEmpty();
        if (!control && !caption) {
            continue;
        }
        const Placement at = placementOf(w);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        const QString named = what + QStringLiteral(" \"%1\"").arg(caption ? label->text()
                                                                   : iface ? iface->text(QAccessible::Name)
                                                                           : QString());
        if (at.visible.isEmpty()) {
            if (!at.scrolledAway) {
                faults << named + QStringLiteral(" lies outside the window or what holds it");
            }
            continue;
        }
        if (at.visible.width() + 1 < at.rect.width()) {
            faults << named + QStringLiteral(" is cut at the side (%1 of %2 px shown)")
                                  .arg(at.visible.width())
                                  .arg(at.rect.width());
        } else if (at.visible.height() + 1 < at.rect.height() && !at.scrolledAway) {
            faults << named + QStringLiteral(" is cut (%1 of %2 px high shown)")
                                  .arg(at.visible.height())
                                  .arg(at.rect.height());
        }
        if (caption) {
            collectCaptionFaults(label, named, faults);
        }
        const bool painted = w->inherits("qp::AppButton") || w->inherits("qp::PButton");
        const bool showsText = (button != nullptr && !button->text().isEmpty() &&
                                !(qobject_cast<QToolButton*>(button) &&
                                  static_cast<QToolButton*>(button)->toolButtonStyle() == Qt::ToolButtonIconOnly)) ||
                               painted;
        if (showsText && w->width() + 1 < w->sizeHint().width()) {
            faults
                << named +
                       QStringLiteral(" has its caption cut (%1 of %2 px)").arg(w->width()).arg(w->sizeHint().width());
        }
    }
}

}  // namespace qp::test
