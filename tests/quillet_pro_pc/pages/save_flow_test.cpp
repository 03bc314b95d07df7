// The save flow of a label tab, pressed through the real dialogs, overlay and toasts offscreen. The
// tab's editor is a small one over a real CanvasState whose capture paints the item boxes into a
// PNG; templates go to a real database file and real folders; uploads to the loopback server.
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QUuid>
#include <cmath>

#include "fluxon_component/async/dependency_container.h"
#include "fluxon_module/canvas/canvas_state.h"
#include "fluxon_module/canvas/draw_attributes_list.h"
#include "quillet_pro_pc/core/app_blocs.h"
#include "quillet_pro_pc/core/database/canvas_info_dao.h"
#include "quillet_pro_pc/core/main_tab/main_tab_bloc.h"
#include "quillet_pro_pc/core/pattern_data_type.h"
#include "quillet_pro_pc/document/canvas_info_model_provider.h"
#include "quillet_pro_pc/document/canvas_save_editor.h"
#include "quillet_pro_pc/document/canvas_save_utils.h"
#include "quillet_pro_pc/document/edit_save_template_state.h"
#include "quillet_pro_pc/document/excel/excel_state_link.h"
#include "quillet_pro_pc/l10n/translate_keys.h"
#include "quillet_pro_pc/widgets/buttons/app_button.h"
#include "quillet_pro_pc/widgets/dialog/dialog_frame.h"
#include "quillet_pro_pc/widgets/image_picker/pc_image_picker_util.h"
#include "quillet_pro_pc/widgets/text_field/app_text_field.h"
#include "template_fixture.h"
#include "template_open_policy/template_reader_policy.h"

namespace qp::test {
namespace {

// The editor side of a tab: items from the tab's CanvasState, the document built like the editor
// builds it, a capture that paints each item's box black on white.
class BoxesEditor : public CanvasSaveEditor {
  public:
    // Shares ownership of the tab's canvas and save state, so both live at least as long as the
    // editor.
    BoxesEditor(std::shared_ptr<CanvasState> canvas, std::shared_ptr<EditSaveTemplateState> state)
        : canvas_(std::move(canvas)), state_(std::move(state)) {}

    // Selection is dropped because this list goes into the saved document and into the comparison
    // with the saved baseline; selecting an item must not count as a change.
    QList<DrawAttributeItem> outputDrawList() override {
        return DrawAttributesList::clearSelection(canvas_->showDrawList());
    }
    // Builds a new document on each call from the current label size and items. Version, author,
    // creation time and system details are carried over from the document the tab was opened with.
    // The hook runs last, so a test can alter the finished document.
    PatternModel patternModel() override {
        const auto& state = state_;
        const PatternModel& opened = state->argument().patternModel;
        PatternModel document =
            PatternModel::draw(CanvasInfoModelArg::canvasInfoBaseModel(state->canvasInfoModel()), outputDrawList(),
                               {.appVersion = opened.appVersion,
                                .author = opened.author,
                                .createTime = opened.createTime,
                                .systemType = opened.systemType,
                                .systemVersion = opened.systemVersion});
        if (documentHook) {
            documentHook(document);
        }
        return document;
    }
    QCoro::Task<void> rotateBgImage() override {
        // The canvas, the angle and the state are held in locals, which live in the coroutine
        // frame and stay valid across the awaits without going through the editor.
        const auto canvas = canvas_;
        const double angle = canvas->canvasRotateAngle();
        const auto state = state_;
        auto rotation = state->rotateBgImage(angle);
        co_await std::move(rotation);
        // Recording comes after the rotation, so the stored size is the turned one. An unrotated
        // label adds no record here.
        if (angle != 0) {
            auto record = addCanvasInfoModel(state->canvasInfoModel());
            co_await std::move(record);
        }
        // The direction is reset once the background itself has been turned; leaving it would turn
        // the label again at the next save.
        canvas->resetDirection();
    }
    // Pixels per label unit for the thumbnail: a 40 by 30 label is expected to give a picture of
    // 160 by 120.
    double initScale() const override { return 4; }
    QCoro::Task<QByteArray> captureWidget(QList<DrawAttributeItem> items, CanvasGeometry geometry,
                                          double pixelRatio) override {
        // Rounding up keeps a fractional last row or column inside the picture: a width of 10.2 at
        // ratio 4 gives 40.8 and so 41 pixels.
        QImage image(int(std::ceil(geometry.width * pixelRatio)), int(std::ceil(geometry.height * pixelRatio)),
                     QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        for (const DrawAttributeItem& item : items) {
            painter.fillRect(QRectF(item.origin * pixelRatio, item.size * pixelRatio), Qt::black);
        }
        // Painting is ended before the picture is copied and encoded, so no painter is still
        // active on it.
        painter.end();
        captures << image;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        co_return png;
    }
    QCoro::Task<std::optional<CanvasInfoData>> addCanvasInfoModel(CanvasInfoData row) override {
        // Keeps the row as the caller passed it, before the background bytes are taken out for the
        // database, so tests can check what was handed over.
        addedSizes << row;
        auto store = CanvasInfoModelProvider::insertOrUpdateModel(
            CanvasInfoModelArg::useToDbModel(CanvasInfoModelArg::removeBgImageBytes(row)), true);
        co_return co_await std::move(store);
    }

    QList<QImage> captures;
    QList<CanvasInfoData> addedSizes;
    // Empty unless a test sets it. It runs on each patternModel() call from then on, so setting it
    // after open() leaves the baseline as it was.
    std::function<void(PatternModel&)> documentHook;

  private:
    std::shared_ptr<CanvasState> canvas_;
    std::shared_ptr<EditSaveTemplateState> state_;
};

// A spreadsheet state that belongs to one tab and records the rows put on its canvas.
class OneSheet : public ExcelStateLink {
  public:
    explicit OneSheet(QString tabId) : tabId_(std::move(tabId)) {}
    // Answers for one tab id, so a save in another tab would not take its row from this sheet.
    bool belongsTo(const QString& tabId) const override { return tabId == tabId_; }
    bool hasExcel() const override { return true; }
    bool hasBindings() const override { return true; }
    bool hasCurrentRow() const override { return true; }
    // A fixed row, not zero, so that a default value cannot pass for it in the checks.
    int currentRow() const override { return 3; }
    // Records the call and leaves the canvas alone.
    void applyRowToCanvas(int rowIndex, const QString& tabId, CanvasState&) override {
        applied << qMakePair(rowIndex, tabId);
    }
    QList<QPair<int, QString>> applied;

  private:
    QString tabId_;
};

// The parts of one opened tab. Copies share the same objects, so the one a test holds and the one
// in tabs_ see the same changes.
struct OpenTab {
    std::shared_ptr<AppTabLabelData> tab;
    std::shared_ptr<EditSaveTemplateState> state;
    std::shared_ptr<CanvasState> canvas;
    std::shared_ptr<BoxesEditor> editor;
    std::shared_ptr<CanvasSaveUtils> utils;
    QString id() const { return tab->tabID(); }
};

// Runs CanvasSaveUtils against a real window. A test opens a tab with open(), starts a save and
// keeps its task, works the dialogs with press(), pressClose() or enterName(), and then calls
// finish(). What the flow did is read from closed, rows(), the toasts and the requests the server
// received.
class SaveFlowTest : public TemplateFixture {
  protected:
    void SetUp() override {
        TemplateFixture::SetUp();
        // The global pointer refers to a member of this fixture, so TearDown has to clear it
        // before the fixture is destroyed.
        AppBlocs::setGlobal(&blocs_);
        // Stands in for the main window's handler: a close request is noted in closed and reported
        // as handled, but the tab is not removed. The tests can thus go on saving with a tab that
        // was already "closed". Other intents are declined.
        Actions::setHandler(&window_, [this](const std::any& intent) {
            if (const auto* close = std::any_cast<CloseFileIntent>(&intent)) {
                closed << std::dynamic_pointer_cast<AppTabLabelData>(close->tab);
                return true;
            }
            return false;
        });
        server.route("POST", "/api/printer/template/addUserTemplate", [this](const RecordedRequest& r) {
            // A form with an id is an update and gets the same id back. One without makes a new
            // template and is numbered "cloud-1", "cloud-2" and so on, so the counter advances for
            // new ones alone.
            const MultipartPart* id = r.part("id");
            const std::string cloudId = id ? id->data.toStdString() : "cloud-" + std::to_string(++uploads_);
            // Like the server, the answer carries the common template id the form sent.
            const MultipartPart* common = r.part("commonTemplateId");
            return recordAnswer(Json{{"id", cloudId},
                                     {"shapeType", 2},
                                     {"createTimestamp", "5"},
                                     {"commonTemplateId", common ? Json(common->data.toStdString()) : Json(nullptr)},
                                     {"templatePath", "https://e.invalid/" + cloudId + ".json"},
                                     {"imagePath", "https://e.invalid/" + cloudId + ".png"}});
        });
        TranslationScope::setRootViewMounted(true);
    }

    void TearDown() override {
        TranslationScope::setRootViewMounted(false);
        // The sheet link, the dependency container, the window's handler and the global blocs all
        // outlive a test, so each is put back here to keep the next test from meeting this one's
        // objects.
        ExcelStateLink::install(nullptr);
        // The canvases are closed while tabs_ still holds them; clearing the list first could
        // already have destroyed them.
        for (const OpenTab& t : tabs_) {
            t.canvas->onClose();
        }
        tabs_.clear();
        DependencyContainer::instance().reset();
        Actions::setHandler(&window_, {});
        AppBlocs::setGlobal(nullptr);
        TemplateFixture::TearDown();
    }

    // Opens a tab the way the editor does: builds its save state, items and editor; a template
    // opened from a list gets its document as the saved baseline.
    OpenTab open(EnterEditType type, PatternData row, PatternModel document, QList<DrawAttributeItem> items) {
        OpenTab t;
        t.tab = std::make_shared<AppTabLabelData>(type, row, std::make_shared<const PatternModel>(document));
        blocs_.mainTabBloc().add(MainTabCreateLabelTab{t.tab});
        // The bloc handles the event later, so the tab is waited for before anything relies on its
        // being in the list.
        EXPECT_TRUE(spinUntil([&] { return blocs_.mainTabBloc().state().tabs->contains(t.tab); }));
        t.state = std::make_shared<EditSaveTemplateState>(CanvasArgItem{type, row, document});
        // Fills the state from its argument and may run once only: a second call throws
        // StateError. The editor's patternModel() reads this state, so it has to come first.
        t.state->onInit();
        t.state->enterCanvasDrawType.setValue(type);
        t.canvas = CanvasState::create();
        t.canvas->initDrawList(items);
        t.editor = std::make_shared<BoxesEditor>(t.canvas, t.state);
        // A new label has no baseline and counts as never saved. For the others the baseline is
        // built by the editor from the items given, not taken from the document argument, so both
        // sides of a later comparison are made in the same way.
        if (type != EnterEditType::create) {
            t.state->prePatternModel.setValue(t.editor->patternModel());
        }
        t.utils = std::make_shared<CanvasSaveUtils>(t.id(), t.state, t.canvas, t.editor);
        tabs_ << t;
        return t;
    }

    // The method is const while the request takes a plain QWidget pointer, hence the cast.
    SaveDataItem request(SaveActionType action) const { return SaveDataItem{const_cast<QWidget*>(&window_), action}; }

    // Waits up to 20 s for a dialog, since a save task gets there through the event loop. After
    // that it returns null, which callers have to check. dialogs() is the check that does not
    // wait.
    DialogRoute* dialog() {
        spinUntil([] { return RootNavigator::instance().top() != nullptr; }, std::chrono::seconds(20));
        return RootNavigator::instance().top();
    }
    // The named control of the dialog on top, once it is shown.
    template <typename W>
    W* find(const char* name) {
        W* found = nullptr;
        spinUntil(
            [&] {
                // The top route is looked up again on each poll, because one dialog may give way
                // to the next, as "Tip" does to "Rename". A route that is no longer open is
                // skipped, so a control of a closing dialog is not returned.
                DialogRoute* route = RootNavigator::instance().top();
                found = route && route->isOpen() ? route->findChild<W*>(QString::fromLatin1(name)) : nullptr;
                return found != nullptr;
            },
            std::chrono::seconds(20));
        return found;
    }
    void press(const char* name) {
        AppButton* button = find<AppButton>(name);
        // ASSERT leaves this helper but not the calling test, which goes on and then waits in
        // finish() until its limit.
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
    void pressClose() {
        // The first dialog() call waits for the dialog, the second fetches it again for the
        // search.
        auto* bar = dialog() ? dialog()->findChild<PDialogAppBar*>() : nullptr;
        ASSERT_NE(bar, nullptr);
        QTest::mouseClick(bar->closeButton(), Qt::LeftButton, {}, bar->closeButton()->rect().center());
    }
    void enterName(const QString& name) {
        auto* field = find<AppTextField>("inputField");
        ASSERT_NE(field, nullptr);
        // Types through real key events, which need the focus. The text is added to what the field
        // already holds, so the result equals the name only when the prompt starts empty.
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), name);
        press("confirmButton");
    }
    // Runs the event loop until the save has ended, since its dialogs and uploads need it, and
    // then consumes the task by moving from it. A dialog nobody answers shows up here as a failure
    // after 30 s.
    static void finish(QCoro::Task<void>& task) {
        ASSERT_TRUE(spinUntil([&] { return task.isReady(); }, std::chrono::seconds(30)));
        await(std::move(task));
    }
    static int dialogs() { return int(RootNavigator::instance().routes().size()); }

    AppBlocs blocs_;
    QList<std::shared_ptr<AppTabLabelData>> closed;
    QList<OpenTab> tabs_;
    int uploads_ = 0;
};

// The default empty ids describe a template known neither locally nor in the cloud. The 40 by 30
// size is what the thumbnail check relies on.
PatternData namedRow(const QString& name, const QString& localId = {}, const QString& cloudId = {}) {
    PatternData row;
    row.name = name;
    row.localId = localId;
    row.cloudId = cloudId;
    row.width = 40;
    row.height = 30;
    return row;
}

TEST_F(SaveFlowTest, ReadOnlyTemplatesAreNeverSavedAndStayOpen) {
    PatternModel document = documentWith({textItem("a", "x")});
    TemplateCompatResult danger;
    // The danger level alone makes the document read-only; a warning would still allow saving, as
    // the table below shows.
    danger.level = TemplateCompatLevel::danger;
    document.compat = danger;
    const OpenTab t = open(EnterEditType::localMinePattern, namedRow("ro", "77"), document, {textItem("a", "changed")});
    // Both entrances, save() and saveAs(), have to refuse. The toast is cleared in between so that
    // the second round cannot pass on the first one's text.
    for (int i = 0; i < 2; ++i) {
        clearToast();
        auto task = i == 0 ? t.utils->save(true, request(SaveActionType::backSave), t.tab)
                           : t.utils->saveAs(request(SaveActionType::save), t.tab);
        finish(task);
        EXPECT_EQ(toastText(), "This template is read-only and cannot be saved.");
    }
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_EQ(dialogs(), 0);
    EXPECT_TRUE(rows().empty());

    // The write-side result wins over the inspection result; without either nothing is read-only.
    struct Case {
        std::optional<TemplateCompatLevel> compat;
        std::optional<TemplateCompatLevel> writeCompat;
        bool readOnly;
    };
    // In the first case a blocked inspection is overruled by an ok write result, and in the second
    // a danger write result overrules an ok inspection. Without a write result the inspection
    // decides: blocked is read-only, warning is not.
    for (const Case& c :
         {Case{TemplateCompatLevel::blocked, TemplateCompatLevel::ok, false},
          Case{TemplateCompatLevel::ok, TemplateCompatLevel::danger, true},
          Case{TemplateCompatLevel::blocked, std::nullopt, true},
          Case{TemplateCompatLevel::warning, std::nullopt, false}, Case{std::nullopt, std::nullopt, false}}) {
        PatternModel d = documentWith({});
        if (c.compat) {
            d.compat.emplace();
            d.compat->level = *c.compat;
        }
        if (c.writeCompat) {
            d.writeCompat.emplace();
            d.writeCompat->level = *c.writeCompat;
        }
        EXPECT_EQ(EditSaveTemplateState(CanvasArgItem{EnterEditType::create, {}, d}).isReadOnly(), c.readOnly);
    }
}

TEST_F(SaveFlowTest, ClosingAnEmptyNewLabelClosesWithoutAnyDialog) {
    const OpenTab t = open(EnterEditType::create, namedRow(""), documentWith({}), {});
    // An ordinary save of the empty label must do nothing visible and keep the tab; the same call
    // with backSave is what closes it.
    auto plain = t.utils->save(false, request(SaveActionType::save), t.tab);
    finish(plain);
    EXPECT_TRUE(closed.isEmpty());
    auto closing = t.utils->save(false, request(SaveActionType::backSave), t.tab);
    finish(closing);
    // Comparing whole lists shows that the close was asked for once and for this very tab.
    EXPECT_EQ(closed, QList<std::shared_ptr<AppTabLabelData>>{t.tab});
    EXPECT_EQ(dialogs(), 0);
}

TEST_F(SaveFlowTest, FirstSaveDialogOfANewLabel) {
    const OpenTab t = open(EnterEditType::create, namedRow(""), documentWith({}), {textItem("a", "new")});
    // The close button keeps the tab.
    auto kept = t.utils->save(true, request(SaveActionType::backSave), t.tab);
    ASSERT_NE(dialog(), nullptr);
    // A click beside the dialog must not answer it, because its three answers differ: the close
    // button keeps the tab, cancel drops the label and confirm saves it.
    EXPECT_FALSE(dialog()->barrierDismissible());
    EXPECT_EQ(PDialog::shownTitle(dialog()), "Tip");
    pressClose();
    finish(kept);
    EXPECT_TRUE(closed.isEmpty());

    // Cancel closes without saving.
    auto cancelled = t.utils->save(true, request(SaveActionType::backSave), t.tab);
    press("cancelButton");
    finish(cancelled);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_TRUE(rows().empty());
    // The template folder may exist already, but nothing may have been written into it.
    EXPECT_FALSE(QFileInfo::exists(absolute(QStringLiteral("template"))) &&
                 !QDir(absolute(QStringLiteral("template"))).isEmpty());

    // Save asks for a name (the label has none), saves under a random UUID and closes.
    closed.clear();
    auto saved = t.utils->save(true, request(SaveActionType::backSave), t.tab);
    // Confirming the "Tip" dialog leads on to the name prompt. The task stays pending across both
    // dialogs, so finish() follows after the name.
    press("confirmButton");
    ASSERT_NE(find<AppTextField>("inputField"), nullptr);
    EXPECT_EQ(PDialog::shownTitle(dialog()), "Rename");
    EXPECT_EQ(find<AppTextField>("inputField")->lineEdit()->placeholderText(),
              "Please input template name");  // its English text
    enterName(QStringLiteral("My label"));
    finish(saved);
    EXPECT_EQ(toastText(), "Save Successful");
    EXPECT_EQ(closed.size(), 1);
    EXPECT_FALSE(SmartDialog::isLoadingShown());

    const PatternData record = t.state->patternDataModel.value();
    // QUuid gives a null value for text it cannot parse, so the next two checks show that the
    // folder name is a well-formed random UUID.
    const QUuid folder(record.localId);
    EXPECT_FALSE(folder.isNull());
    EXPECT_EQ(folder.version(), QUuid::Random);
    EXPECT_EQ(record.name, "My label");
    EXPECT_EQ(record.lTemplatePath, TemplateFilePaths::documentRelativePath(record.localId));
    EXPECT_TRUE(t.state->isSavePattern.value());
    // The save must set a new baseline equal to the current items. The second close further down
    // depends on it: it finds no difference and asks nothing.
    ASSERT_TRUE(t.state->prePatternModel.value());
    EXPECT_EQ(t.state->prePatternModel.value()->drawInfo, t.editor->outputDrawList());
    // Uploaded as a new cloud template, and the record took its cloud id.
    ASSERT_EQ(server.requests().size(), 1u);
    // The form carries no id because the label was not in the cloud yet, and this is why the
    // server answers with "cloud-1".
    EXPECT_EQ(server.requests()[0].part("id"), nullptr);
    EXPECT_EQ(record.cloudId, "cloud-1");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].localId, record.localId);
    EXPECT_EQ(rows()[0].cloudId, "cloud-1");
    // The thumbnail is the capture.
    ASSERT_EQ(t.editor->captures.size(), 1);
    const QImage thumbnail = QImage::fromData(readFile(absolute(*record.lImagePath)), "PNG");
    // 40 by 30 units at scale 4. The pixel at (8, 8) lies inside the text item's box and is black;
    // the one at (150, 110) lies outside and keeps the white ground.
    EXPECT_EQ(thumbnail.size(), QSize(160, 120));
    EXPECT_EQ(thumbnail.pixelColor(8, 8), QColor(Qt::black));
    EXPECT_EQ(thumbnail.pixelColor(150, 110), QColor(Qt::white));
    QDir().mkpath(QStringLiteral(QP_ARTIFACT_DIR));
    thumbnail.save(QStringLiteral(QP_ARTIFACT_DIR "/save_flow_thumbnail.png"));
    // The main window's tab now carries the saved template.
    EXPECT_TRUE(spinUntil([&] {
        const int index = blocs_.mainTabBloc().state().findLabelTabWithLocalId(record.localId);
        return index > 0;
    }));

    // Closing again: no first-save dialog, and nothing changed.
    closed.clear();
    auto again = t.utils->save(true, request(SaveActionType::backSave), t.tab);
    finish(again);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(dialogs(), 0);
}

TEST_F(SaveFlowTest, WhileAnExpiredSessionEndsCancelKeepsTheNewLabelOpen) {
    const OpenTab t = open(EnterEditType::create, namedRow(""), documentWith({}), {textItem("a", "new")});
    SaveDataItem ending = request(SaveActionType::backSave);
    // Changes what the cancel button means. In the test above the same button of the same dialog
    // closed the tab without saving; with this flag the tab has to stay.
    ending.cancelKeepsTab = true;
    auto cancelled = t.utils->save(true, ending, t.tab);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(PDialog::shownTitle(dialog()), "Tip");
    press("cancelButton");
    finish(cancelled);
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(dialogs(), 0);
}

TEST_F(SaveFlowTest, ClosingALocalTemplate) {
    const OpenTab t = open(EnterEditType::localMinePattern, namedRow("Local", "1700000000000001"),
                           documentWith({textItem("a", "x")}), {textItem("a", "x")});
    // Unchanged: closes at once.
    auto unchanged = t.utils->save(true, request(SaveActionType::backSave), t.tab);
    finish(unchanged);
    EXPECT_EQ(closed.size(), 1);

    // Changed: the sheet; "Do not save" closes without writing, the close button keeps the tab.
    closed.clear();
    // Makes the canvas differ from the baseline taken in open(). The item stays there through the
    // following steps, so each further close asks again until "Save" is pressed.
    t.canvas->putItem(false, textItem("b", "added"));
    auto sheet = t.utils->save(true, request(SaveActionType::backSave), t.tab);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(static_cast<DialogSurface*>(dialog()->surface())->box()->size(), QSize(540, 200));
    EXPECT_NE(find<AppButton>("saveButton"), nullptr);
    EXPECT_NE(find<AppButton>("saveAsButton"), nullptr);
    press("doNotSaveButton");
    finish(sheet);
    EXPECT_EQ(closed.size(), 1);
    // The tab was closed, yet no record may have been written.
    EXPECT_TRUE(rows().empty());

    closed.clear();
    auto stays = t.utils->save(true, request(SaveActionType::backSave), t.tab);
    pressClose();
    finish(stays);
    EXPECT_TRUE(closed.isEmpty());

    // "Save" writes into the template's own folder and closes.
    auto saving = t.utils->save(true, request(SaveActionType::backSave), t.tab);
    press("saveButton");
    finish(saving);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(toastText(), "Save Successful");
    // An existing local template keeps its id and folder; a first save or a "save as" would have
    // given a new one.
    EXPECT_EQ(t.state->patternDataModel.value().localId, "1700000000000001");
    EXPECT_TRUE(QFileInfo(absolute(QStringLiteral("template/1700000000000001/pattern_data.json"))).isFile());
}

TEST_F(SaveFlowTest, OnlyARunningClockClosesWithoutAPrompt) {
    VEKDateItem date;
    // The real-time flag is what this test turns on: the date shown by such an item moves by
    // itself, so a new time is no edit by the user.
    date.isRealTime = true;
    date.ymdDateTime = LabelDateTime{QDateTime(QDate(2024, 1, 1), QTime(1, 0)), 0};
    date.hmsDateTime = date.ymdDateTime;
    DrawAttributeItem clock =
        ItemInit::drawAttributeItemDef(EditType::date, {30, 5}, {0, 0}, {.textItem = VEKTextItem{}, .dateItem = date});
    // Matches the unselected state that outputDrawList() produces.
    clock.selected = false;
    const OpenTab t = open(EnterEditType::localMinePattern, namedRow("Clock", "1700000000000002"), documentWith({}),
                           {textItem("a", "x"), clock});
    // Moves the date part from 01:00 to 02:00 on the same day and touches nothing else, so a
    // prompt could come from the clock alone.
    VEKDateItem later = date;
    later.ymdDateTime = LabelDateTime{QDateTime(QDate(2024, 1, 1), QTime(2, 0)), 0};
    const auto canvas = t.canvas;
    // The clock was opened as the second item, so last() is the one that changes.
    canvas->upDateDrawItem(false, canvas->items().last(), std::nullopt, {.dateItem = later});
    auto closing = t.utils->save(true, request(SaveActionType::backSave), t.tab);
    finish(closing);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(dialogs(), 0);
}

TEST_F(SaveFlowTest, SaveAsOfACloudTemplateMakesANewCloudTemplate) {
    PatternData row = namedRow("Cloud", QString(), QStringLiteral("c-1"));
    row.commonTemplateId = QStringLiteral("common-3");
    PatternModel document = documentWith({});
    // A background is supplied so that its absence from the recorded label size further down means
    // something.
    document.canvasInfo.bgImageBytes = pngBytes();
    // The row has a cloud id and no local id, as for a template that was never stored on this
    // machine.
    const OpenTab t = open(EnterEditType::couldMinePattern, row, document, {textItem("a", "x")});
    t.canvas->putItem(false, textItem("b", "more"));

    auto task = t.utils->save(true, request(SaveActionType::backSave), t.tab);
    press("saveAsButton");
    // The name prompt starts empty.
    ASSERT_NE(find<AppTextField>("inputField"), nullptr);
    EXPECT_EQ(find<AppTextField>("inputField")->text(), QString());
    enterName(QStringLiteral("Copy of cloud"));
    finish(task);
    EXPECT_EQ(toastText(), "Save Successful");
    EXPECT_EQ(closed.size(), 1);

    const PatternData record = t.state->patternDataModel.value();
    // "Save as" names its folder with 16 characters, unlike the UUID of a first save, and the name
    // must be one that the file paths accept as a template folder.
    EXPECT_EQ(record.localId.size(), 16);
    EXPECT_TRUE(TemplateFilePaths::isLocalIdFolderName(record.localId));
    EXPECT_EQ(record.name, "Copy of cloud");
    // The link to the common template survives the copy, although the copy gets its own local and
    // cloud ids.
    EXPECT_EQ(record.commonTemplateId, "common-3");
    EXPECT_EQ(record.type, PatternType::mine);
    ASSERT_EQ(server.requests().size(), 1u);
    // The id "c-1" of the opened template must not be sent: with it the server would answer as for
    // an update, and the original would be taken for the copy.
    EXPECT_EQ(server.requests()[0].part("id"), nullptr);
    EXPECT_EQ(server.requests()[0].part("name")->data, "Copy of cloud");
    EXPECT_EQ(record.cloudId, "cloud-1");
    // The label size was recorded in the size list without its background.
    ASSERT_EQ(t.editor->addedSizes.size(), 1);
    EXPECT_FALSE(t.editor->addedSizes[0].bgUint8List);
    EXPECT_EQ(awaitSafe(DatabaseService::instance().canvasInfoDao().getAllCanvasInfo()).size(), 1u);
}

TEST_F(SaveFlowTest, SaveAndSaveAsCommandsOfTheEditor) {
    const OpenTab t = open(EnterEditType::localMinePattern, namedRow("Own", "1700000000000003", QStringLiteral("c-9")),
                           documentWith({}), {textItem("a", "x")});
    // A plain save keeps the tab open and updates the cloud template.
    auto saving = t.utils->save(true, request(SaveActionType::save), t.tab);
    finish(saving);
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_EQ(dialogs(), 0);
    ASSERT_EQ(server.requests().size(), 1u);
    // The known cloud id goes along in the form, which makes this an update and not a second cloud
    // template.
    EXPECT_EQ(server.requests()[0].part("id")->data, "c-9");
    EXPECT_EQ(t.state->patternDataModel.value().localId, "1700000000000003");

    // Save as with an empty name cancels silently.
    auto cancelled = t.utils->saveAs(request(SaveActionType::save), t.tab);
    press("cancelButton");
    finish(cancelled);
    // Still the one record from the plain save before.
    EXPECT_EQ(rows().size(), 1u);

    auto saveAs = t.utils->saveAs(request(SaveActionType::save), t.tab);
    enterName(QStringLiteral("Second"));
    finish(saveAs);
    EXPECT_TRUE(closed.isEmpty());
    // The copy is a second record beside the first, and the tab itself moves over to the copy's
    // new id.
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_NE(t.state->patternDataModel.value().localId, "1700000000000003");
    // The tab is now bound to the new template.
    EXPECT_EQ(t.state->patternDataModel.value().name, "Second");
}

TEST_F(SaveFlowTest, AnUploadFailureAfterTheLocalSaveStillSavesSuccessfully) {
    const OpenTab t = open(EnterEditType::localMinePattern, namedRow("Up", "1700000000000004"), documentWith({}),
                           {textItem("a", "x")});
    // The written document cannot be read back for the upload: the upload raises.
    t.editor->documentHook = [](PatternModel& document) { document.excelBindings = ojson{{"x", 1}}; };
    t.canvas->putItem(false, textItem("b", "y"));
    auto saving = t.utils->save(true, request(SaveActionType::backSave), t.tab);
    press("saveButton");
    finish(saving);
    // The failed upload reports its own error, and the toast on top must still be the success of
    // the local save.
    EXPECT_EQ(errorToasts.size(), 1);
    EXPECT_EQ(toastText(), "Save Successful");
    EXPECT_EQ(closed.size(), 1);
    ASSERT_EQ(rows().size(), 1u);
    // Without an upload the record has no cloud id, and the empty request list shows that the
    // failure came before anything was sent.
    EXPECT_EQ(rows()[0].cloudId, QString());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SaveFlowTest, AFailedRecordWriteKeepsTheTabUnsaved) {
    const OpenTab t = open(EnterEditType::localMinePattern, namedRow("Fail", "1700000000000005"),
                           documentWith({textItem("a", "x")}), {textItem("a", "x")});
    // Copies taken before the attempt, to show afterwards that the failed save left the tab's
    // record and baseline untouched.
    const PatternData before = t.state->patternDataModel.value();
    const auto baseline = t.state->prePatternModel.value();
    t.canvas->putItem(false, textItem("b", "y"));
    rows();  // opens the database (with its tables) before the table is taken away
    // With its table gone the record cannot be written. The template files come earlier in the
    // save, so the failure falls between the two steps.
    raw(QStringLiteral("default_user"))->exec("DROP TABLE \"pattern\"");
    auto saving = t.utils->save(true, request(SaveActionType::backSave), t.tab);
    press("saveButton");
    finish(saving);
    EXPECT_EQ(toastText(), "Save Failed");
    EXPECT_FALSE(SmartDialog::isLoadingShown());
    EXPECT_TRUE(closed.isEmpty());
    // The tab's state may change only after the record is stored. Had it moved on earlier, the
    // next close would find no difference and drop the edit without asking.
    EXPECT_EQ(t.state->patternDataModel.value(), before);
    ASSERT_TRUE(t.state->prePatternModel.value());
    EXPECT_EQ(t.state->prePatternModel.value()->drawInfo, baseline->drawInfo);
    EXPECT_FALSE(t.state->isSavePattern.value());
    // The written files stay; closing still asks.
    EXPECT_TRUE(QFileInfo(absolute(QStringLiteral("template/1700000000000005/pattern_data.json"))).isFile());
    auto closing = t.utils->save(true, request(SaveActionType::backSave), t.tab);
    // This button belongs to the sheet for changed templates, so finding it shows that the edit
    // still counts as unsaved.
    ASSERT_NE(find<AppButton>("doNotSaveButton"), nullptr);
    pressClose();
    finish(closing);
}

TEST_F(SaveFlowTest, ARotatedLabelTurnsItsBackgroundAndTheSpreadsheetRowIsShown) {
    // A picture of unequal sides, so a quarter turn shows in its size: 4 by 2 becomes 2 by 4.
    QImage wide(4, 2, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    QByteArray widePng;
    QBuffer buffer(&widePng);
    buffer.open(QIODevice::WriteOnly);
    wide.save(&buffer, "PNG");
    PatternModel document = documentWith({});
    document.canvasInfo.bgImageBytes = widePng;
    const OpenTab t =
        open(EnterEditType::localMinePattern, namedRow("Turn", "1700000000000006"), document, {textItem("a", "x")});
    // The sheet needs the id of the opened tab, so it is made and installed after open() and
    // before the save that asks for it.
    auto sheet = std::make_shared<OneSheet>(t.id());
    ExcelStateLink::install(sheet);
    // Turns the canvas away from direction 0, which gives the save a rotation to work into the
    // background.
    t.canvas->invertCanvasRotateDirection();
    auto saving = t.utils->save(true, request(SaveActionType::save), t.tab);
    finish(saving);
    // Row 3 is put on the canvas exactly once and for this tab.
    EXPECT_EQ(sheet->applied, (QList<QPair<int, QString>>{{3, t.id()}}));
    EXPECT_EQ(t.canvas->canvasRotateDirection().value(), 0);
    const QImage turned = QImage::fromData(*t.state->canvasInfoModel().bgUint8List, "PNG");
    EXPECT_EQ(turned.size(), QSize(2, 4));
    // The turned size was recorded once, by the rotation.
    EXPECT_EQ(t.editor->addedSizes.size(), 1);
    EXPECT_EQ(toastText(), "Save Successful");
}

TEST_F(SaveFlowTest, SaveStateAndLabelSizeSetter) {
    PatternData row = namedRow("First", "1");
    row.bgUint8List = QByteArray("bg");
    PatternModel document = documentWith({});
    document.canvasInfo.bgImageBytes = QByteArray("bg");
    const auto first = std::make_shared<EditSaveTemplateState>(CanvasArgItem{EnterEditType::create, row, document});
    first->onInit();
    EXPECT_EQ(first->patternDataModel.value(), row);
    EXPECT_EQ(first->canvasInfoModel().name, "First");
    EXPECT_EQ(first->canvasInfoModel().bgUint8List, QByteArray("bg"));
    // A second onInit() is an error and not a repeat, so code that shares a state must leave the
    // call to one place.
    EXPECT_THROW(first->onInit(), StateError);
    const auto second = std::make_shared<EditSaveTemplateState>(
        CanvasArgItem{EnterEditType::sharePattern, namedRow("Second"), document});
    // A second state beside the first must take its own row, which shows that the two do not share
    // their values.
    second->onInit();
    EXPECT_EQ(second->patternDataModel.value().name, "Second");

    // Edits a copy; nothing in the state changes until the setter is called with it.
    CanvasInfoData size = second->canvasInfoModel();
    size.name = QStringLiteral("Renamed");
    size.width = 60;
    size.height = 60;
    size.shapeType = CanvasShape::circle;
    second->setCanvasInfoModel(size);
    // Setting the label size writes name, width and the rest through to the template record, so
    // the two cannot drift apart.
    EXPECT_EQ(second->patternDataModel.value().name, "Renamed");
    EXPECT_EQ(second->patternDataModel.value().width, 60);
    EXPECT_FALSE(second->patternDataModel.value().bgUint8List);
    // A circle looks the same in each direction, and the state therefore refuses rotation for it.
    EXPECT_TRUE(second->isCircle());
    EXPECT_FALSE(second->canRotation());
    EXPECT_EQ(second->paperStandardSize(), QSizeF(60, 60));
    // A template opened from a share has not been saved by this user, so it still counts as a
    // first save.
    EXPECT_TRUE(second->isFirstSave());

    // Text forms of the enumerations.
    EXPECT_EQ(kPatternTypeTable.toString(PatternType::mine), "PatternType.mine");
    EXPECT_EQ(kEnterEditTypeTable.toString(EnterEditType::couldMinePattern), "EnterEditType.couldMinePattern");
    EXPECT_EQ(kPatternDataTypeTable.toString(PatternDataType::listLocalMine), "PatternDataType.listLocalMine");
    EXPECT_EQ(kSaveTypeTable.toString(SaveType::saveAs), "SaveType.saveAs");
    EXPECT_EQ(kSaveActionTypeTable.toString(SaveActionType::backSave), "SaveActionType.backSave");
    EXPECT_EQ(kCanvasInfoEnterTypeTable.toString(CanvasInfoEnterType::pic), "CanvasInfoEnterType.pic");
    EXPECT_EQ(kTemplateCompatUpdateAvailabilityTable.toString(TemplateCompatUpdateAvailability::unknown),
              "TemplateCompatUpdateAvailability.unknown");
}

TEST(BackgroundRotationTest, TurnsByQuarterTurnsAndKeepsWhatDoesNotDecode) {
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // One black corner on white tells the directions apart, which the size alone could not: both
    // quarter turns give 2 by 4.
    image.setPixelColor(0, 0, Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QImage right = QImage::fromData(await(Uint8listImageExt::rotateImageDataAsync(png, 90)), "PNG");
    ASSERT_EQ(right.size(), QSize(2, 4));
    // Clockwise: the top-left corner goes to the top-right.
    EXPECT_EQ(right.pixelColor(1, 0), QColor(Qt::black));
    // Counter-clockwise the same corner goes to the bottom-left, which is (0, 3) in a picture 2
    // wide and 4 high.
    EXPECT_EQ(QImage::fromData(Uint8listImageExt::rotateImageData(RotateParams{png, -90}), "PNG").pixelColor(0, 3),
              QColor(Qt::black));
    EXPECT_EQ(QImage::fromData(Uint8listImageExt::rotateImageData(RotateParams{png, 180}), "PNG").size(), QSize(4, 2));
    const QImage slanted = QImage::fromData(Uint8listImageExt::rotateImageData(RotateParams{png, 45}), "PNG");
    // At 45 degrees the frame has to grow to hold the slanted picture: (4 + 2) × 0.707 is about
    // 4.2 on both sides. The bound of 4 leaves room for rounding.
    EXPECT_GE(slanted.width(), 4);
    EXPECT_GE(slanted.height(), 4);
    // Bytes that are no picture come back unchanged and raise nothing, so a background that cannot
    // be decoded is kept and not lost.
    EXPECT_EQ(Uint8listImageExt::rotateImageData(RotateParams{"not a picture", 90}), QByteArray("not a picture"));
}

}  // namespace
}  // namespace qp::test
