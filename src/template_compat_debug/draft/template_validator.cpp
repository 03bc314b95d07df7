/*
 * Two checks on a template's JSON, both reading sizes through compatReadNum and numbering items
 * from 1. The error pass collects paper messages first, then item messages, and stops early only
 * where no items can be walked. The warning pass compares items with the paper and stays silent
 * when there is no usable paper size to compare with.
 */
#include "template_compat_debug/draft/template_validator.h"

#include <cmath>

#include "template_compat_debug/draft/compat_item_schema.h"

namespace qp::TemplateValidator {

namespace {

// Absent, or a number not greater than 0; NaN is neither.
bool notPositive(const std::optional<double>& value) { return !value || (!std::isnan(*value) && *value <= 0); }

// Hands out a reference without copying, either into `root`, which must outlive it, or to the
// static empty object. With the empty object both size reads find nothing.
const TemplateJson& canvasOf(const TemplateJson& root) {
    static const TemplateJson empty = TemplateJson::object();
    const auto found = root.find("canvasInfo");
    return found != root.end() && found->is_object() ? *found : empty;
}

QString element(qsizetype index, const QString& rest) {
    return QStringLiteral("元素 ") + QString::number(index) + rest;
}

}  // namespace

QStringList errors(const TemplateJson* root) {
    if (!root || !root->is_object()) {
        return {kParseFailed};
    }
    // The draft splits these messages by their first characters, "纸张" or "元素", so a changed prefix
    // drops a message from its lists.
    QStringList messages;
    const TemplateJson& canvas = canvasOf(*root);
    if (notPositive(compatReadNum(canvas, QStringLiteral("size.width")))) {
        messages << QStringLiteral("纸张宽度必须大于 0");
    }
    if (notPositive(compatReadNum(canvas, QStringLiteral("size.height")))) {
        messages << QStringLiteral("纸张高度必须大于 0");
    }
    const auto drawInfo = root->find("drawInfo");
    if (drawInfo == root->end() || !drawInfo->is_array() || drawInfo->empty()) {
        messages << kEmptyDrawInfo;
        return messages;
    }
    qsizetype index = 0;
    for (const TemplateJson& item : *drawInfo) {
        // Counted before the object test, so a skipped entry still uses up its number: for [5, {}]
        // the 5 is reported as 元素 1 and the empty object as 元素 2.
        ++index;
        if (!item.is_object()) {
            messages << element(index, QStringLiteral(" 不是对象"));
            continue;
        }
        if (notPositive(compatReadNum(item, QStringLiteral("size.width")))) {
            messages << element(index, QStringLiteral(" 宽度必须大于 0"));
        }
        if (notPositive(compatReadNum(item, QStringLiteral("size.height")))) {
            messages << element(index, QStringLiteral(" 高度必须大于 0"));
        }
    }
    return messages;
}

QStringList warnings(const TemplateJson* root) {
    if (!root || !root->is_object()) {
        return {};
    }
    const auto drawInfo = root->find("drawInfo");
    if (drawInfo == root->end() || !drawInfo->is_array()) {
        return {};
    }
    const TemplateJson& canvas = canvasOf(*root);
    // A missing size becomes 0, which the test below treats as no paper.
    const double paperWidth = compatReadNum(canvas, QStringLiteral("size.width")).value_or(0);
    const double paperHeight = compatReadNum(canvas, QStringLiteral("size.height")).value_or(0);
    if (paperWidth <= 0 || paperHeight <= 0) {
        return {};
    }
    QStringList messages;
    qsizetype index = 0;
    for (const TemplateJson& item : *drawInfo) {
        ++index;
        if (!item.is_object()) {
            continue;
        }
        const auto w = compatReadNum(item, QStringLiteral("size.width"));
        const auto h = compatReadNum(item, QStringLiteral("size.height"));
        if (!w || !h) {
            continue;
        }
        const auto x = compatReadNum(item, QStringLiteral("origin.x"));
        const auto y = compatReadNum(item, QStringLiteral("origin.y"));
        // On paper 50 wide, an item 30 wide warns at x 25 (55) but not at x 20 (exactly 50). The
        // width is also tested alone, which catches an item 55 wide with no x, or at x -10 where
        // the sum is only 45.
        if (*w > paperWidth || (x && *x + *w > paperWidth)) {
            messages << element(
                index, QStringLiteral(" 横向超出纸张（纸宽 ") + compatNumberText(paperWidth) + QStringLiteral("mm）"));
        }
        if (*h > paperHeight || (y && *y + *h > paperHeight)) {
            messages << element(
                index, QStringLiteral(" 纵向超出纸张（纸高 ") + compatNumberText(paperHeight) + QStringLiteral("mm）"));
        }
    }
    return messages;
}

}  // namespace qp::TemplateValidator
