/*
 * Builds the font picker in three levels: the dropdown loads the font types and makes the side
 * tabs, a list tab loads its rows, and a row checks its own file and downloads it when pressed. A
 * choice travels back through callbacks copied from the dropdown into its pages and rows. A row's
 * state lives in downloaded_, downloading_, probe_ and progress_; refreshIndicator() turns it into
 * one mark, so it has to run after they change. The row can be deleted while its asynchronous
 * methods wait, so they hold a guarded pointer, and generation_ drops outdated file checks.
 */
#include "quillet_pro_pc/pages/edit_main/panels/font_picker.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "quillet_pro_pc/config/server_config.h"
#include "quillet_pro_pc/core/database/font_name_item_dao.h"
#include "quillet_pro_pc/core/font_file_manager.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/pages/edit_main/panels/font_upload_panel.h"
#include "quillet_pro_pc/services/fonts/font_account_reconcile.h"
#include "quillet_pro_pc/services/fonts/font_upload_manager.h"
#include "quillet_pro_pc/widgets/async/refreshable_async_builder.h"
#include "quillet_pro_pc/widgets/image/material_icon.h"
#include "quillet_pro_pc/widgets/image/network_cache_image.h"
#include "quillet_pro_pc/widgets/side_tab/side_tab_view.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"
#include "ui_kit/palette/palette.h"

namespace qp {

namespace {

using FontRowsAnswer = ApiResponse<std::vector<FontNameItemData>>;
using FontTypesAnswer = ApiResponse<std::vector<FontNamePageConfig>>;

// The full row height in pixels; preview pictures get 12 less, so 24.
constexpr int kRowHeight = 36;

// Registers the files of the uploaded fonts among the rows before they are shown.
QCoro::Task<void> preloadUploaded(std::vector<FontNameItemData> rows) {
    std::vector<FontNameItemData> uploaded;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(uploaded), &FontUploadManager::isUploadFont);
    // With no uploaded font among the rows, the upload manager is not called at all.
    if (!uploaded.empty()) {
        auto preloading = FontUploadManager::instance().preloadFonts(std::move(uploaded));
        co_await std::move(preloading);
    }
}

// Returns a label without a parent; the layout it is added to takes it over. The 4 extra pixels
// leave 2 on each side of the icon, so size 18 gives a square of 22.
QLabel* markIcon(const QString& name, QRgb color, int size = 18) {
    auto* label = new QLabel;
    label->setPixmap(MaterialIcon::pixmap(name, size, QColor::fromRgba(color)));
    label->setFixedSize(size + 4, size + 4);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

// ---- progress ring ---------------------------------------------------------------------------------------

FontProgressRing::FontProgressRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(18, 18);
    setObjectName(QStringLiteral("FontProgressRing"));
    setAccessibleName(translate(QStringLiteral("Downloading")));
    // progress_ starts empty, so the ring turns from the beginning. A step of 30 degrees each 50
    // ms makes a full turn in 12 steps, about 600 ms.
    timer_ = startTimer(50);
}

// Keeps the timer in step with the value: it runs only while the fraction is unknown. A timer_ of
// zero stands for no timer, so repeated calls with known fractions do not kill it twice, and
// repeated empty ones do not start a second.
void FontProgressRing::setProgress(std::optional<double> progress) {
    progress_ = progress;
    if (progress_ && timer_ != 0) {
        killTimer(timer_);
        timer_ = 0;
    } else if (!progress_ && timer_ == 0) {
        timer_ = startTimer(50);
    }
    update();
}

void FontProgressRing::timerEvent(QTimerEvent*) {
    angle_ = (angle_ + 30) % 360;
    update();
}

void FontProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(QColor::fromRgba(Palette::kTrack), 2));
    painter.drawEllipse(box);
    painter.setPen(QPen(QColor::fromRgba(Palette::kPrimary), 2, Qt::SolidLine, Qt::RoundCap));
    if (progress_) {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // start of 90 * 16 is therefore the top, and the negative span runs clockwise: 0.25 gives
        // -1440, a quarter of the ring.
        painter.drawArc(box, 90 * 16, -int(std::clamp(*progress_, 0.0, 1.0) * 360 * 16));
    } else {
        // While the fraction is unknown a quarter arc is drawn, and the negative start angle makes
        // it turn clockwise as angle_ grows.
        painter.drawArc(box, -angle_ * 16, 90 * 16);
    }
}

// ---- one row -----------------------------------------------------------------------------------------------

FontNameItemWidget::FontNameItemWidget(FontNameItemData row, bool selected, std::function<void()> onChosen,
                                       Downloader downloader, DownloadedCheck downloadedCheck, FontRowOptions options,
                                       QWidget* parent)
    : PressableWidget(parent),
      row_(std::move(row)),
      options_(options),
      selected_(selected),
      onChosen_(std::move(onChosen)),
      downloader_(std::move(downloader)),
      downloadedCheck_(std::move(downloadedCheck)) {
    setObjectName(QStringLiteral("FontNameItemWidget"));
    setFixedHeight(kRowHeight);
    setAccessibleName(row_.name);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(12, 4, 12, 4);
    // In a management row the trailing view and the font icon come before the label; otherwise the
    // trailing view is added after it, near the end of the constructor.
    if (options_.management) {
        if (options_.trailing != nullptr) {
            layout_->addWidget(options_.trailing);
        }
        if (options_.uploaded) {
            layout_->addWidget(markIcon(QStringLiteral("font_download"), Palette::kTextGrey));
        }
    }
    // An uploaded font shows its name as text, which lets applyOwnFace() change the face later.
    // The default row, with an id below 0, and rows without a picture also use text; the others
    // show their preview picture.
    if (options_.uploaded) {
        auto* name = new QLabel(row_.name);
        name->setObjectName(QStringLiteral("FontRowName"));
        name->setStyleSheet(QStringLiteral("color: #1A1A1A;"));
        name->setMinimumWidth(1);  // long names are cut, not the row widened
        label_ = name;
    } else if (row_.id < 0 || row_.fontImage.isEmpty()) {
        auto* name = new QLabel(row_.name);
        name->setStyleSheet(QStringLiteral("color: #1A1A1A; font-size: 12pt;"));
        label_ = name;
    } else {
        label_ = new NetworkCacheImage(row_.fontImage, BoxFit::contain, nullptr, ImageFormat::png, kRowHeight - 12,
                                       Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Clicks must pass through the label to the row, which handles the press. The indicator is set
    // up the same way.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout_->addWidget(label_, 1);
    // Shows the ring at first, because downloaded_ is still empty; the check started at the end of
    // the constructor replaces it.
    refreshIndicator();
    if (!options_.management && options_.trailing != nullptr) {
        layout_->addWidget(options_.trailing);
    }
    (void)updateDownloadState();
}

// The functions built here capture a copy of the data, so they do not depend on the caller's row.
// An uploaded font gets its own presence check; a catalogue font gets none, and checkDownloaded()
// then falls back to the catalogue's test.
FontNameItemWidget* FontNameItemWidget::forRow(const FontNameItemData& row, bool selected,
                                               std::function<void()> onChosen, FontRowOptions options) {
    options.uploaded = FontUploadManager::isUploadFont(row);
    Downloader downloader;
    DownloadedCheck check;
    if (options.uploaded) {
        downloader = [row](std::function<void(double)> onProgress) -> QCoro::Task<bool> {
            auto downloading = FontUploadManager::instance().downloadFont(row, std::move(onProgress));
            co_return co_await std::move(downloading);
        };
        check = [row]() -> QCoro::Task<bool> {
            auto checking = FontUploadManager::instance().isFontDownloaded(row);
            co_return co_await std::move(checking);
        };
    } else {
        downloader = [row](std::function<void(double)> onProgress) -> QCoro::Task<bool> {
            auto downloading = FontNameItemExt::downloadFont(row, [onProgress](qint64 received, qint64 total) {
                // Without a positive total no fraction can be worked out, so nothing is reported
                // and a turning ring goes on turning. With 50 received of 200 the callback gets
                // 0.25.
                if (total > 0 && onProgress) {
                    onProgress(double(received) / double(total));
                }
            });
            co_return co_await std::move(downloading);
        };
    }
    return new FontNameItemWidget(row, selected, std::move(onChosen), std::move(downloader), std::move(check), options);
}

// Needs downloaded_ to be true, so both callers set it before they call this. An empty
// downloaded_, meaning no answer yet, also returns early.
void FontNameItemWidget::applyOwnFace() {
    // An uploaded font is registered under its file name without extension.
    if (!options_.uploaded || row_.fontPath.isEmpty() || downloaded_ != true) {
        return;
    }
    // Starting from the label's own font keeps its size and weight; only the family changes.
    QFont face = label_->font();
    face.setFamilies({FontUploadPolicy::fontFamilyOf(row_.fontPath)});
    label_->setFont(face);
}

// Counts the default row (id below 0) as present without asking a store. Other rows use the check
// they were given, else the catalogue's.
QCoro::Task<bool> FontNameItemWidget::checkDownloaded() {
    // A failing check counts as a missing file.
    if (row_.id < 0) {
        co_return true;
    }
    try {
        auto checking = downloadedCheck_ ? downloadedCheck_() : FontNameItemExt::hasDownloaded(row_);
        co_return co_await std::move(checking);
    } catch (...) {
        co_return false;
    }
}

// Runs the presence check and, for an uploaded font with a path, a probe of the stored file, then
// shows both results together. Each call takes a new generation number, and the results are
// dropped if that number has been raised meanwhile or a download is running.
QCoro::Task<void> FontNameItemWidget::updateDownloadState() {
    QPointer<FontNameItemWidget> self(this);
    const quint64 generation = ++generation_;
    auto checking = checkDownloaded();
    const bool present = co_await std::move(checking);
    if (!self) {
        co_return;
    }
    std::optional<FontFileProbeState> probe;
    if (self->options_.uploaded && !self->row_.fontPath.isEmpty()) {
        auto probing = FontFileInspector::probe(self->row_.fontPath);
        probe = (co_await std::move(probing)).state;
    }
    // For example, a check that began as number 1 is thrown away when a download has since ended
    // and raised the counter to 2; its old answer could otherwise turn the row back to not
    // downloaded.
    if (!self || self->generation_ != generation || self->downloading_) {
        co_return;
    }
    self->downloaded_ = present;
    self->probe_ = probe;
    self->refreshIndicator();
    self->applyOwnFace();
}

// Reports the row when its file is present; otherwise it downloads first and reports after a new
// check. The row can be deleted during each wait, so self is tested before a member is used again.
QCoro::Task<void> FontNameItemWidget::onItemPressed() {
    QPointer<FontNameItemWidget> self(this);
    // probe_ stays empty until updateDownloadState() has finished, so this refusal works from then
    // on. A file found unsupported is neither chosen nor downloaded again.
    if (probe_ == FontFileProbeState::unsupported) {
        AppToast::warning(translate(QStringLiteral("This font format is not supported")));
        co_return;
    }
    auto checking = checkDownloaded();
    const bool present = co_await std::move(checking);
    if (!self) {
        co_return;
    }
    if (present) {
        if (self->onChosen_) {
            // A copy is called, so the function stays alive even if it leads to this row being
            // deleted.
            auto onChosen = self->onChosen_;
            onChosen();
        }
        co_return;
    }
    // A second press during a download ends here. No wait lies between this test and setting
    // downloading_, so one row runs one download at a time.
    if (self->downloading_ || !self->downloader_) {
        co_return;
    }
    // Clearing the old fraction before the refresh lets the ring turn until the first new value
    // arrives.
    self->progress_.reset();
    self->downloading_ = true;
    self->refreshIndicator();
    try {
        auto downloading = self->downloader_([self](double value) {
            // The callback may still be called after the row is gone, so it goes through the
            // guarded pointer.
            if (self) {
                self->onDownloadProgress(value);
            }
        });
        const bool ok = co_await std::move(downloading);
        if (!ok && self) {
            AppToast::error(translate(QStringLiteral("Download Failed")));
        }
    } catch (...) {
        if (self) {
            AppToast::error(translate(QStringLiteral("Data Error")));
        }
    }
    if (!self) {
        co_return;
    }
    // The downloader's answer serves only for the message. Whether the file is here is decided by
    // a fresh check, so an unselected row goes back to the download mark if the file did not
    // arrive.
    auto rechecking = self->checkDownloaded();
    const bool nowPresent = co_await std::move(rechecking);
    if (!self) {
        co_return;
    }
    // Raising the number makes a check that began earlier drop its result.
    ++self->generation_;
    self->downloaded_ = nowPresent;
    self->downloading_ = false;
    self->progress_.reset();
    self->refreshIndicator();
    self->applyOwnFace();
    if (nowPresent && self->onChosen_) {
        auto onChosen = self->onChosen_;
        onChosen();
    }
}

// Stores the fraction for a ring built later and updates the one on show. Values are held in 0 to
// 1, so 1.2 becomes 1.
void FontNameItemWidget::onDownloadProgress(double value) {
    progress_ = std::clamp(value, 0.0, 1.0);
    if (auto* ring = qobject_cast<FontProgressRing*>(indicator_)) {
        ring->setProgress(progress_);
    }
}

QString FontNameItemWidget::indicator() const { return indicatorKind_; }

QString FontNameItemWidget::labelText() const {
    if (auto* image = qobject_cast<NetworkCacheImage*>(label_)) {
        return image->url();
    }
    auto* text = qobject_cast<QLabel*>(label_);
    return text ? text->text() : QString();
}

// Picks one mark in a fixed order: download running or state unknown, then a bad file, then
// selected, then present, then not downloaded. A selected row with an unsupported file therefore
// shows the error mark and not the check mark.
void FontNameItemWidget::refreshIndicator() {
    QString kind;
    // This tests whether the optional holds an answer, not what the answer is. No answer yet shows
    // the ring; an answer of false falls through to the later cases.
    if (downloading_ || !downloaded_) {
        kind = QStringLiteral("ring");
    } else if (probe_ == FontFileProbeState::unsupported) {
        kind = QStringLiteral("unsupported");
    } else if (probe_ == FontFileProbeState::invalidContent) {
        kind = QStringLiteral("invalidContent");
    } else if (selected_) {
        kind = QStringLiteral("selected");
    } else if (*downloaded_) {
        kind = QString();
    } else {
        kind = QStringLiteral("download");
    }
    // A mark of the same kind is kept, so a ring goes on turning instead of starting again, and
    // only its fraction is updated. An empty kind has no widget, so a null indicator is right
    // there.
    if (kind == indicatorKind_ && (indicator_ != nullptr || kind.isEmpty())) {
        if (auto* ring = qobject_cast<FontProgressRing*>(indicator_)) {
            ring->setProgress(downloading_ ? progress_ : std::nullopt);
        }
        return;
    }
    indicatorKind_ = kind;
    // Deleting the old mark also takes it out of the layout. The pointer is cleared because an
    // empty kind builds no new one.
    delete indicator_;
    indicator_ = nullptr;
    if (kind == QStringLiteral("ring")) {
        auto* ring = new FontProgressRing();
        ring->setProgress(downloading_ ? progress_ : std::nullopt);
        indicator_ = ring;
    } else if (kind == QStringLiteral("unsupported") || kind == QStringLiteral("invalidContent")) {
        const QString tip = translate(kind == QStringLiteral("unsupported")
                                          ? QStringLiteral("This font format is not supported")
                                          : QStringLiteral("The font file is corrupted, please download it again"));
        indicator_ = markIcon(QStringLiteral("error"), Palette::kErrorMark, 16);
        indicator_->setToolTip(tip);
        indicator_->setAccessibleName(tip);
    } else if (kind == QStringLiteral("selected")) {
        indicator_ = markIcon(QStringLiteral("check_circle"), Palette::kPrimary);
        indicator_->setAccessibleName(translate(QStringLiteral("Selected")));
    } else if (kind == QStringLiteral("download")) {
        indicator_ = markIcon(QStringLiteral("file_download"), Palette::kTextGrey);
        indicator_->setAccessibleName(translate(QStringLiteral("Download")));
    }
    if (indicator_ != nullptr) {
        indicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout_->addWidget(indicator_);
    }
    setAccessibleDescription(indicator_ ? indicator_->accessibleName() : QString());
}

void FontNameItemWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (highlighted()) {
        painter.fillRect(rect(), QColor::fromRgba(Palette::kHoverGround));
    }
}

// ---- one tab ---------------------------------------------------------------------------------------------------

FontListTab::FontListTab(FontNamePageConfig page, std::function<void(const FontNameItemData&)> onSelected,
                         std::optional<QString> currentPath, QWidget* parent)
    : QWidget(parent),
      page_(std::move(page)),
      onSelected_(std::move(onSelected)),
      currentPath_(std::move(currentPath)) {
    setObjectName(QStringLiteral("FontListTab"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    fontChangeNotifier().listen(this, [this](const quint64&) {
        ++reload_;
        rebuild();
    });
    rebuild();
}

// Searches the current loader, so the result is empty until its rows have been built.
QList<FontNameItemWidget*> FontListTab::rows() const {
    return loader_ ? loader_->findChildren<FontNameItemWidget*>() : QList<FontNameItemWidget*>{};
}

// Swaps the loader for a new one. The old one is hidden at once but deleted through the event
// loop, so code still running inside it can finish.
void FontListTab::rebuild() {
    if (loader_ != nullptr) {
        loader_->hide();
        loader_->deleteLater();
    }
    RefreshableAsyncBuilder<FontRowsAnswer>::Config config;
    const FontNamePageConfig page = page_;
    config.fetch = [page]() -> QCoro::Task<std::optional<FontRowsAnswer>> {
        // The recent page is put together here: stored rows are filtered against the account's
        // verified uploads, and the system row goes in front. With two kept fonts the page has
        // three rows, and with none it still has one.
        if (page.isRecently) {
            FontNameItemDao dao = FontNameItemDao::forCurrentUser();
            auto reading = dao.queryFontItemListByLUpdateTime();
            const std::vector<FontNameItemData> recent = co_await std::move(reading);
            auto verifying = FontAccountList::verifiedUploadFonts();
            std::optional<std::vector<FontNameItemData>> account = co_await std::move(verifying);
            auto filtering = FontUploadManager::recentFontsOfAccount(recent, std::move(account));
            const std::vector<FontNameItemData> kept = co_await std::move(filtering);
            std::vector<FontNameItemData> rows{FontNameItemInitExt::systemItem()};
            rows.insert(rows.end(), kept.begin(), kept.end());
            auto preloading = preloadUploaded(rows);
            co_await std::move(preloading);
            co_return FontRowsAnswer::successWith(rows);
        }
        FontService service;
        auto fetching = service.getFontList(page.id);
        FontRowsAnswer answer = co_await std::move(fetching);
        // A success without data becomes an empty list; a failed answer is passed on as it is.
        if (answer.success && !answer.data) {
            answer.data = std::vector<FontNameItemData>{};
        }
        if (answer.data) {
            auto preloading = preloadUploaded(*answer.data);
            co_await std::move(preloading);
        }
        co_return answer;
    };
    config.isEmpty = [](const FontRowsAnswer& answer) { return !answer.data || answer.data->empty(); };
    config.builder = [this](const FontRowsAnswer& answer) {
        return buildRows(answer.data.value_or(std::vector<FontNameItemData>{}));
    };
    auto* loader = new RefreshableAsyncBuilder<FontRowsAnswer>(config);
    loader_ = loader;
    layout_->addWidget(loader_);
}

QWidget* FontListTab::buildRows(const std::vector<FontNameItemData>& rows) {
    auto* scroll = new QScrollArea();
    scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls inside; the area follows
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget();
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString current = currentPath_.value_or(QString());
    for (const FontNameItemData& row : rows) {
        // With a current path, a row with the same path is selected; without one, the default row
        // is. The empty test keeps rows that have no path from matching an empty current path.
        const bool selected = (!current.isEmpty() && row.fontPath == current) || (row.id < 0 && current.isEmpty());
        auto onSelected = onSelected_;
        column->addWidget(FontNameItemWidget::forRow(row, selected, [onSelected, row] {
            if (onSelected) {
                onSelected(row);
            }
        }));
    }
    column->addStretch(1);
    scroll->setWidget(list);
    return scroll;
}

// ---- the picker ----------------------------------------------------------------------------------------------------

QList<FontNamePageConfig> FontSelectorDropdown::pagesOf(const std::vector<FontNamePageConfig>& types) {
    QList<FontNamePageConfig> pages(types.begin(), types.end());
    // The positions fix the tab order: types A and B give recent, upload, A, B, or recent, A, B
    // when the upload page is hidden.
    pages.insert(0, FontNamePageConfig::recently());
    if (!FeatureToggleConfig::isHidden(u"fontUpload")) {
        pages.insert(1, FontNamePageConfig::upload());
    }
    return pages;
}

FontSelectorDropdown::FontSelectorDropdown(std::function<void(const FontNameItemData&)> onSelected,
                                           std::optional<QString> currentPath, LabelTab* tab, QWidget* parent)
    : QWidget(parent), onSelected_(std::move(onSelected)), currentPath_(std::move(currentPath)), tab_(tab) {
    setObjectName(QStringLiteral("FontSelectorDropdown"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RefreshableAsyncBuilder<FontTypesAnswer>::Config config;
    config.fetch = []() -> QCoro::Task<std::optional<FontTypesAnswer>> {
        FontService service;
        auto fetching = service.getFontTypeList();
        FontTypesAnswer answer = co_await std::move(fetching);
        co_return answer;
    };
    config.builder = [this](const FontTypesAnswer& answer) -> QWidget* {
        // An answer without data counts as an empty type list, so the fixed pages are still there.
        const QList<FontNamePageConfig> pages = pagesOf(answer.data.value_or(std::vector<FontNamePageConfig>{}));
        SideTabViewConfig tabs;
        for (int i = 0; i < pages.size(); ++i) {
            const FontNamePageConfig& page = pages[i];
            tabs.titles << page.name;
            // The upload page is told apart by its id, not its position. Its panel also gets the
            // tab, which it needs to find the fonts in use.
            if (page.id == FontNamePageConfig::kUploadId) {
                tabs.tabPages << new FontUploadPanel(onSelected_, currentPath_, tab_);
                tabs.selectedTextColors.insert(i, QColor::fromRgba(Palette::kNewBadge));
            } else {
                tabs.tabPages << new FontListTab(page, onSelected_, currentPath_);
            }
        }
        tabs.tabWidth = 100;
        return new SideTabView(tabs);
    };
    loader_ = new RefreshableAsyncBuilder<FontTypesAnswer>(config);
    layout->addWidget(loader_);
}

SideTabView* FontSelectorDropdown::tabs() const { return loader_ ? loader_->findChild<SideTabView*>() : nullptr; }

}  // namespace qp
