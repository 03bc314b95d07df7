/*
 * Renders the page from state instead of patching it: rebuild() empties the column, reloads the
 * fixtures and creates the column's controls afresh, while the selection, the id being uploaded
 * and the batch state outlive it in members and decide what the new controls show and allow.
 * Ticking a box takes a shorter path through refreshSelection(), which only brings ticks, count
 * and button in line with selectedIds_. Uploads run as coroutines that set this state, rebuild,
 * wait for the configured upload and then handle the result. The page can be closed during that
 * wait, so they hold a QPointer to it and test it before touching members.
 */
#include "quillet_pro_pc/debug/template_compat/template_compat_debug_page.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringDecoder>
#include <QToolButton>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_custom_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_form.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_json_preview_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_page_frame.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_upload_log_page.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "template_compat_debug/host/template_compat_debug.h"
#include "template_compat_debug/host/template_upload_contract.h"

namespace qp {
namespace {

QLabel* wrappedLabel(const QString& text, QWidget* parent, const QString& style = {}) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (!style.isEmpty()) {
        label->setStyleSheet(style);
    }
    return label;
}

QStringList idsOf(const QList<TemplateCompatFixture>& fixtures, TemplateFixtureLayer layer) {
    QStringList ids;
    for (const TemplateCompatFixture& fixture : fixtures) {
        if (fixture.layer == layer) {
            ids.append(fixture.id);
        }
    }
    return ids;
}

// Appends the count in full-width brackets: the text "上传选中" with 3 gives "上传选中（3）".
QString counted(const QString& text, qsizetype count) {
    return text + QStringLiteral("（") + QString::number(count) + QStringLiteral("）");
}

// Both upload paths log through here, so a single upload and a batch item leave the same fields.
TemplateCompatDebugLog logEntry(const TemplateCompatFixture& fixture, const TemplateUploadResult& result) {
    return uploadLogEntry(fixture.title, result, templateFixtureLayerName(fixture.layer), fixture.group);
}

// Tints the preview icons on the tiles as well as the log button's icon.
const QColor kLogIconColor(0x1A, 0x1A, 0x1A);

}  // namespace

// content_ and column_ come from the frame and must be set before the first rebuild(), which uses
// both. The two listeners cover what the page derives from outside: the reader profile feeds the
// subtitles, the log size feeds the log button's text.
TemplateCompatDebugPage::TemplateCompatDebugPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TemplateCompatDebugPage"));
    const TemplateCompatPageFrame frame = buildTemplateCompatPageFrame(this, kTitle);
    content_ = frame.content;
    column_ = frame.column;
    TemplateReaderSimulator::profileId().listen(this, [this](const QString&) { rebuild(); });
    TemplateCompatDebugStore::logs().listen(this, [this](const QList<TemplateCompatDebugLog>&) { rebuild(); });
    rebuild();
}

QString TemplateCompatDebugPage::tileTitle(const TemplateCompatFixture& fixture) {
    // Only the core layer is shown as 核心; a fixture of another layer is shown as 扩展.
    const QString layer = fixture.layer == TemplateFixtureLayer::core ? QStringLiteral("核心") : QStringLiteral("扩展");
    return QStringLiteral("【") + layer + QLatin1Char('/') + fixture.priority + QLatin1Char('/') + fixture.group +
           QStringLiteral("】") + fixture.title;
}

QString TemplateCompatDebugPage::tileSubtitle(const TemplateCompatFixture& fixture) {
    // The label in front of the first level follows the simulation: the simulated reader's name
    // while one is active, otherwise the profile label from the lab's configuration.
    const QString reader = TemplateReaderSimulator::isSimulating() ? TemplateReaderSimulator::activeLabel()
                                                                   : TemplateCompatDebug::config().currentProfileLabel;
    QString text = QStringLiteral("预期：") + fixture.expected + QStringLiteral("\n产物：") + fixture.artifact +
                   QLatin1Char('\n') + reader + QStringLiteral("：") +
                   templateCompatLevelLabel(fixture.currentCompat()) + QStringLiteral("\u3000模拟旧读取器：") +
                   templateCompatLevelLabel(fixture.simulatedReaderCompat());
    // The line break goes in together with the note, so a fixture without one leaves no blank line
    // at the end.
    if (!fixture.note.isEmpty()) {
        text += QLatin1Char('\n') + fixture.note;
    }
    return text;
}

// Works in three steps: old items out, new controls in, then selection, visibility and focus
// restored. It can run from a click on one of the controls it removes, for example through
// upload(), so no widget may be deleted on the spot. Control pointers obtained from the accessors
// earlier are stale afterwards and must be fetched again.
void TemplateCompatDebugPage::rebuild() {
    // Keyboard focus inside the old content moves to the same control of the new one (every control
    // has an object name of its own that outlives a rebuild).
    QWidget* focused = focusWidget();
    const QString focusedName = focused && content_->isAncestorOf(focused) ? focused->objectName() : QString();
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately: the item is deleted here, while the widget is hidden and left to deleteLater(),
    // because its own click handler may still be running. The stretch at the end is an item
    // without a widget.
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    // These lists would otherwise keep pointers to controls that are about to be deleted.
    tileBoxes_.clear();
    tileSubtitles_.clear();
    tileUploads_.clear();
    tilePreviews_.clear();

    // Assigned anew on each rebuild, so pointers into the former list must not be kept.
    // selectedIds_ is left alone, and refreshSelection() ticks the new boxes from it.
    fixtures_ = templateCompatFixtures();
    const QStringList coreIds = idsOf(fixtures_, TemplateFixtureLayer::core);
    const QStringList extendedIds = idsOf(fixtures_, TemplateFixtureLayer::extended);

    heading_ = new QLabel(QString::number(fixtures_.size()) + QStringLiteral(" 个预设（核心 ") +
                              QString::number(coreIds.size()) + QStringLiteral(" + 扩展 ") +
                              QString::number(extendedIds.size()) + QStringLiteral("）"),
                          content_);
    heading_->setStyleSheet(QStringLiteral("font-weight: 600;"));
    column_->addWidget(heading_);
    column_->addWidget(wrappedLabel(
        QStringLiteral(
            "原样上传原始 JSON 字节，不经过 App 保存序列化。每条同时显示“当前 App 实际等级”和“模拟旧读取器等级”；"
            "“模拟读取器 Profile”在上传记录页（本次 debug 会话内保持）。打开/弹框按所选 Profile 走；"
            "写回仍为真实策略，真实写入能力覆盖不了的模板保持只读。"),
        content_, QStringLiteral("color: #757575;")));
    column_->addWidget(wrappedLabel(
        QStringLiteral(
            "⚠️ 上传会在云端账户创建真实模板记录；调试结束请到「上传记录 → "
            "清理本次上传」删除。"),
        content_, QStringLiteral("color: #d32f2f;")));

    auto* buttons = new QWidget(content_);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    selectCore_ = new QPushButton(QStringLiteral("选核心 ") + QString::number(coreIds.size()), buttons);
    selectExtended_ = new QPushButton(QStringLiteral("选扩展 ") + QString::number(extendedIds.size()), buttons);
    clear_ = new QPushButton(QStringLiteral("清空"), buttons);
    selectCore_->setObjectName(QStringLiteral("selectCore"));
    selectExtended_->setObjectName(QStringLiteral("selectExtended"));
    clear_->setObjectName(QStringLiteral("clearSelection"));
    // An empty layer has nothing to select. The loop below combines this state with the batch
    // state instead of overwriting it, so the button stays disabled even when no batch runs.
    selectExtended_->setEnabled(!extendedIds.isEmpty());
    // The ids are captured by value because the lists are locals of this call. select() adds to
    // the selection, so pressing both buttons in turn selects both layers.
    connect(selectCore_, &QPushButton::clicked, this, [this, coreIds] { select(coreIds); });
    connect(selectExtended_, &QPushButton::clicked, this, [this, extendedIds] { select(extendedIds); });
    connect(clear_, &QPushButton::clicked, this, [this] {
        selectedIds_.clear();
        refreshSelection();
    });
    for (QPushButton* button : {selectCore_, selectExtended_, clear_}) {
        button->setEnabled(button->isEnabled() && !batchRunning_);
        button->setAccessibleName(button->text());
        buttonRow->addWidget(button);
    }
    buttonRow->addStretch(1);
    column_->addWidget(buttons);

    auto* statusRow = new QWidget(content_);
    auto* status = new QHBoxLayout(statusRow);
    status->setContentsMargins(0, 0, 0, 0);
    selectAll_ = new QCheckBox(QStringLiteral("全选"), statusRow);
    selectAll_->setObjectName(QStringLiteral("selectAll"));
    selectAll_->setAccessibleName(selectAll_->text());
    selectAll_->setEnabled(!batchRunning_);
    // refreshSelection() blocks this box's signals, so its own updates do not arrive here.
    // Unticking clears the whole selection, however it was put together.
    connect(selectAll_, &QCheckBox::toggled, this, [this](bool ticked) {
        selectedIds_.clear();
        if (ticked) {
            for (const TemplateCompatFixture& fixture : fixtures_) {
                selectedIds_.insert(fixture.id);
            }
        }
        refreshSelection();
    });
    status->addWidget(selectAll_);
    // The former label went with the old status row, so the pointer is reset first and stays null
    // unless there is batch progress to show.
    progress_ = nullptr;
    if (batchProgress_) {
        progress_ = new QLabel(QStringLiteral("上传中 ") + *batchProgress_, statusRow);
        progress_->setStyleSheet(QStringLiteral("color: #1976d2;"));
        status->addWidget(progress_);
    }
    status->addStretch(1);
    const qsizetype logCount = TemplateCompatDebugStore::logs().value().size();
    logButton_ = new QPushButton(
        logCount == 0 ? TemplateCompatUploadLogPage::kTitle : counted(TemplateCompatUploadLogPage::kTitle, logCount),
        statusRow);
    logButton_->setObjectName(QStringLiteral("uploadLog"));
    logButton_->setIcon(MaterialIcon::pixmap(QStringLiteral("history"), 18, kLogIconColor));
    logButton_->setAccessibleName(logButton_->text());
    connect(logButton_, &QPushButton::clicked, this, [this] {
        (void)ContextNavigatorExt::pushTo(
            this, [](const PageContext&) -> QWidget* { return new TemplateCompatUploadLogPage; });
    });
    status->addWidget(logButton_);
    column_->addWidget(statusRow);

    auto* uploads = new QWidget(content_);
    auto* uploadRow = new QHBoxLayout(uploads);
    uploadRow->setContentsMargins(0, 0, 0, 0);
    // Created without text: refreshSelection() sets the caption, the accessible name and the
    // enabled state from the selection.
    uploadSelected_ = new QPushButton(uploads);
    uploadSelected_->setObjectName(QStringLiteral("uploadSelected"));
    uploadAll_ = new QPushButton(counted(QStringLiteral("一键上传全部"), fixtures_.size()), uploads);
    uploadAll_->setObjectName(QStringLiteral("uploadAll"));
    uploadAll_->setAccessibleName(uploadAll_->text());
    uploadAll_->setEnabled(!batchRunning_ && !fixtures_.isEmpty());
    // Walks the fixtures rather than the set, so the batch runs in catalogue order whatever the
    // order of ticking.
    connect(uploadSelected_, &QPushButton::clicked, this, [this] {
        QList<TemplateCompatFixture> chosen;
        for (const TemplateCompatFixture& fixture : fixtures_) {
            if (selectedIds_.contains(fixture.id)) {
                chosen.append(fixture);
            }
        }
        uploadMany(chosen);
    });
    // uploadMany() takes its list by value, which matters here: its rebuild() assigns fixtures_
    // anew while the batch still needs the list.
    connect(uploadAll_, &QPushButton::clicked, this, [this] { uploadMany(fixtures_); });
    uploadRow->addWidget(uploadSelected_);
    uploadRow->addWidget(uploadAll_);
    uploadRow->addStretch(1);
    column_->addWidget(uploads);

    // Adds one layer's header and tiles, or nothing at all when the layer has no fixture. The
    // pointers in members refer to elements of fixtures_ and hold only during this call, so the
    // handlers capture an id or a copy instead.
    const auto addSection = [this](const QString& name, TemplateFixtureLayer layer) {
        QList<const TemplateCompatFixture*> members;
        for (const TemplateCompatFixture& fixture : fixtures_) {
            if (fixture.layer == layer) {
                members.append(&fixture);
            }
        }
        if (members.isEmpty()) {
            return;
        }
        auto* header =
            new QLabel(name + QStringLiteral("（") + QString::number(members.size()) + QStringLiteral("）"), content_);
        header->setStyleSheet(QStringLiteral("font-weight: 600; padding-top: 8px;"));
        column_->addWidget(header);
        for (const TemplateCompatFixture* fixture : members) {
            auto* card = new QFrame(content_);
            card->setFrameShape(QFrame::StyledPanel);
            auto* row = new QHBoxLayout(card);
            auto* box = new QCheckBox(card);
            const QString title = tileTitle(*fixture);
            box->setAccessibleName(title);
            const QString id = fixture->id;
            // The prefix tells the controls of one tile apart and the id tells the tiles apart,
            // which lets the focus search at the end of rebuild() find the same control again.
            box->setObjectName(QStringLiteral("select:") + id);
            box->setEnabled(!batchRunning_);
            // refreshSelection() reads the id back from this property to decide whether the box is
            // ticked.
            box->setProperty("fixtureId", id);
            connect(box, &QCheckBox::toggled, this, [this, id](bool ticked) {
                if (ticked) {
                    selectedIds_.insert(id);
                } else {
                    selectedIds_.remove(id);
                }
                refreshSelection();
            });
            row->addWidget(box, 0, Qt::AlignTop);
            auto* lines = new QVBoxLayout;
            auto* titleLabel = wrappedLabel(title, card, QStringLiteral("font-weight: 600;"));
            titleLabel->setBuddy(box);
            lines->addWidget(titleLabel);
            auto* subtitle = wrappedLabel(tileSubtitle(*fixture), card, QStringLiteral("color: #616161;"));
            // The subtitle doubles as the box's description, so a screen reader can tell the
            // levels while the box has the focus.
            box->setAccessibleDescription(subtitle->text());
            lines->addWidget(subtitle);
            row->addLayout(lines, 1);
            QPushButton* send = nullptr;
            QToolButton* preview = nullptr;
            // An empty optional never equals an id, so with no upload running each tile gets its
            // buttons.
            if (uploadingId_ == id) {
                auto* busy = new QProgressBar(card);
                // A range of 0 to 0 turns the bar into a busy indicator without a percentage.
                busy->setRange(0, 0);
                busy->setTextVisible(false);
                busy->setFixedSize(24, 8);
                busy->setAccessibleName(QStringLiteral("上传中"));
                row->addWidget(busy, 0, Qt::AlignVCenter);
            } else {
                const TemplateCompatFixture copy = *fixture;
                preview = new QToolButton(card);
                preview->setObjectName(QStringLiteral("preview:") + id);
                preview->setIcon(MaterialIcon::pixmap(QStringLiteral("data_object"), 18, kLogIconColor));
                preview->setToolTip(TemplateCompatJsonPreviewPage::kTitle);
                preview->setAccessibleName(TemplateCompatJsonPreviewPage::kTitle + QLatin1Char(' ') + title);
                preview->setFocusPolicy(Qt::StrongFocus);
                connect(preview, &QToolButton::clicked, this, [this, copy] { previewFixture(copy); });
                row->addWidget(preview, 0, Qt::AlignVCenter);
                send = new QPushButton(QStringLiteral("上传"), card);
                send->setObjectName(QStringLiteral("upload:") + id);
                send->setAccessibleName(QStringLiteral("上传 ") + title);
                // While an id is in flight the other tiles keep their upload button, but disabled;
                // their previews stay available.
                send->setEnabled(!uploadingId_);
                connect(send, &QPushButton::clicked, this, [this, copy] { upload(copy); });
                row->addWidget(send, 0, Qt::AlignVCenter);
            }
            column_->addWidget(card);
            // The four lists grow together, so one index means the same tile in each of them. This
            // is why a null button is appended for the tile being uploaded and not left out.
            tileBoxes_.append(box);
            tileSubtitles_.append(subtitle);
            tileUploads_.append(send);
            tilePreviews_.append(preview);
        }
    };
    addSection(QStringLiteral("核心 12 条"), TemplateFixtureLayer::core);
    addSection(QStringLiteral("扩展夹具"), TemplateFixtureLayer::extended);
    newCustom_ =
        new QPushButton(TemplateCompatForm::icon(QStringLiteral("add")), QStringLiteral("新建自定义模板"), content_);
    newCustom_->setAccessibleName(newCustom_->text());
    newCustom_->setEnabled(!batchRunning_);
    connect(newCustom_, &QPushButton::clicked, this, [this] {
        (void)ContextNavigatorExt::pushTo(this,
                                          [](const PageContext&) -> QWidget* { return new TemplateCompatCustomPage; });
    });
    column_->addWidget(newCustom_, 0, Qt::AlignLeft);
    column_->addStretch(1);

    // Uses the tile boxes, the "全选" box and the upload button of this rebuild, so it has to come
    // after all of them.
    refreshSelection();
    // Children added to a parent that is already on screen stay hidden until they are shown. This
    // has to precede the focus search, which accepts visible controls only.
    for (int i = 0; i < column_->count(); ++i) {
        if (QWidget* widget = column_->itemAt(i)->widget()) {
            widget->show();
        }
    }
    if (!focusedName.isEmpty()) {
        // The old content is hidden and goes later; only the new one is searched.
        QWidget* next = logButton_;
        for (QWidget* widget : content_->findChildren<QWidget*>(focusedName)) {
            if (widget->isVisibleTo(content_) && widget->isEnabled()) {
                next = widget;
                break;
            }
        }
        // A control that went (the tile now uploading) or was disabled (a batch started) leaves the
        // focus on the log button, which stays enabled.
        next->setFocus();
    }
}

void TemplateCompatDebugPage::previewFixture(const TemplateCompatFixture& fixture) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a further chunk.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() converts only when its result becomes a QString, so hasError() can be asked only
    // after this line.
    const QString text = decoder.decode(fixture.bytes);
    if (decoder.hasError()) {
        TemplateCompatDebug::toast(QStringLiteral("预设 ") + fixture.id + QStringLiteral(" 不是可读文本"));
        return;
    }
    QString hint = QStringLiteral("预设 ") + fixture.id + QStringLiteral("：") + fixture.expected;
    if (!fixture.note.isEmpty()) {
        hint += QStringLiteral("（") + fixture.note + QStringLiteral("）");
    }
    (void)TemplateCompatJsonPreviewPage::push(this, text, fixture.title + QStringLiteral("-副本"), hint);
}

// Does nothing while another upload is in flight, a batch item included, because both paths share
// uploadingId_. The id is set before rebuild() so that the tile shows its busy bar at once. The
// reference may belong to the handler of the very button being replaced; it lasts through this
// call because old controls are deleted later.
void TemplateCompatDebugPage::upload(const TemplateCompatFixture& fixture) {
    if (uploadingId_) {
        return;
    }
    uploadingId_ = fixture.id;
    rebuild();
    QCoro::connect(runUpload(fixture), this, [] {});
}

// Takes the fixture by value so that the coroutine owns a copy after the wait, when the caller's
// argument may be gone.
QCoro::Task<void> TemplateCompatDebugPage::runUpload(TemplateCompatFixture fixture) {
    QPointer<TemplateCompatDebugPage> self(this);
    auto sending = TemplateCompatDebug::config().upload(fixtureUploadRequest(fixture));
    const TemplateUploadResult result = co_await std::move(sending);
    if (!self) {
        co_return;
    }
    // Has to come before the log entry, so that the rebuild it causes already shows the tile with
    // its buttons again.
    uploadingId_.reset();
    // Adding to the log rebuilds the page.
    TemplateCompatDebugStore::add(logEntry(fixture, result));
    TemplateCompatDebug::toast(result.ok ? QStringLiteral("已上传：") + result.id
                                         : QStringLiteral("上传失败：") + fixture.title);
}

// Refuses an empty list and a second batch. batchRunning_ is set before rebuild() so that the
// selection and batch controls come up disabled.
void TemplateCompatDebugPage::uploadMany(QList<TemplateCompatFixture> list) {
    if (batchRunning_ || list.isEmpty()) {
        return;
    }
    batchRunning_ = true;
    batchProgress_ = QStringLiteral("0/") + QString::number(list.size());
    rebuild();
    QCoro::connect(runBatch(std::move(list)), this, [] {});
}

// Sends one fixture after the other, each waiting for the previous result. A result that is not ok
// is logged like the others and does not stop the loop. With three fixtures the progress reads
// 1/3, 2/3 and 3/3, counted at the start of each upload.
QCoro::Task<void> TemplateCompatDebugPage::runBatch(QList<TemplateCompatFixture> list) {
    QPointer<TemplateCompatDebugPage> self(this);
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Tested in each round before members are written: closing the page ends the batch after
        // the item in flight, and the remaining ones are not sent.
        if (!self) {
            co_return;
        }
        const TemplateCompatFixture fixture = list[i];
        uploadingId_ = fixture.id;
        batchProgress_ = QString::number(i + 1) + QLatin1Char('/') + QString::number(list.size());
        rebuild();
        auto sending = TemplateCompatDebug::config().upload(fixtureUploadRequest(fixture));
        const TemplateUploadResult result = co_await std::move(sending);
        // The fixture in flight is logged even when the page has closed meanwhile.
        TemplateCompatDebugStore::add(logEntry(fixture, result));
    }
    if (!self) {
        co_return;
    }
    // All three are reset before the last rebuild(); otherwise the controls would come back
    // disabled and the busy bar would remain.
    batchRunning_ = false;
    uploadingId_.reset();
    batchProgress_.reset();
    rebuild();
    TemplateCompatDebug::toast(QStringLiteral("批量上传完成"));
}

void TemplateCompatDebugPage::select(const QStringList& ids) {
    for (const QString& id : ids) {
        selectedIds_.insert(id);
    }
    refreshSelection();
}

// Signals are blocked because the boxes' handlers change the selection. With three fixtures
// selected, unticking one leaves two ids; 2 is not 3, so "全选" is unticked here. If that emitted
// toggled(false), its handler would clear the two ids that should remain.
void TemplateCompatDebugPage::refreshSelection() {
    for (int i = 0; i < tileBoxes_.size(); ++i) {
        const QSignalBlocker quiet(tileBoxes_[i]);
        tileBoxes_[i]->setChecked(selectedIds_.contains(tileBoxes_[i]->property("fixtureId").toString()));
    }
    const QSignalBlocker quiet(selectAll_);
    // Comparing sizes is enough as long as fixture ids are unique and the selected ones come from
    // the catalogue. An empty catalogue never counts as fully selected.
    selectAll_->setChecked(!fixtures_.isEmpty() && selectedIds_.size() == fixtures_.size());
    uploadSelected_->setText(counted(QStringLiteral("上传选中"), selectedIds_.size()));
    uploadSelected_->setAccessibleName(uploadSelected_->text());
    uploadSelected_->setEnabled(!batchRunning_ && !selectedIds_.isEmpty());
}

// Only describes the entry: a new page is created on each tap and pushed from the widget passed to
// the handler.
DebugAction PcTemplateCompatActions::fixtureAction() {
    DebugAction action;
    action.id = kFixtureActionId;
    action.title = TemplateCompatDebugPage::kTitle;
    action.subtitle = QStringLiteral("模板兼容协议调试夹具（原样上传，调试后请清理）");
    action.icon = QStringLiteral("science");
    action.onTapWithContext = [](QWidget* context) {
        (void)ContextNavigatorExt::pushTo(context,
                                          [](const PageContext&) -> QWidget* { return new TemplateCompatDebugPage; });
    };
    return action;
}

}  // namespace qp
