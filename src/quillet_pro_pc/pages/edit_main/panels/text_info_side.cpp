/*
 * Builds the text panel: the content field, the font, size, spacing and alignment controls, and
 * the bold, italic, underline and reverse buttons. Edits go through TextInfoCallbacks to the tab's
 * draw manager, while setItem writes the state of an item back into the controls. TextInfoState
 * holds the rules for reading an item, shared by the controls and by the toggles in
 * TextStyleIntents. The font face is filled in asynchronously, so a widget may be gone or show
 * another path by the time an answer arrives; the coroutines therefore check a QPointer, and the
 * face also a generation number.
 */
#include "quillet_pro_pc/pages/edit_main/panels/text_info_side.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/database/font_name_item_dao.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/canvas_manager/canvas_manager.h"
#include "quillet_pro_pc/pages/edit_main/draw_manager/canvas_state_share_draw_manager.h"
#include "quillet_pro_pc/pages/edit_main/label_tab.h"
#include "quillet_pro_pc/pages/edit_main/panels/font_apply.h"
#include "quillet_pro_pc/pages/edit_main/panels/font_picker.h"
#include "quillet_pro_pc/services/apis/template_services.h"
#include "quillet_pro_pc/utils/cache/api_response_cache_util.h"
#include "quillet_pro_pc/widgets/form/form_dropdown.h"
#include "quillet_pro_pc/widgets/image/network_cache_image.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"

namespace qp {

namespace {

// Returns a copy, so the result stays valid after the selection list is gone; an empty selection
// gives nullopt.
std::optional<DrawAttributeItem> firstSelected(LabelTab& tab) {
    const DrawItemList selected = tab.drawManager()->selectedList();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    return selected.first();
}

}  // namespace

// ---- callbacks ----------------------------------------------------------------------------------------

TextInfoCallbacks TextInfoCallbacks::common(LabelTab& tab) {
    // The callbacks hold the tab by reference and must not outlive it. They look up the draw
    // manager on each call instead of keeping it.
    TextInfoCallbacks callbacks;
    callbacks.content = [&tab](const QString& text) { tab.drawManager()->upDateDrawText(text); };
    callbacks.fontSize = [&tab](double value) { tab.drawManager()->upDataTextStyle(value); };
    callbacks.letterSpacing = [&tab](double value) {
        // Arguments are positional: letter spacing is the fourth of upDataTextStyle, while line
        // height below is the fourth of upDateDrawText, a different method. A change to either
        // parameter list has to be followed here.
        tab.drawManager()->upDataTextStyle(std::nullopt, std::nullopt, std::nullopt, value);
    };
    callbacks.lineHeight = [&tab](double value) {
        tab.drawManager()->upDateDrawText(std::nullopt, std::nullopt, std::nullopt, value);
    };
    callbacks.bold = [&tab](bool on) { tab.drawManager()->upDataFontStyle(on, FontStyleType::bold); };
    callbacks.underline = [&tab](bool on) { tab.drawManager()->upDataFontStyle(on, FontStyleType::underLine); };
    callbacks.italic = [&tab](bool on) { tab.drawManager()->upDataFontStyle(on, FontStyleType::italic); };
    callbacks.reverse = [&tab](bool on) {
        tab.drawManager()->upDateDrawText(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                          std::nullopt, false, on);
    };
    callbacks.alignment = [&tab](Alignment alignment) { tab.drawManager()->upDateDrawText(std::nullopt, alignment); };
    return callbacks;
}

TextInfoCallbacks TextInfoCallbacks::shortcuts(LabelTab& tab) {
    // Starts from the common set and reroutes the four style toggles through TextStyleIntents.
    // These always receive a value here, so run skips the selection and applies it directly, with
    // the same effect as the common callback.
    TextInfoCallbacks callbacks = common(tab);
    callbacks.bold = [&tab](bool on) { TextStyleIntents::bold(tab, on); };
    callbacks.underline = [&tab](bool on) { TextStyleIntents::underline(tab, on); };
    callbacks.italic = [&tab](bool on) { TextStyleIntents::italic(tab, on); };
    callbacks.reverse = [&tab](bool on) { TextStyleIntents::reverse(tab, on); };
    return callbacks;
}

namespace TextStyleIntents {
namespace {
void run(LabelTab& tab, std::optional<bool> value, const std::function<bool(const DrawAttributeItem&)>& state,
         const std::function<void(bool)>& apply) {
    // Without a value this is a toggle, and the first selected item decides for the whole call: if
    // it is bold and the second is not, bold is switched off. With nothing selected there is no
    // state to invert and nothing happens.
    if (!value) {
        const auto first = firstSelected(tab);
        if (!first) {
            return;
        }
        value = !state(*first);
    }
    apply(*value);
}
}  // namespace

void bold(LabelTab& tab, std::optional<bool> value) {
    // The action comes from common and must not come from shortcuts, whose bold callback calls
    // this function again and would recurse without end. The same holds for the three functions
    // below.
    run(tab, value, &TextInfoState::isBold, TextInfoCallbacks::common(tab).bold);
}
void italic(LabelTab& tab, std::optional<bool> value) {
    run(tab, value, &TextInfoState::isItalic, TextInfoCallbacks::common(tab).italic);
}
void underline(LabelTab& tab, std::optional<bool> value) {
    run(tab, value, &TextInfoState::isUnderLine, TextInfoCallbacks::common(tab).underline);
}
void reverse(LabelTab& tab, std::optional<bool> value) {
    run(
        tab, value, [](const DrawAttributeItem& item) { return item.reverseWrite; },
        TextInfoCallbacks::common(tab).reverse);
}
}  // namespace TextStyleIntents

// ---- states ---------------------------------------------------------------------------------------------

namespace TextInfoState {

bool isBold(const DrawAttributeItem& item) {
    // An item without text or without an explicit weight counts as not bold.
    if (!item.textItem || !item.textItem->textStyle.fontWeight) {
        return false;
    }
    // Compares the enum values as numbers, so w700 and whatever ranks above it counts as bold;
    // this relies on the values rising with the weight.
    return int(*item.textItem->textStyle.fontWeight) >= int(FontWeight::w700);
}

bool isItalic(const DrawAttributeItem& item) {
    return item.textItem && item.textItem->textStyle.fontStyle == FontStyle::italic;
}

bool isUnderLine(const DrawAttributeItem& item) {
    return item.textItem && item.textItem->textStyle.decoration == TextDecoration::underline();
}

bool isReverseWrite(LabelTab& tab) {
    // Reads the first selected item instead of one passed in, unlike the other state functions, so
    // the result depends on the selection at the time of the call.
    const auto first = firstSelected(tab);
    return first && first->reverseWrite;
}

std::optional<QString> effectiveFontPath(const DrawAttributeItem& item, LabelTab& tab) {
    if (!item.textItem) {
        return std::nullopt;
    }
    const TextStyle& style = item.textItem->textStyle;
    // A font counts as set only if the family or at least one fallback is non-empty. Otherwise the
    // result is nullopt even when font paths are present, and the panel shows "Default Font".
    const bool hasFamily = (style.fontFamily && !style.fontFamily->isEmpty()) ||
                           std::any_of(style.fontFamilyFallback.cbegin(), style.fontFamilyFallback.cend(),
                                       [](const QString& f) { return !f.isEmpty(); });
    if (!hasFamily) {
        return std::nullopt;
    }
    // The item's own first path takes precedence. Only if it is missing or empty is the selection
    // searched for an uploaded font with a file name, and the first match is taken, whichever
    // selected item it belongs to.
    const auto& paths = item.textItem->fontPaths;
    if (paths && !paths->isEmpty() && !paths->first().isEmpty()) {
        return paths->first();
    }
    for (const DrawAttributeItem& selected : tab.drawManager()->selectedList()) {
        if (selected.textItem && selected.textItem->fontRef &&
            selected.textItem->fontRef->source == VekFontSource::upload &&
            !selected.textItem->fontRef->fileName.isEmpty()) {
            return selected.textItem->fontRef->fileName;
        }
    }
    return std::nullopt;
}

}  // namespace TextInfoState

// ---- font face ----------------------------------------------------------------------------------------------

FontPlaceholder::FontPlaceholder(QString path, LabelTab& tab, QWidget* parent)
    : QWidget(parent), path_(std::move(path)), tab_(tab) {
    setObjectName(QStringLiteral("FontPlaceholder"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    text_ = new QLabel();
    text_->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 12pt;"));
    layout->addWidget(text_, 1);
    // Must come last: load clears text_ at once, and the row it finds is shown in the label and
    // layout created above.
    load();
}

void FontPlaceholder::setPath(const QString& path) {
    // The same path again would only blank the face and repeat the lookup.
    if (path == path_) {
        return;
    }
    path_ = path;
    load();
}

// isVisible is also false while the window itself is not shown, so the label's text counts
// whenever there is no picture. Only a hidden label with a picture in its place gives an empty
// string.
QString FontPlaceholder::shownText() const { return text_->isVisible() || !picture_ ? text_->text() : QString(); }

void FontPlaceholder::showRow(std::optional<FontNameItemData> row) {
    loading_ = false;
    // The old picture goes first, so the layout never holds two.
    if (picture_) {
        delete picture_.data();
    }
    // A font given by URL is shown as its preview picture if the row has one, otherwise as the
    // base name of the URL. The picture replaces the label, and the accessible name carries the
    // font's name in both cases where text is missing or shown.
    if (FontUploadPolicy::isFontUrl(path_)) {
        if (row && !row->fontImage.isEmpty()) {
            text_->clear();
            text_->hide();
            auto* image = new NetworkCacheImage(row->fontImage, BoxFit::contain, nullptr, ImageFormat::png, 20,
                                                Qt::AlignLeft | Qt::AlignVCenter);
            image->setAccessibleName(row->name);
            picture_ = image;
            layout()->addWidget(image);
            setAccessibleName(row->name);
            return;
        }
        text_->setText(FontCloudDedup::fontUrlBasename(path_));
    } else {
        QString name = row ? row->name : QString();
        // A row name that merely repeats the path says nothing to the user, so a selected item
        // that refers to the same file may supply a better one. If the name is still empty after
        // that, the font family stands in.
        if (name.isEmpty() || name == path_) {
            for (const DrawAttributeItem& item : tab_.drawManager()->selectedList()) {
                if (item.textItem && item.textItem->fontRef && item.textItem->fontRef->fileName == path_) {
                    name = item.textItem->fontRef->name;
                    break;
                }
            }
        }
        if (name.isEmpty()) {
            name = FontUploadPolicy::fontFamilyOf(path_);
        }
        // Sets the label to the font's own family, so the name serves as a sample of the font
        // where that family is available.
        QFont font = text_->font();
        font.setFamily(FontUploadPolicy::fontFamilyOf(path_));
        text_->setFont(font);
        text_->setText(name);
    }
    // An earlier picture may have hidden the label.
    text_->show();
    setAccessibleName(text_->text());
}

void FontPlaceholder::load() {
    // Each load takes a new number, and an answer counts only while its number is the latest. If
    // path A starts as 1 and path B follows as 2, a late answer for A finds 2 and is dropped.
    const quint64 generation = ++generation_;
    loading_ = true;
    text_->clear();
    if (picture_) {
        delete picture_.data();
    }
    QPointer<FontPlaceholder> self(this);
    const QString path = path_;
    // The lambda captures nothing on purpose: parameters are copied into the coroutine frame,
    // while captures would live in the closure object, which is gone once load returns and the
    // coroutine is still waiting.
    auto task = [](QPointer<FontPlaceholder> self, QString path, quint64 generation) -> QCoro::Task<void> {
        // Sources are tried in order: the current user's font table, then, for URLs only, the
        // response cache and finally the service. A failure is logged and leads on to the next
        // source, and an empty row at the end still makes showRow display a name.
        std::optional<FontNameItemData> row;
        try {
            FontNameItemDao dao = FontNameItemDao::forCurrentUser();
            auto reading = dao.hasQueryFontPath(path);
            const std::vector<FontNameItemData> rows = co_await std::move(reading);
            if (!rows.empty()) {
                row = rows.front();
            }
        } catch (const std::exception& e) {
            qWarning("读取字体记录失败: %s", e.what());
        }
        if (!row && FontUploadPolicy::isFontUrl(path)) {
            try {
                auto cached = ApiResponseCacheUtil::getCacheData(path);
                const std::optional<nlohmann::ordered_json> json = co_await std::move(cached);
                if (json) {
                    row = FontNameItemData::fromJson(*json);
                }
            } catch (const std::exception& e) {
                qWarning("读取字体缓存失败: %s", e.what());
            }
            if (!row) {
                try {
                    PatternInfoService service;
                    auto asking = service.getFontInfoByUrl(path);
                    const ApiResponse<FontNameItemData> answer = co_await std::move(asking);
                    if (answer.success && answer.data) {
                        row = answer.data;
                        // Has its own try block, so a failed cache write is logged by itself and
                        // the row just received is still shown.
                        try {
                            auto storing = ApiResponseCacheUtil::storeCacheDataList(row->toJson(), path);
                            co_await std::move(storing);
                        } catch (const std::exception& e) {
                            qWarning("写入字体缓存失败: %s", e.what());
                        }
                    }
                } catch (const std::exception& e) {
                    qWarning("获取字体信息失败: %s", e.what());
                }
            }
        }
        // The widget may have been deleted or given another path during any of the waits above;
        // self is tested first because generation_ belongs to it.
        if (self && self->generation_ == generation) {
            self->showRow(row);
        }
    };
    (void)task(self, path, generation);
}

// ---- style rows ----------------------------------------------------------------------------------------------

std::optional<double> FontStyleWidgets::shownFontSize(const DrawAttributeItem& item) {
    if (!item.textItem) {
        return 5;
    }
    // Falls back to 5 as above, so the size field gets a number even for an item without a text or
    // a size.
    return item.textItem->textStyle.fontSize.value_or(5);
}

FontStyleWidgets::FontStyleWidgets(LabelTab& tab, const DrawAttributeItem& item, TextInfoCallbacks callbacks,
                                   QWidget* parent)
    : QWidget(parent), tab_(tab), callbacks_(std::move(callbacks)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const VEKTextItem text = item.textItem.value_or(VEKTextItem{});

    FormCustomDropdown::Config config;
    // Runs again whenever the field's face is rebuilt, so it reads fontPath_ afresh. Exactly one
    // of face_ and defaultLabel_ is set afterwards; the other is nulled so that setItem does not
    // use a widget from an earlier build.
    config.buttonBuilder = [this](QWidget*) -> QWidget* {
        faceBox_ = new QWidget();
        auto* layout = new QHBoxLayout(faceBox_);
        layout->setContentsMargins(0, 0, 0, 0);
        if (fontPath_ && !fontPath_->isEmpty()) {
            face_ = new FontPlaceholder(*fontPath_, tab_);
            defaultLabel_ = nullptr;
            layout->addWidget(face_);
        } else {
            defaultLabel_ = new QLabel(translate(QStringLiteral("Default Font")));
            defaultLabel_->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 12pt;"));
            face_ = nullptr;
            layout->addWidget(defaultLabel_);
        }
        return faceBox_;
    };
    config.panelBuilder = [this](QWidget* context, PopoverController*) -> QWidget* {
        // The picker may still be open when this widget is destroyed; a choice made then is
        // ignored.
        QPointer<FontStyleWidgets> self(this);
        auto* picker = new FontSelectorDropdown(
            [self](const FontNameItemData& row) {
                if (self) {
                    self->onFontSelected(row);
                }
            },
            fontPath_, &tab_);
        // The picker is 100 wider than the widget it opens from, so a field of 200 gives a picker
        // of 300.
        picker->setFixedSize(context->width() + 100, 300);
        return picker;
    };
    // Must be set before the dropdown is created, since the button builder chooses between font
    // face and default label by it. The configuration is kept so that setItem can trigger a
    // rebuild.
    fontPath_ = TextInfoState::effectiveFontPath(item, tab_);
    fontConfig_ = config;
    font_ = new FormCustomDropdown(config);
    font_->setObjectName(QStringLiteral("FontField"));
    column->addWidget(ItemInfoBaseSide::row(QStringLiteral("Font"), font_));

    column->addWidget(ItemInfoBaseSide::buildFontSizeField(shownFontSize(item), callbacks_.fontSize, &fontSize_));
    auto* pair = new QWidget();
    auto* pairLayout = new QHBoxLayout(pair);
    pairLayout->setContentsMargins(0, 0, 0, 0);
    pairLayout->setSpacing(0);
    pairLayout->addWidget(ItemInfoBaseSide::buildLetterSpacingField(text.textStyle.letterSpacing.value_or(0),
                                                                    callbacks_.letterSpacing, &letterSpacing_),
                          1);
    pairLayout->addWidget(ItemInfoBaseSide::buildLineHeightField(text.lineHeight, callbacks_.lineHeight, &lineHeight_),
                          1);
    column->addWidget(pair);
    column->addWidget(ItemInfoBaseSide::buildAlignBar(text.alignment, callbacks_.alignment, &align_));
    // Three of the states come from the item, but reverse comes from the tab's selection; setItem
    // refreshes them from the same sources.
    column->addWidget(ItemInfoBaseSide::buildMorwActionsButton(
        TextInfoState::isBold(item), TextInfoState::isItalic(item), TextInfoState::isReverseWrite(tab_),
        TextInfoState::isUnderLine(item), callbacks_.bold, callbacks_.italic, callbacks_.reverse, callbacks_.underline,
        &more_));
}

void FontStyleWidgets::setItem(const DrawAttributeItem& item) {
    const VEKTextItem text = item.textItem.value_or(VEKTextItem{});
    const std::optional<QString> path = TextInfoState::effectiveFontPath(item, tab_);
    if (path != fontPath_) {
        // Taken before fontPath_ is overwritten, as the old value decides how to update. From one
        // font to another the existing face just gets a new path; between a font and the default
        // the widget itself differs, so the face is rebuilt, and the builder then needs the new
        // fontPath_.
        const bool hadFace = fontPath_ && !fontPath_->isEmpty();
        const bool hasFace = path && !path->isEmpty();
        fontPath_ = path;
        if (hadFace && hasFace && face_ != nullptr) {
            face_->setPath(*path);
        } else {
            // Rebuilds the field's face (an open picker stays).
            font_->setConfig(fontConfig_);
        }
    }
    ItemInfoBaseSide::setNumber(fontSize_, shownFontSize(item));
    ItemInfoBaseSide::setNumber(letterSpacing_, text.textStyle.letterSpacing.value_or(0));
    ItemInfoBaseSide::setNumber(lineHeight_, text.lineHeight);
    align_->setAlignment(text.alignment);
    more_.bold->setOn(TextInfoState::isBold(item));
    more_.italic->setOn(TextInfoState::isItalic(item));
    more_.underline->setOn(TextInfoState::isUnderLine(item));
    more_.reverse->setOn(TextInfoState::isReverseWrite(tab_));
}

void FontStyleWidgets::onFontSelected(const FontNameItemData& row) {
    QPointer<FontStyleWidgets> self(this);
    auto task = [](QPointer<FontStyleWidgets> self, std::shared_ptr<LabelTab> tab,
                   FontNameItemData row) -> QCoro::Task<void> {
        // Starts as failed, and an exception leaves it there, so each outcome other than ok ends
        // in a message unless the panel has gone.
        FontApplyResult result = FontApplyResult::failed;
        try {
            auto applying = FontApply::applyFont(tab, row);
            result = co_await std::move(applying);
        } catch (const std::exception& e) {
            qWarning("应用字体失败: %s", e.what());
            result = FontApplyResult::failed;
        }
        // The font may still be applied after the panel has closed, but the message is shown only
        // while the panel exists.
        if (result == FontApplyResult::ok || !self) {
            co_return;
        }
        AppToast::error(translate(result == FontApplyResult::unsupported
                                      ? QStringLiteral("This font is not supported, please choose another font file")
                                      : QStringLiteral("This font is unavailable")));
    };
    (void)task(self, tab_.shared_from_this(), row);
}

// ---- the text panel ----------------------------------------------------------------------------------------------

QString TextInfoSide::layoutKey(const DrawAttributeItem&) { return QStringLiteral("text"); }

TextInfoSide::TextInfoSide(LabelTab& tab, const DrawAttributeItem& item, TextInfoCallbacks callbacks, QWidget* parent)
    : ItemInfoPanel(tab, parent) {
    setObjectName(QStringLiteral("TextInfoSide"));
    column()->addWidget(ItemInfoBaseSide::buildTitleWithPadding(QStringLiteral("Text")));
    addDivider();
    // A null result means the item has no such section, and the panel goes without the row.
    if (QWidget* excel = ExcelAssociationSection::build(item, this->tab())) {
        column()->addWidget(excel);
    }
    const QString content = item.textItem ? item.textItem->content : QString();
    column()->addWidget(ItemInfoBaseSide::buildTextContent(item.id, translate(QStringLiteral("Double Click Edit")),
                                                           content, callbacks.content, &content_));
    // Publishes this panel's content field to the canvas manager; a text panel built later for the
    // same tab replaces it.
    this->tab().canvasManager()->textContentField = content_;
    // The callbacks are moved from here, so the content field above has to take its own callback
    // first.
    style_ = new FontStyleWidgets(this->tab(), item, std::move(callbacks));
    column()->addWidget(style_);
    column()->addStretch(1);
}

void TextInfoSide::setItem(const DrawAttributeItem& item) {
    content_->setStoredText(item.textItem ? item.textItem->content : QString());
    style_->setItem(item);
}

}  // namespace qp
