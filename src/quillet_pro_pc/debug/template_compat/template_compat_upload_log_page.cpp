/*
 * Shows the upload log as a column of widgets that is dropped and built anew from the stores, so
 * no row is ever patched in place. The constructor builds the frame, subscribes to the simulated
 * profile and the log, and then calls rebuild(), which reads the current values itself. The
 * controls act on the stores or on the host's configured hooks, and the page redraws when a store
 * notifies it. Keyboard focus is carried across each rebuild by the accessible name of the focused
 * control.
 */
#include "quillet_pro_pc/debug/template_compat/template_compat_upload_log_page.h"

#include <qcoro/qcorotask.h>

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "quillet_pro_pc/debug/template_compat/template_compat_page_frame.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "template_compat_debug/host/template_compat_debug.h"
#include "template_compat_debug/host/template_upload_contract.h"
#include "ui_kit/accessibility/keyboard_focus.h"

namespace qp {
namespace {

QLabel* noteLabel(const QString& text, QWidget* parent, const QString& style) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// An uploaded entry with layer a, group b and id 42 reads "[a/b] cloudId: 42", with its message on
// a second line if there is one. A failed entry shows the failure text, followed by the message if
// there is one. An absent message and an empty one are treated alike.
QString entrySubtitle(const TemplateCompatDebugLog& entry) {
    const QString message = entry.message.value_or(QString());
    if (entry.ok) {
        QString text = QStringLiteral("[") + entry.layer + QLatin1Char('/') + entry.group +
                       QStringLiteral("] cloudId: ") + entry.id;
        if (!message.isEmpty()) {
            text += QLatin1Char('\n') + message;
        }
        return text;
    }
    return message.isEmpty() ? QStringLiteral("上传失败") : QStringLiteral("上传失败：") + message;
}

}  // namespace

TemplateCompatUploadLogPage::TemplateCompatUploadLogPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TemplateCompatUploadLogPage"));
    // Takes the keyboard when the focused control goes with a rebuild (the last entry cleaned up).
    setAccessibleName(kTitle);
    // Click focus keeps the page itself out of the Tab order, so tabbing goes straight to the
    // controls.
    setFocusPolicy(Qt::ClickFocus);
    setFocusScope(this);
    const TemplateCompatPageFrame frame = buildTemplateCompatPageFrame(this, kTitle);
    content_ = frame.content;
    column_ = frame.column;
    // Both listeners ignore the delivered value, since a rebuild needs the profile and the log
    // together.
    TemplateReaderSimulator::profileId().listen(this, [this](const QString&) { rebuild(); });
    TemplateCompatDebugStore::logs().listen(this, [this](const QList<TemplateCompatDebugLog>&) { rebuild(); });
    // Uses content_ and column_, so the frame has to be in place first.
    rebuild();
}

void TemplateCompatUploadLogPage::rebuild() {
    // Keyboard focus inside the old content moves to the same control of the new one.
    QWidget* focused = focusWidget();
    // Focus has to be recorded before the column is emptied, because hiding a focused widget makes
    // Qt move the focus elsewhere.
    const bool hadFocus = focused && (focused == this || content_->isAncestorOf(focused));
    const QString focusedName = hadFocus ? focused->accessibleName() : QString();
    // Taking an item out of the layout leaves its widget a child of content_, so the widget is
    // hidden at once and deleted separately. The deletion is deferred because a rebuild may start
    // inside a signal of one of these widgets. Stretch items have no widget.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    // These pointed at widgets now waiting for deletion. They are cleared before the early return
    // below, so the accessors give null or empty lists for an empty log.
    readerSelector_ = nullptr;
    summary_ = nullptr;
    cleanup_ = nullptr;
    entryTitles_.clear();
    entrySubtitles_.clear();
    editButtons_.clear();

    const QList<TemplateCompatDebugLog> logs = TemplateCompatDebugStore::logs().value();
    if (logs.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("暂无记录"), content_);
        empty->setAlignment(Qt::AlignCenter);
        empty->setStyleSheet(QStringLiteral("color: #9e9e9e;"));
        // Equal stretches above and below centre the text vertically.
        column_->addStretch(1);
        column_->addWidget(empty);
        column_->addStretch(1);
        empty->show();
        if (hadFocus) {
            setFocus(Qt::OtherFocusReason);
        }
        return;
    }

    const TemplateCompatDebugConfig& config = TemplateCompatDebug::config();
    // Without this hook in the configuration readerSelector_ stays null, and the focus fallback at
    // the end goes to the page instead.
    if (config.setInspectPolicy) {
        auto* label = new QLabel(QStringLiteral("模拟读取器 Profile"), content_);
        column_->addWidget(label);
        readerSelector_ = new QComboBox(content_);
        readerSelector_->setAccessibleName(label->text());
        label->setBuddy(readerSelector_);
        readerSelector_->addItem(config.currentProfileLabel, TemplateReaderSimulator::kCurrent);
        for (const TemplateCompatReaderProfile& profile : templateCompatReaderProfiles()) {
            readerSelector_->addItem(profile.label, profile.id);
        }
        // findData() gives -1 for an id that is not listed, which becomes 0, the entry for the
        // current profile.
        readerSelector_->setCurrentIndex(
            std::max(0, readerSelector_->findData(TemplateReaderSimulator::profileId().value())));
        // The lambda keeps this build's combo box, because the member is reset by the next
        // rebuild.
        QComboBox* selector = readerSelector_;
        // activated() comes only from a choice by the user, so setting the index in code never
        // calls setProfile().
        connect(selector, &QComboBox::activated, this,
                [selector](int index) { TemplateReaderSimulator::setProfile(selector->itemData(index).toString()); });
        column_->addWidget(readerSelector_);
        column_->addWidget(
            noteLabel(QStringLiteral(
                          "打开/弹框按所选 Profile 走；页面解析与写回仍是真实策略。真实写入能力覆盖不了的模板保持只读；"
                          "本次 debug 会话内保持。"),
                      content_, QStringLiteral("color: #757575;")));
    }

    // With five entries and two cleanable ids the line shows 5 and 2 and the cleanup button is
    // enabled; with no cleanable id the button is disabled.
    const qsizetype cleanable = TemplateCompatDebugStore::cleanableIds(logs).size();
    summary_ = new QLabel(QStringLiteral("共 ") + QString::number(logs.size()) + QStringLiteral(" 条，可清理 ") +
                              QString::number(cleanable) + QStringLiteral(" 条云端记录"),
                          content_);
    column_->addWidget(summary_);

    for (const TemplateCompatDebugLog& entry : logs) {
        auto* card = new QFrame(content_);
        card->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(card);
        auto* mark = new QLabel(card);
        mark->setPixmap(entry.ok ? MaterialIcon::pixmap(QStringLiteral("cloud_done"), 22, QColor(0x2e, 0x7d, 0x32))
                                 : MaterialIcon::pixmap(QStringLiteral("cloud_off"), 22, QColor(0xd3, 0x2f, 0x2f)));
        row->addWidget(mark, 0, Qt::AlignTop);
        auto* lines = new QVBoxLayout;
        auto* name = new QLabel(entry.name, card);
        name->setWordWrap(true);
        name->setStyleSheet(QStringLiteral("font-weight: 600;"));
        lines->addWidget(name);
        auto* subtitle = new QLabel(entrySubtitle(entry), card);
        subtitle->setWordWrap(true);
        subtitle->setStyleSheet(QStringLiteral("color: #616161;"));
        lines->addWidget(subtitle);
        row->addLayout(lines, 1);
        QToolButton* edit = nullptr;
        if (entry.record.has_value()) {
            edit = new QToolButton(card);
            edit->setIcon(MaterialIcon::pixmap(QStringLiteral("edit"), 18, QColor(0x1A, 0x1A, 0x1A)));
            edit->setToolTip(QStringLiteral("直接编辑"));
            // Named after its entry too, so that the focus finds the same button after a rebuild.
            edit->setAccessibleName(QStringLiteral("直接编辑 ") + entry.name + QStringLiteral(" ") + entry.id);
            edit->setFocusPolicy(Qt::StrongFocus);
            // A copy, since the entry belongs to the local list, which is gone by the time of a
            // click.
            const std::any record = entry.record;
            connect(edit, &QToolButton::clicked, this, [this, record] {
                // The hook is looked up at the click; when the host has set none, the click does
                // nothing.
                if (const auto& open = TemplateCompatDebug::config().openCloudRecord) {
                    QCoro::connect(open(this, record), this, [] {});
                }
            });
            row->addWidget(edit, 0, Qt::AlignTop);
        }
        column_->addWidget(card);
        // Each entry adds one element to all three lists, a null button included, so an index
        // means the same entry in each.
        entryTitles_.append(name);
        entrySubtitles_.append(subtitle);
        editButtons_.append(edit);
    }

    column_->addWidget(noteLabel(QStringLiteral("注意：这些记录是云端账户里的真实模板；调试结束请清理。\n"
                                                "上传记录仅本次运行保留，重启 App 后需到云端模板列表手动删除。"),
                                 content_, QStringLiteral("color: #d32f2f;")));
    cleanup_ = new QPushButton(QStringLiteral("清理本次上传（删云端记录）"), content_);
    cleanup_->setIcon(MaterialIcon::pixmap(QStringLiteral("cleaning_services"), 18, QColor(0x1A, 0x1A, 0x1A)));
    cleanup_->setAccessibleName(cleanup_->text());
    cleanup_->setEnabled(cleanable > 0);
    connect(cleanup_, &QPushButton::clicked, this, [this] { cleanup(); });
    column_->addWidget(cleanup_);
    column_->addWidget(noteLabel(QStringLiteral("清理仅删除云端模板记录；宿主本地下载缓存不会删除。"), content_,
                                 QStringLiteral("color: #757575;")));
    column_->addStretch(1);
    // A new child counts as hidden until it is shown, and the focus search below skips hidden
    // widgets.
    for (int i = 0; i < column_->count(); ++i) {
        if (QWidget* widget = column_->itemAt(i)->widget()) {
            widget->show();
        }
    }
    if (hadFocus) {
        // The old content is hidden and goes later; only the new one is searched.
        QWidget* next = nullptr;
        for (QWidget* widget : content_->findChildren<QWidget*>()) {
            // An empty name must match nothing, or the first unnamed label would take the focus.
            // Disabled controls are passed over too, such as the cleanup button once nothing is
            // left to clean.
            if (!focusedName.isEmpty() && widget->isVisibleTo(content_) && widget->isEnabled() &&
                widget->accessibleName() == focusedName) {
                next = widget;
                break;
            }
        }
        if (!next) {
            next = readerSelector_ ? static_cast<QWidget*>(readerSelector_) : this;
        }
        next->setFocus(Qt::OtherFocusReason);
    }
}

// Reads the ids again at the click rather than relying on the count shown by the last rebuild.
void TemplateCompatUploadLogPage::cleanup() {
    const QStringList ids = TemplateCompatDebugStore::cleanableIds(TemplateCompatDebugStore::logs().value());
    if (ids.isEmpty()) {
        return;
    }
    // Taken before the cleaning starts, so the message reports how many records there were to
    // delete.
    const qsizetype count = ids.size();
    // The page is the context object: if it is destroyed before the task ends, the callback is not
    // run.
    QCoro::connect(TemplateCompatDebugStore::cleanUp(), this, [count](bool ok) {
        TemplateCompatDebug::toast(ok ? QStringLiteral("已清理 ") + QString::number(count) +
                                            QStringLiteral(" 条云端记录")
                                      : QStringLiteral("清理失败，请检查网络"));
    });
}

}  // namespace qp
