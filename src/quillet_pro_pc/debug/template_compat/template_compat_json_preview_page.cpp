/*
 * Shows a template's JSON, checks it and sends it to the upload service under a chosen name. A
 * page keeps two forms of the text it was opened with: the original, and a pretty-printed one for
 * display. Read-only mode works from these, while advanced mode works from the editor. Text
 * changes and mode switches both end in refresh(), which parses the current text again and redraws
 * banners, visibility and the upload button from the page's state. An upload is checked first,
 * then runs as a coroutine that reports to the debug log and a toast.
 */
#include "quillet_pro_pc/debug/template_compat/template_compat_json_preview_page.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QVBoxLayout>

#include "fluxon_component/values/outside_json.h"
#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_page_frame.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "template_compat_debug/draft/template_compat_draft.h"
#include "template_compat_debug/draft/template_validator.h"
#include "template_compat_debug/host/template_upload_contract.h"
#include "ui_kit/switch/adaptive_switch.h"

namespace qp {
namespace {

// Starts hidden, so an empty coloured strip takes no room in the column until showBanner() has
// lines for it.
QLabel* banner(QWidget* parent, const QString& style) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    label->hide();
    return label;
}

// Joins the lines into one text, so "a" and "b" read "a；b"; an empty list hides the banner, which
// is how an old message is cleared.
void showBanner(QLabel* label, const QStringList& lines) {
    label->setText(lines.join(QStringLiteral("；")));
    label->setVisible(!lines.isEmpty());
}

QPlainTextEdit* monospaceText(QWidget* parent) {
    auto* text = new QPlainTextEdit(parent);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab leaves the field; the text itself holds no tabs worth typing.
    text->setTabChangesFocus(true);
    return text;
}

}  // namespace

// json_ has to be declared before pretty_ in the class: members are initialised in declaration
// order, and pretty_ is computed from json_ after the argument has been moved into it.
TemplateCompatJsonPreviewPage::TemplateCompatJsonPreviewPage(QString json, QString initialName, QString hint,
                                                             QWidget* parent)
    : QWidget(parent), json_(std::move(json)), pretty_(compatPrettyJson(json_)) {
    setObjectName(QStringLiteral("TemplateCompatJsonPreviewPage"));
    const TemplateCompatPageFrame frame = buildTemplateCompatPageFrame(this, kTitle);
    QWidget* content = frame.content;
    QVBoxLayout* column = frame.column;

    if (!hint.isEmpty()) {
        auto* hintLabel = new QLabel(hint, content);
        hintLabel->setWordWrap(true);
        hintLabel->setStyleSheet(QStringLiteral("color: #757575;"));
        column->addWidget(hintLabel);
    }

    auto* nameLabel = new QLabel(QStringLiteral("上传名称"), content);
    nameField_ = new QLineEdit(std::move(initialName), content);
    nameField_->setAccessibleName(nameLabel->text());
    nameLabel->setBuddy(nameField_);
    column->addWidget(nameLabel);
    column->addWidget(nameField_);

    uploadErrorBanner_ = banner(content, QStringLiteral("background: #ffebee; color: #c62828; padding: 8px;"));
    errorBanner_ = banner(content, QStringLiteral("background: #ffebee; color: #c62828; padding: 8px;"));
    warningBanner_ = banner(content, QStringLiteral("background: #fff3e0; color: #e65100; padding: 8px;"));
    column->addWidget(uploadErrorBanner_);
    column->addWidget(errorBanner_);
    column->addWidget(warningBanner_);

    auto* tools = new QHBoxLayout;
    copy_ = new QPushButton(QStringLiteral("复制 JSON"), content);
    copy_->setIcon(MaterialIcon::pixmap(QStringLiteral("content_copy"), 18, QColor(0x1A, 0x1A, 0x1A)));
    copy_->setAccessibleName(copy_->text());
    connect(copy_, &QPushButton::clicked, this, [this] { copy(); });
    tools->addWidget(copy_);
    tools->addStretch(1);
    auto* advancedLabel = new QLabel(QStringLiteral("高级模式"), content);
    advancedSwitch_ = new AdaptiveSwitch(
        false, [this](bool on) { setAdvanced(on); }, 24, AdaptiveSwitchStyle::material, content);
    advancedSwitch_->setAccessibleName(advancedLabel->text());
    advancedLabel->setBuddy(advancedSwitch_);
    tools->addWidget(advancedLabel);
    tools->addWidget(advancedSwitch_);
    column->addLayout(tools);

    editorLabel_ = new QLabel(QStringLiteral("模板 JSON（可编辑）"), content);
    editor_ = monospaceText(content);
    editor_->setAccessibleName(editorLabel_->text());
    editorLabel_->setBuddy(editor_);
    // Room for 24 lines plus the document margin and frame at top and bottom. With a line spacing
    // of 16, a margin of 4 and a frame of 1 that is 384 + 8 + 2 = 394 pixels.
    editor_->setFixedHeight(QFontMetrics(editor_->font()).lineSpacing() * 24 +
                            2 * static_cast<int>(editor_->document()->documentMargin()) + 2 * editor_->frameWidth());
    // A typed change makes the last upload error stale, so it is dropped before the validator
    // banners are rebuilt from the new text.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        uploadError_.reset();
        refresh();
    });
    column->addWidget(editorLabel_);
    column->addWidget(editor_);

    readOnlyView_ = monospaceText(content);
    readOnlyView_->setReadOnly(true);
    // Must follow setReadOnly(), which sets the interaction flags itself and would otherwise drop
    // keyboard selection.
    readOnlyView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    readOnlyView_->setPlainText(pretty_);
    readOnlyView_->setAccessibleName(kTitle);
    readOnlyView_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #f5f5f5; }"));
    // setFixedHeight() above also set the editor's minimum height, so switching modes does not
    // leave a shorter text area.
    readOnlyView_->setMinimumHeight(editor_->minimumHeight());
    column->addWidget(readOnlyView_);

    upload_ = new QPushButton(content);
    connect(upload_, &QPushButton::clicked, this, [this] { upload(); });
    column->addWidget(upload_);
    auto* note =
        new QLabel(QStringLiteral("按原样字节上传，不经过 App 保存序列化；服务端不可达时上传会失败。"), content);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: #757575;"));
    column->addWidget(note);
    column->addStretch(1);
    // Comes last because refresh() touches the banners, both text views and the upload button,
    // which must all exist by then.
    refresh();
}

Completion<std::any> TemplateCompatJsonPreviewPage::push(QWidget* context, const QString& json,
                                                         const QString& initialName, const QString& hint) {
    // The strings are captured by value, so building the page does not depend on the caller's
    // references still being alive.
    return ContextNavigatorExt::pushTo(context, [json, initialName, hint](const PageContext&) -> QWidget* {
        return new TemplateCompatJsonPreviewPage(json, initialName, hint);
    });
}

// The text that is validated and copied. In read-only mode this is the pretty-printed form,
// whereas runUpload() sends json_ there.
QString TemplateCompatJsonPreviewPage::jsonText() const { return advanced_ ? editor_->toPlainText() : pretty_; }

// Gives nullopt for any root that is not an object, such as [1, 2] or 5; callers hand that to the
// validator as a null pointer.
std::optional<TemplateJson> TemplateCompatJsonPreviewPage::parsed() const {
    TemplateJson root = OutsideJson::parse<TemplateJson>(jsonText().toUtf8(), false);
    if (!root.is_object()) {
        return std::nullopt;
    }
    return root;
}

// Signals are blocked while the editor is filled, since textChanged would run refresh() with
// advanced_ still holding its old value. Leaving advanced mode keeps the typed text in the hidden
// editor, but nothing reads it, and the next visit overwrites it.
void TemplateCompatJsonPreviewPage::setAdvanced(bool on) {
    if (on) {
        // Every visit of the advanced mode starts again from the text the page was opened with.
        const QSignalBlocker quiet(editor_);
        editor_->setPlainText(pretty_);
    }
    advanced_ = on;
    advancedSwitch_->setValue(on);
    uploadError_.reset();
    refresh();
}

// The single place where state becomes visible: callers change uploadError_, uploading_ or
// advanced_ first and then call this. The validator's findings are only displayed here and leave
// the button enabled; upload() does the blocking.
void TemplateCompatJsonPreviewPage::refresh() {
    const std::optional<TemplateJson> root = parsed();
    const TemplateJson* rootPtr = root ? &*root : nullptr;
    showBanner(uploadErrorBanner_, uploadError_ ? QStringList{*uploadError_} : QStringList());
    showBanner(errorBanner_, TemplateValidator::errors(rootPtr));
    showBanner(warningBanner_, TemplateValidator::warnings(rootPtr));
    editorLabel_->setVisible(advanced_);
    editor_->setVisible(advanced_);
    readOnlyView_->setVisible(!advanced_);
    upload_->setText(uploading_ ? QStringLiteral("上传中...") : QStringLiteral("上传这份 JSON"));
    upload_->setAccessibleName(upload_->text());
    upload_->setEnabled(!uploading_);
}

void TemplateCompatJsonPreviewPage::copy() {
    const QString text = jsonText();
    QGuiApplication::clipboard()->setText(text);
    TemplateCompatDebug::toast(QStringLiteral("已复制 JSON（") + QString::number(text.size()) +
                               QStringLiteral(" 字符）"));
}

// Validates again at the click and stops on any error. The banner gets all errors joined together,
// the toast just the first. uploading_ is set before the coroutine starts, so a second click
// returns at the top.
void TemplateCompatJsonPreviewPage::upload() {
    if (uploading_) {
        return;
    }
    const std::optional<TemplateJson> root = parsed();
    const QStringList errors = TemplateValidator::errors(root ? &*root : nullptr);
    if (!errors.isEmpty()) {
        uploadError_ = errors.join(QStringLiteral("；"));
        refresh();
        TemplateCompatDebug::toast(errors.first());
        return;
    }
    uploading_ = true;
    uploadError_.reset();
    refresh();
    QCoro::connect(runUpload(), this, [] {});
}

QCoro::Task<void> TemplateCompatJsonPreviewPage::runUpload() {
    // The page can be destroyed while the upload is awaited, so members may be touched after the
    // co_await only once this pointer has been checked.
    QPointer<TemplateCompatJsonPreviewPage> self(this);
    // The bytes the page was opened with, not the re-indented text it shows and validates.
    const QString text = advanced_ ? editor_->toPlainText() : json_;
    // Name and text are read before the wait, so typing during an upload does not alter what is
    // being sent.
    const TemplateCompatFixture record = fixtureFromDraftJson(nameField_->text(), text);
    auto sending = TemplateCompatDebug::config().upload(fixtureUploadRequest(record));
    const TemplateUploadResult result = co_await std::move(sending);
    // A page closed in the meantime ends the coroutine here, with no log entry and no toast.
    if (!self) {
        co_return;
    }
    // Successful and failed results are both logged; uploading_ is then cleared before refresh()
    // so that the button becomes usable again.
    TemplateCompatDebugStore::add(uploadLogEntry(record.title, result, QStringLiteral("core"), QStringLiteral("core")));
    uploading_ = false;
    refresh();
    TemplateCompatDebug::toast(result.ok ? QStringLiteral("已上传：") + result.id
                                         : QStringLiteral("上传失败：检查服务端连通性"));
}

}  // namespace qp
