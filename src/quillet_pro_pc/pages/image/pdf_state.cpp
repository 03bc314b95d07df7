/*
 * Runs the PDF workspace session: the file list with its ticks, the pages rendered from the files,
 * and the trim, turn and sheet layout used to dither them. The base image state owns the visible
 * item list, while pages_ holds the PDF part of an item under the same id; the two are joined on
 * reading. Files pass through registerPdfFiles() to prepareEditSessionForPdfFiles(), which renders
 * them page by page, may cut sheets into labels, and ends in a rebuild. The state can close or go
 * while a coroutine waits, so weak pointers and run counters are checked before results are
 * installed.
 */
#include "quillet_pro_pc/pages/image/pdf_state.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "norvo_picture/dithers/cv_image_utils.h"
#include "norvo_picture/dithers/pdf_utils.h"
#include "norvo_picture/utils/worker.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/services/platform/macos_security_bookmark.h"
#include "quillet_pro_pc/utils/logger/app_logger.h"
#include "quillet_pro_pc/widgets/toast/app_toast.h"

namespace qp {

namespace {

// Takes the document by value, so the coroutine itself keeps it alive until dispose() has
// finished, even when the state is gone. Failures end in the log, because the callers start this
// without waiting for it.
QCoro::Task<void> disposeDocument(std::shared_ptr<PdfUtils> utils) {
    try {
        co_await utils->dispose();
    } catch (const std::exception& error) {
        AppLogger::info(QStringLiteral("Closing a PDF document failed: ") + QString::fromUtf8(error.what()));
    }
}

}  // namespace

PdfStateConfig PdfStateConfig::make(PdfDitherSettings settings) {
    // The base page gets only the picture part of the settings. The trim and turn survive in the
    // full copy, which onInit() and resetPdfState() read back.
    return PdfStateConfig{ImageConfig{ImageFromType::pdf, 30, static_cast<DitherSettings>(settings)}, settings};
}

// The base is initialised before the members, so config.image is read before config is moved from.
PdfState::PdfState(PdfStateConfig config) : ImageState(config.image), pdfConfig_(std::move(config)) {}

PdfState::~PdfState() {
    if (pdfUtils_) {
        // The state cannot wait in its destructor, so the document is handed over to a task that
        // has the application as its context.
        QCoro::connect(disposeDocument(std::move(pdfUtils_)), QCoreApplication::instance(), [] {});
    }
}

void PdfState::onInit() {
    // The base goes first; the PDF values are then set from the configuration on top of it.
    ImageState::onInit();
    pdfFiles_.setValue({});
    selectedIndexes_.setValue({});
    // QtPdf keeps no cache folder: nothing to prepare for the engine.
    isAiCrop_.setValue(pdfConfig_.initialSettings.isAi);
    rotateOptions_.setValue(pdfConfig_.initialSettings.rotateOptions);
    fnskuType_.setValue(std::nullopt);
    originalImageItems_.clear();
    pages_.clear();
}

PdfDitherSettings PdfState::pdfSettings() const {
    // Put together anew from three live values on each call. Coroutines therefore take one copy
    // before they wait, and record the result with the settings it was really made with.
    return PdfDitherSettings(settings(), isAiCrop_.value(), rotateOptions_.value());
}

// ---------------------------------------------------------------- page items

PDFImageContentItem PdfState::pdfItemAt(int index) const {
    const PictureContentItem& item = itemAt(index);
    // The base list is the authority on the picture part, as base code can change an item without
    // touching pages_. The stored copy is therefore overwritten with the live item; an id without
    // an entry gives a page with default PDF fields. The index is not checked here.
    PDFImageContentItem page = pages_.value(item.id());
    page.item = item;
    return page;
}

QList<PDFImageContentItem> PdfState::pdfItems() const {
    QList<PDFImageContentItem> pages;
    for (int i = 0; i < printList().size(); ++i) {
        pages << pdfItemAt(i);
    }
    return pages;
}

void PdfState::setPdfItemAt(int index, PDFImageContentItem page) {
    if (!isValidIndex(index)) {
        return;
    }
    // Copied out before the page is moved into pages_. The PDF part is stored before the list
    // changes, so that code reacting to the list already finds it.
    PictureContentItem item = page.item;
    pages_.insert(page.id(), std::move(page));
    replaceItemAt(index, std::move(item));
}

void PdfState::appendPdfItem(PDFImageContentItem page) {
    PictureContentItem item = page.item;
    // Same order as in setPdfItemAt(): the PDF part first, then the visible item.
    pages_.insert(page.id(), std::move(page));
    appendItem(std::move(item));
}

void PdfState::setPdfItems(const QList<PDFImageContentItem>& pages) {
    QList<PictureContentItem> items;
    for (const PDFImageContentItem& page : pages) {
        pages_.insert(page.id(), page);
        items << page.item;
    }
    // The list passes through empty on its way to the new pages, so listeners have to cope with an
    // empty list in the middle of a replacement.
    imageItems().setValue({});
    imageItems().setValue(std::move(items));
    forgetUnusedPictures();
}

// ---------------------------------------------------------------- automatic tools

QCoro::Task<void> PdfState::toggleAiCrop() {
    // Without pages the switch does not move, so the trim cannot be changed from here while the
    // start view is up.
    if (!isEmpty()) {
        applyAiCrop(!isAiCrop_.value());
    }
    co_return;
}

void PdfState::applyAiCrop(bool value) {
    // setValue() tells whether the value changed; setting the same value again starts no new
    // dithering.
    if (isAiCrop_.setValue(value)) {
        reapplyTask();
    }
}

std::optional<RotateOptions> PdfState::nRotateOptions(RotateOptions option) const {
    // Choosing the active turn switches it off: with one option set, the same option gives none
    // and a different one replaces it.
    if (rotateOptions_.value() == option) {
        return std::nullopt;
    }
    return option;
}

void PdfState::toggleAiRotate(RotateOptions option) {
    if (!isEmpty()) {
        applyRotateOptions(nRotateOptions(option));
    }
}

void PdfState::applyRotateOptions(std::optional<RotateOptions> option) {
    // As with the trim, only a real change makes the pages be done again.
    if (rotateOptions_.setValue(option)) {
        reapplyTask();
    }
}

// ---------------------------------------------------------------- label-sheet layout

void PdfState::setFnskuType(std::optional<FnskuType> layout) {
    // Starts the change and returns at once; code that needs the cut to be finished awaits
    // setFnskuTypeAsync() instead.
    QCoro::connect(setFnskuTypeAsync(layout), this, [] {});
}

// Stamps the layout on the present pages, then either brings back the kept pages (no layout) or
// cuts the pages into labels. The old value is read first, because the comparison below decides
// whether there is anything to cut or restore.
QCoro::Task<void> PdfState::setFnskuTypeAsync(std::optional<FnskuType> layout) {
    const std::optional<FnskuType> old = fnskuType_.value();
    fnskuType_.setValue(layout);
    for (int i = 0; i < printList().size(); ++i) {
        PDFImageContentItem page = pdfItemAt(i);
        page.fnskuType = layout;
        pages_.insert(page.id(), page);
    }
    // Only pages_ was written above and the visible items are the same, so the list is refreshed
    // explicitly.
    imageItems().refresh();
    // Placed after the stamping, so choosing the same layout again still stamps pages added in the
    // meantime, but cuts nothing twice.
    if (layout == old) {
        co_return;
    }
    if (!layout) {
        restoreOriginalImageItems();
        co_return;
    }
    co_await updateFnskuSettingsWithLoading();
}

QCoro::Task<void> PdfState::updateFnskuSettingsWithLoading() {
    if (fileCount() == 0) {
        co_return;
    }
    QPointer<ImageState> guard = self();
    showLoading();
    co_await updateFnskuSettings();
    // The state may have been destroyed during the cut; hideLoading() would then run on a dead
    // object.
    if (guard) {
        hideLoading();
    }
}

QCoro::Task<void> PdfState::updateFnskuSettings() {
    if (isEmpty() || !fnskuType_.value()) {
        co_return;
    }
    QPointer<ImageState> guard = self();
    const FnskuType layout = *fnskuType_.value();
    // Each cut takes a new number, and restoring or closing raises it too. If this cut is run 1
    // and a restore makes the counter 2, the checks after the waits see 1 != 2 and install
    // nothing.
    const int run = ++cutRun_;
    originalImageItems_ = pdfItems();
    // A local copy, since the member can be cleared or replaced by other calls while this
    // coroutine waits.
    const QList<PDFImageContentItem> pages = originalImageItems_;

    std::vector<QCoro::Task<QList<QByteArray>>> cuts;
    cuts.reserve(pages.size());
    for (const PDFImageContentItem& page : pages) {
        // A QCoro task starts when it is created, so the cuts of all pages are under way before
        // the first is awaited. Awaiting them in page order keeps the labels in sheet order,
        // whichever cut finishes first.
        cuts.push_back(PdfLabelCut::processFnskuImage(page.item.image().fileBytes, layout));
    }
    QList<std::pair<NpFileImage, PdfFile>> labels;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const QList<QByteArray> bytes = co_await std::move(cuts[i]);
        for (const QByteArray& label : bytes) {
            try {
                auto reading = NpFileImageExt::fromFileBytes(label);
                // Each label carries the file of the sheet it was cut from. A label that cannot be
                // read is logged and skipped, and the others stay.
                labels.append({co_await std::move(reading), pages.at(static_cast<int>(i)).pdfFile});
            } catch (const std::exception& error) {
                AppLogger::info(QStringLiteral("Error creating NpFileImage: ") + QString::fromUtf8(error.what()));
            }
        }
    }
    // The loop above works on locals only, which is why one check after it is enough. Code that
    // reads a member inside the loop would need the check after each wait.
    if (!guard || run != cutRun_) {
        co_return;
    }
    if (labels.isEmpty()) {
        // Nothing to install: the pages stay as they are and the layout goes off.
        originalImageItems_.clear();
        fnskuType_.setValue(std::nullopt);
        for (int i = 0; i < printList().size(); ++i) {
            PDFImageContentItem page = pdfItemAt(i);
            page.fnskuType.reset();
            pages_.insert(page.id(), page);
        }
        imageItems().refresh();
        hideLoading();
        AppToast::warning(translate(QStringLiteral("No labels were found for this sheet type")));
        co_return;
    }
    const PdfDitherSettings current = pdfSettings();
    QList<PDFImageContentItem> cut;
    try {
        // Only the first label is dithered before the pages are replaced, so the view can open on
        // a finished picture. If that fails, the label goes in without a result and is left to the
        // rebuild, like the others.
        auto first = resolvePdfDitherResult(current, labels.first().first, std::nullopt);
        ImageDitherResultPtr result = co_await std::move(first);
        cut << PDFImageContentItem::create(labels.first().first, labels.first().second, current, result);
    } catch (const std::exception& error) {
        AppLogger::error(QStringLiteral("Dithering the first label failed"), &error);
        cut << PDFImageContentItem::create(labels.first().first, labels.first().second, current);
    }
    // Dithering was another wait, so the state and the run number are checked once more before the
    // pages are replaced.
    if (!guard || run != cutRun_) {
        co_return;
    }
    for (int i = 1; i < labels.size(); ++i) {
        cut << PDFImageContentItem::create(labels.at(i).first, labels.at(i).second, current);
    }
    setPdfItems(cut);
    currentIndex().setValue(0);
    rebuildAllByOrder();
}

void PdfState::restoreOriginalImageItems() {
    // Raised before the test for pages, so a cut still running is called off even when there is
    // nothing to restore.
    ++cutRun_;
    if (isEmpty()) {
        return;
    }
    if (!originalImageItems_.isEmpty()) {
        setPdfItems(originalImageItems_);
        currentIndex().setValue(0);
        rebuildAllByOrder();
    }
}

// ---------------------------------------------------------------- image page hooks

QCoro::Task<void> PdfState::rebuildItemAtSafe(int index, int generation) {
    if (shouldAbortTask(index, generation)) {
        co_return;
    }
    QPointer<ImageState> guard = self();
    // Page and settings are copied before the wait, so the result belongs to exactly these two
    // even if the state moves on.
    const PDFImageContentItem page = pdfItemAt(index);
    const PdfDitherSettings current = pdfSettings();
    if (page.item.image().fileBytes.isEmpty()) {
        co_return;
    }
    if (page.needsRebuild(current)) {
        auto dither = page.resolveDitherToResult(current, decodedPictureUse(index));
        ImageDitherResultPtr result = co_await std::move(dither);
        // During the dithering the state can go, the list can change or a newer run can start; the
        // result is then dropped, as the index may no longer mean this page.
        if (!guard || guard->shouldAbortTask(index, generation)) {
            co_return;
        }
        setPdfItemAt(index, page.withResult(current, result));
    } else {
        PDFImageContentItem kept = page;
        // The last valid result still fits, so it becomes the current one again and the page only
        // takes over the new settings, without any dithering.
        kept.item = page.item.copyWith(current, page.item.lastValidResult());
        setPdfItemAt(index, std::move(kept));
    }
}

QCoro::Task<std::optional<PictureContentItem>> PdfState::applyCropAndDitherToItem(NpFileImage image, int index,
                                                                                  PictureContentItem item) {
    QPointer<ImageState> guard = self();
    const PdfDitherSettings current = pdfSettings();
    // The picture handed in is already cropped, so no template is applied to it.
    auto dither = resolvePdfDitherResult(current, image, std::nullopt, decodedPictureUse(index));
    ImageDitherResultPtr result = co_await std::move(dither);
    if (!guard || !isValidIndex(index)) {
        co_return std::nullopt;
    }
    // Starts from the stored PDF part, so the file and the layout stamp of the page survive the
    // crop.
    PDFImageContentItem page = pages_.value(item.id());
    page.item = item.copyWith(current, result, SetField(image), result);
    // With a template set, a later rebuild would start from the original page. Clearing it makes
    // rebuilds use the picture edited here.
    page.cropTransformTemplate.reset();
    page.lastResultPdfSettings = std::make_pair(current.isAi, current.rotateOptions);
    pages_.insert(page.id(), page);
    // Only pages_ is written here; the picture part goes back to the caller, and the visible list
    // is not touched.
    co_return page.item;
}

QCoro::Task<void> PdfState::cropBatch(CropResult result) {
    if (!isValidIndex(currentIndexValue())) {
        co_return;
    }
    for (int i = 0; i < printList().size(); ++i) {
        PDFImageContentItem page = pdfItemAt(i);
        // The crop is stored as a template on each page instead of being applied here. The edited
        // picture is cleared, since the template works on the original page, and the rebuild after
        // the loop makes the results.
        page.cropTransformTemplate = result.cropTemplate;
        page.item = page.item.copyWith(page.item.settings(), nullptr, ClearField{}, nullptr, true);
        setPdfItemAt(i, std::move(page));
    }
    rebuildAllByOrder();
}

// ---------------------------------------------------------------- files and ticks

bool PdfState::addOrGetPdfFile(const PdfFile& file) {
    // Returns whether the file was added. Files count as the same when their paths are equal as
    // strings; a listed file keeps its place and its ticks.
    const QList<PdfFile>& files = pdfFiles_.value();
    if (std::any_of(files.begin(), files.end(), [&](const PdfFile& each) { return each.path == file.path; })) {
        return false;
    }
    QList<int> raised;
    for (int position : selectedIndexes_.value()) {
        // The new file goes to the top and pushes the others down by one, so the ticks move along:
        // 0 and 2 become 1 and 3.
        raised << position + 1;
    }
    pdfFiles_.update([&](QList<PdfFile>& list) { list.prepend(file); });
    selectedIndexes_.setValue(std::move(raised));
    return true;
}

void PdfState::toggleSelect(int position) {
    if (!isValidPdfIndex(position)) {
        return;
    }
    selectedIndexes_.update([&](QList<int>& ticks) {
        // removeOne() reports whether the tick was there, so a position is never ticked twice. The
        // ticks stand in the order of the clicks, not sorted.
        if (!ticks.removeOne(position)) {
            ticks.append(position);
        }
    });
}

void PdfState::selectAll() {
    QList<int> all;
    for (int i = 0; i < fileCount(); ++i) {
        all << i;
    }
    selectedIndexes_.setValue(std::move(all));
}

void PdfState::removePdfFile(int position, const FileCallback& callback) {
    if (!isValidPdfIndex(position)) {
        return;
    }
    // Copied before the removal, as the callback needs the file after it has left the list. The
    // callback runs last, when list and ticks agree again.
    const PdfFile removed = pdfFiles_.value().at(position);
    pdfFiles_.update([&](QList<PdfFile>& list) { list.removeAt(position); });
    rebuildSelectedIndexesAfterRemove(position);
    if (callback) {
        callback(removed);
    }
}

void PdfState::rebuildSelectedIndexesAfterRemove(int position) {
    QList<int> ticks;
    for (int tick : selectedIndexes_.value()) {
        if (tick != position) {
            // Drops the tick of the removed row and moves those below it up by one: with 1, 3 and
            // 4 ticked, removing 3 leaves 1 and 3.
            ticks << (tick > position ? tick - 1 : tick);
        }
    }
    selectedIndexes_.setValue(std::move(ticks));
}

void PdfState::removeSelectedFiles(const std::function<void(const QList<PdfFile>&)>& callback) {
    QList<int> ticks = selectedIndexes_.value();
    // From the highest position down, so a removal does not shift the ones still to come. With
    // rows 0 and 2 of A, B, C ticked, C goes first and then A, and the callback gets them in that
    // order.
    std::sort(ticks.begin(), ticks.end(), std::greater<>());
    QList<PdfFile> removed;
    for (int position : ticks) {
        if (!isValidPdfIndex(position)) {
            continue;
        }
        removed << pdfFiles_.value().at(position);
        pdfFiles_.update([&](QList<PdfFile>& list) { list.removeAt(position); });
    }
    clearSelection();
    // Called even when nothing was removed, so it has to accept an empty list.
    if (callback) {
        callback(removed);
    }
}

void PdfState::renamePdfFile(int position, const QString& displayName) {
    if (!isValidPdfIndex(position)) {
        return;
    }
    // Only the shown name changes. Path and name stay, so duplicate detection and the layout
    // guessed from the file name are unaffected.
    pdfFiles_.update([&](QList<PdfFile>& list) { list[position].displayName = displayName; });
}

// ---------------------------------------------------------------- importing and opening

QCoro::Task<void> PdfState::registerPdfFiles(QList<PdfFile> candidates, LimitCallback limit, AddedCallback added,
                                             PasswordCallback password) {
    QList<int> positions;
    for (int i = 0; i < candidates.size(); ++i) {
        positions << i;
    }
    QPointer<ImageState> guard = self();
    // The limit callback gets the positions of the candidates and answers with those it accepts.
    // It is called without a test and must be set, while `added` may be empty.
    auto asking = limit(positions);
    const QList<int> accepted = co_await std::move(asking);
    if (!guard || accepted.isEmpty()) {
        co_return;
    }
    QList<PdfFile> chosen;
    for (int position : accepted) {
        if (position < 0 || position >= candidates.size()) {
            continue;
        }
        if (addOrGetPdfFile(candidates.at(position)) && added) {
            added();
        }
        // A file that was already listed is not added again but is still opened with the rest.
        chosen << candidates.at(position);
    }
    QList<int> listed;
    // Rows are looked up only after all files are in, because each one added moves the others. A
    // and then B added to an empty list stand as B, A, so the rows are 1 and 0 and A is still
    // opened first.
    for (const PdfFile& file : chosen) {
        const QList<PdfFile>& files = pdfFiles_.value();
        for (int i = 0; i < files.size(); ++i) {
            if (files.at(i).path == file.path) {
                listed << i;
                break;
            }
        }
    }
    if (!listed.isEmpty()) {
        co_await prepareEditSessionForPdfFiles(listed, std::move(password));
    }
}

// Drops folders, missing paths and names without a .pdf ending (upper or lower case), then fetches
// the bookmarks one by one. That loop touches only the local list, so the state is checked once
// after it.
QCoro::Task<void> PdfState::addPdfFilesByPaths(QStringList paths, LimitCallback limit, AddedCallback added,
                                               PasswordCallback password) {
    QList<PdfFile> candidates;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isFile()) {
            continue;
        }
        PdfFile file = PdfFile::fromPath(path);
        if (!file.name.toLower().endsWith(QLatin1String(".pdf"))) {
            continue;
        }
        candidates << file;
    }
    QPointer<ImageState> guard = self();
    for (PdfFile& file : candidates) {
        auto bookmark = MacosSecurityBookmark::createBookmark(file.path);
        file.bookmarkData = co_await std::move(bookmark);
    }
    if (!guard) {
        co_return;
    }
    co_await registerPdfFiles(std::move(candidates), std::move(limit), std::move(added), std::move(password));
}

QCoro::Task<void> PdfState::renderPdfFileWithPassword(PdfFile file, PasswordCallback password, PdfPageSink sink) {
    PdfPasswordProvider provider;
    if (password) {
        provider = [password, file]() -> QCoro::Task<std::optional<QString>> { return password(file); };
    }
    if (pdfUtils_) {
        QCoro::connect(disposeDocument(std::move(pdfUtils_)), QCoreApplication::instance(), [] {});
    }
    auto utils = std::make_shared<PdfUtils>(file.path, std::move(provider));
    // The member lets close() or the next file dispose of the document, while the local pointer
    // keeps the object alive for the rendering below.
    pdfUtils_ = utils;
    QPointer<ImageState> guard = self();
    try {
        auto rendering = utils->renderPdfPagesInTurn(std::move(sink));
        co_await std::move(rendering);
    } catch (...) {
        if (guard) {
            // The password dialog of this file is closed on failure as well as on success; the
            // error then goes on to the caller, which reports it.
            closePdfPasswordDialog(file.id);
        }
        throw;
    }
    if (guard) {
        closePdfPasswordDialog(file.id);
    }
}

namespace {

// What one session of prepareEditSessionForPdfFiles has added so far.
struct PdfSessionPages {
    int count = 0;         // pages added, of every file
    QSet<QString> ofFile;  // ids of the pages of the file being rendered
};

}  // namespace

// Renders the files at the given rows one after another and adds their pages as they arrive. It
// passes through a check against double starts, a lock shared by the sessions, the rendering loop,
// an optional cut into labels and a final rebuild. A close raises openRun_, which ends the session
// at its next check.
QCoro::Task<void> PdfState::prepareEditSessionForPdfFiles(QList<int> positions, PasswordCallback password,
                                                          FileCallback onPdfFileRemoved) {
    if (positions.isEmpty()) {
        co_return;
    }
    // A session asked for while another one of the same opening is under way or waiting (a second
    // press on a file row before the first has shown its pages) would add every page again: it adds
    // nothing. After a close, a new session waits for the one before to wind down.
    if (sessionOpening_ == openRun_) {
        co_return;
    }
    QPointer<PdfState> guard(this);
    // A close from now on ends this session; sessions run one after another, so that the pages of
    // two of them never interleave.
    const int opening = openRun_;
    sessionOpening_ = opening;
    struct SessionEnd {
        QPointer<PdfState> state;
        int opening;
        ~SessionEnd() {
            // Runs on every way out of the coroutine. The mark is cleared only while it is still
            // this session's: if a close raised openRun_ from 0 to 1 and a new session wrote 1,
            // the end of session 0 leaves that 1 alone.
            if (state && state->sessionOpening_ == opening) {
                state->sessionOpening_ = -1;
            }
        }
    } const sessionEnd{guard, opening};
    showLoading();
    // While the helper starts: OpenCV's own start, which the first page's dithering would wait for.
    auto warming = runOnWorker([] {
        CvImageUtils::warmUpSync();
        return true;
    });
    QCoro::connect(std::move(warming), QCoreApplication::instance(), [](bool) {});
    // Declared outside the try block so that the lock is held until the whole session ends, not
    // just until it has been obtained.
    AsyncMutex::Guard turn;
    try {
        auto waiting = sessionTurn_.scopedLock();
        turn = co_await std::move(waiting);
    } catch (const std::exception&) {
        co_return;  // the workspace went while this session waited
    }
    if (!guard) {
        co_return;
    }
    // Any rebuild still running stops at its next item: the first page comes first. The rebuild at
    // the end brings every page up to date.
    const int generation = taskExecutor().nextGen();
    auto added = std::make_shared<PdfSessionPages>();
    std::optional<FnskuType> candidate;
    bool agreement = true;
    for (int position : positions) {
        if (!guard || opening != openRun_) {
            break;
        }
        // Tested for each file, because rows can be removed while an earlier file is being
        // rendered.
        if (!isValidPdfIndex(position)) {
            continue;
        }
        const PdfFile file = pdfFiles_.value().at(position);
        if (!QFileInfo::exists(file.path)) {
            if (onPdfFileRemoved) {
                onPdfFileRemoved(file);
            }
            continue;
        }
        const std::optional<FnskuType> detected = FnskuUtil::getFnskuTypeFromFileName(file.name);
        if (!candidate) {
            // Agreement never returns to true once lost. Names that give X, Y, X leave X as the
            // candidate again, but no layout is set at the end.
            candidate = detected;
        } else if (detected != candidate) {
            candidate.reset();
            agreement = false;
        }
        added->ofFile.clear();
        // Every page is added as it arrives; the first page of the session is dithered before it is
        // shown, and the loading indicator goes with it.
        PdfPageSink sink = [guard, opening, generation, file, added](NpPdfPage page, DecodedPicture pixels, int,
                                                                     int) -> QCoro::Task<bool> {
            auto* state = qobject_cast<PdfState*>(guard.data());
            if (!state || opening != state->openRun_) {
                co_return false;
            }
            const bool first = added->count == 0;
            // The pixels go into the cache before the dithering below, which looks there first and
            // so need not decode the page again.
            state->decodedPictures()->insert(page.image.fileBytes, std::move(pixels), first);
            PdfDitherSettings current = state->pdfSettings();
            ImageDitherResultPtr result;
            if (first) {
                try {
                    auto dither = resolvePdfDitherResult(current, page.image, std::nullopt,
                                                         DecodedPictureUse{state->decodedPictures(), true});
                    result = co_await std::move(dither);
                } catch (const std::exception& error) {
                    // Shown undithered: the rebuild at the end tries again.
                    AppLogger::error(QStringLiteral("Dithering the first PDF page failed"), &error);
                }
                // Fetched again after the wait, because the state may have gone or been closed
                // during the dithering.
                state = qobject_cast<PdfState*>(guard.data());
                if (!state || opening != state->openRun_) {
                    co_return false;
                }
                if (!state->taskExecutor().isCurrent(generation)) {
                    result = nullptr;  // made under settings that have changed since
                    current = state->pdfSettings();
                }
            }
            PDFImageContentItem item = PDFImageContentItem::create(page.image, file, current, result);
            // The id is noted before the item is moved into the list; the error branch below needs
            // it to take back the pages of a file that fails halfway.
            added->ofFile.insert(item.id());
            ++added->count;
            state->appendPdfItem(std::move(item));
            if (first) {
                state->hideLoading();
            }
            co_return true;
        };
        try {
            auto rendering = renderPdfFileWithPassword(file, password, std::move(sink));
            co_await std::move(rendering);
        } catch (const std::exception& error) {
            AppLogger::error(QStringLiteral("渲染PDF文件失败: ") + file.path, &error);
            AppToast::error(
                translateWithArgs(QStringLiteral("Failed to open %s, please try re-importing"), {file.displayName}));
            // A file whose pages cannot all be rendered adds none of them.
            if (guard && opening == openRun_) {
                removeItemsById(added->ofFile);
            }
        }
    }
    if (!guard) {
        co_return;
    }
    // The count still includes pages that were removed after a failure, so the list itself is
    // tested as well.
    if (added->count == 0 || isEmpty() || opening != openRun_) {
        if (sessionOpening_ == opening) {
            hideLoading();  // unless a newer session shows it
        }
        co_return;
    }
    // A layout chosen before stays in force; the one guessed from the file names only fills the
    // gap.
    if (!hasFnskuType() && candidate && agreement) {
        co_await setFnskuTypeAsync(candidate);
        if (!guard) {
            co_return;
        }
    }
    rebuildAllByOrder();
}

// ---------------------------------------------------------------- lifecycle

void PdfState::resetPdfState() {
    // Written straight to the values instead of through applyAiCrop() and applyRotateOptions(), so
    // no reapply starts from here.
    isAiCrop_.setValue(pdfConfig_.initialSettings.isAi);
    rotateOptions_.setValue(pdfConfig_.initialSettings.rotateOptions);
    fnskuType_.setValue(std::nullopt);
}

void PdfState::restorePdfState() {
    // Cut labels never stay as pages to be cut again as whole sheets.
    if (hasFnskuType() && !originalImageItems_.isEmpty()) {
        // Has to come before resetPdfState(), which clears the layout that the condition above
        // tests.
        setPdfItems(originalImageItems_);
        currentIndex().setValue(0);
    }
    ++cutRun_;
    resetPdfState();
    originalImageItems_.clear();
    const PdfDitherSettings current = pdfSettings();
    for (int i = 0; i < printList().size(); ++i) {
        PDFImageContentItem page = pdfItemAt(i);
        page.fnskuType.reset();
        page.cropTransformTemplate.reset();
        // Asked after the template is cleared and the settings are reset, as both enter into the
        // answer. A result that still fits is kept.
        if (page.item.currentResult() && page.needsRebuild(current)) {
            page.item = page.item.clearCurrentResult(current);
        }
        pages_.insert(page.id(), page);
        replaceItemAt(i, page.item);
    }
    restoreImageState();
}

void PdfState::close() {
    // Both counters go up first, so cuts and sessions that are still waiting find themselves
    // outdated when they resume.
    ++cutRun_;
    ++openRun_;
    ImageState::close();
    resetPdfState();
    if (pdfUtils_) {
        QCoro::connect(disposeDocument(std::move(pdfUtils_)), QCoreApplication::instance(), [] {});
        pdfUtils_.reset();
    }
    originalImageItems_.clear();
    pages_.clear();
}

// ---------------------------------------------------------------- session

PdfSessionManager::PdfSessionManager()
    : SessionControllerRegistry(QStringLiteral("__pdf_default__"), [](const PdfStateConfig& config, const QString&) {
          // Each session gets a state of its own from the configuration; the second argument is
          // not used.
          return std::make_shared<PdfState>(config);
      }) {}

namespace {
std::unique_ptr<PdfSessionManager>& pdfSessionHolder() {
    // Created at the first call. Returning a reference to the pointer lets instance() fill and
    // resetInstance() empty the same holder.
    static std::unique_ptr<PdfSessionManager> manager;
    return manager;
}
}  // namespace

PdfSessionManager& PdfSessionManager::instance() {
    auto& m = pdfSessionHolder();
    // There is no lock around the test and the creation, so calls have to come from one thread.
    if (!m) {
        m = std::make_unique<PdfSessionManager>();
    }
    return *m;
}

// References obtained from instance() earlier are invalid after this; the next call builds a new
// manager.
void PdfSessionManager::resetInstance() { pdfSessionHolder().reset(); }

}  // namespace qp
