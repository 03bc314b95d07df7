#include "quillet_pro_pc/debug/template_compat/template_compat_debug_page.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "quillet_pro_pc/core/extensions/context_ext.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_custom_page.h"
#include "quillet_pro_pc/debug/template_compat/template_compat_form.h"
#include "template_compat_debug/host/template_compat_debug.h"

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

}  // namespace

TemplateCompatDebugPage::TemplateCompatDebugPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TemplateCompatDebugPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* title = new QLabel(kTitle, this);
    title->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600; padding: 12px 16px;"));
    outer->addWidget(title);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The keyboard walks the controls inside; the area scrolls to the focused one.
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll, 1);
    content_ = new QWidget(scroll);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(16, 8, 16, 16);
    column_->setSpacing(8);
    scroll->setWidget(content_);
    TemplateReaderSimulator::profileId().listen(this, [this](const QString&) { rebuild(); });
    rebuild();
}

QString TemplateCompatDebugPage::tileTitle(const TemplateCompatFixture& fixture) {
    const QString layer = fixture.layer == TemplateFixtureLayer::core ? QStringLiteral("核心") : QStringLiteral("扩展");
    return QStringLiteral("【") + layer + QLatin1Char('/') + fixture.priority + QLatin1Char('/') + fixture.group +
           QStringLiteral("】") + fixture.title;
}

QString TemplateCompatDebugPage::tileSubtitle(const TemplateCompatFixture& fixture) {
    const QString reader = TemplateReaderSimulator::isSimulating() ? TemplateReaderSimulator::activeLabel()
                                                                   : TemplateCompatDebug::config().currentProfileLabel;
    QString text = QStringLiteral("预期：") + fixture.expected + QStringLiteral("\n产物：") + fixture.artifact +
                   QLatin1Char('\n') + reader + QStringLiteral("：") +
                   templateCompatLevelLabel(fixture.currentCompat()) + QStringLiteral("\u3000模拟旧读取器：") +
                   templateCompatLevelLabel(fixture.simulatedReaderCompat());
    if (!fixture.note.isEmpty()) {
        text += QLatin1Char('\n') + fixture.note;
    }
    return text;
}

void TemplateCompatDebugPage::rebuild() {
    // Keyboard focus inside the old content moves to the same control of the new one.
    QWidget* focused = focusWidget();
    const QString focusedName = focused && content_->isAncestorOf(focused) ? focused->accessibleName() : QString();
    while (QLayoutItem* item = column_->takeAt(0)) {
        if (item->widget()) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        delete item;
    }
    tileBoxes_.clear();
    tileSubtitles_.clear();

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
    column_->addWidget(wrappedLabel(QStringLiteral("⚠️ 上传会在云端账户创建真实模板记录；调试结束请到「上传记录 → "
                                                   "清理本次上传」删除。"),
                                    content_, QStringLiteral("color: #d32f2f;")));

    auto* buttons = new QWidget(content_);
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    selectCore_ = new QPushButton(QStringLiteral("选核心 ") + QString::number(coreIds.size()), buttons);
    selectExtended_ = new QPushButton(QStringLiteral("选扩展 ") + QString::number(extendedIds.size()), buttons);
    clear_ = new QPushButton(QStringLiteral("清空"), buttons);
    selectExtended_->setEnabled(!extendedIds.isEmpty());
    connect(selectCore_, &QPushButton::clicked, this, [this, coreIds] { select(coreIds); });
    connect(selectExtended_, &QPushButton::clicked, this, [this, extendedIds] { select(extendedIds); });
    connect(clear_, &QPushButton::clicked, this, [this] {
        selectedIds_.clear();
        refreshSelection();
    });
    for (QPushButton* button : {selectCore_, selectExtended_, clear_}) {
        button->setAccessibleName(button->text());
        buttonRow->addWidget(button);
    }
    buttonRow->addStretch(1);
    column_->addWidget(buttons);

    selectAll_ = new QCheckBox(QStringLiteral("全选"), content_);
    selectAll_->setAccessibleName(selectAll_->text());
    connect(selectAll_, &QCheckBox::toggled, this, [this](bool ticked) {
        selectedIds_.clear();
        if (ticked) {
            for (const TemplateCompatFixture& fixture : fixtures_) {
                selectedIds_.insert(fixture.id);
            }
        }
        refreshSelection();
    });
    column_->addWidget(selectAll_);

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
            box->setAccessibleDescription(subtitle->text());
            lines->addWidget(subtitle);
            row->addLayout(lines, 1);
            column_->addWidget(card);
            tileBoxes_.append(box);
            tileSubtitles_.append(subtitle);
        }
    };
    addSection(QStringLiteral("核心 12 条"), TemplateFixtureLayer::core);
    addSection(QStringLiteral("扩展夹具"), TemplateFixtureLayer::extended);
    newCustom_ =
        new QPushButton(TemplateCompatForm::icon(QStringLiteral("add")), QStringLiteral("新建自定义模板"), content_);
    newCustom_->setAccessibleName(newCustom_->text());
    connect(newCustom_, &QPushButton::clicked, this, [this] {
        (void)ContextNavigatorExt::pushTo(this,
                                          [](const PageContext&) -> QWidget* { return new TemplateCompatCustomPage; });
    });
    column_->addWidget(newCustom_, 0, Qt::AlignLeft);
    column_->addStretch(1);

    refreshSelection();
    for (int i = 0; i < column_->count(); ++i) {
        if (QWidget* widget = column_->itemAt(i)->widget()) {
            widget->show();
        }
    }
    if (!focusedName.isEmpty()) {
        // The old content is hidden and goes later; only the new one is searched.
        for (QWidget* widget : content_->findChildren<QWidget*>()) {
            if (widget->isVisibleTo(content_) && widget->accessibleName() == focusedName) {
                widget->setFocus();
                break;
            }
        }
    }
}

void TemplateCompatDebugPage::select(const QStringList& ids) {
    for (const QString& id : ids) {
        selectedIds_.insert(id);
    }
    refreshSelection();
}

void TemplateCompatDebugPage::refreshSelection() {
    for (int i = 0; i < tileBoxes_.size(); ++i) {
        const QSignalBlocker quiet(tileBoxes_[i]);
        tileBoxes_[i]->setChecked(selectedIds_.contains(tileBoxes_[i]->property("fixtureId").toString()));
    }
    const QSignalBlocker quiet(selectAll_);
    selectAll_->setChecked(!fixtures_.isEmpty() && selectedIds_.size() == fixtures_.size());
}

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
