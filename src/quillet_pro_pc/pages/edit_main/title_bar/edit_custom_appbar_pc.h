// The bar across the top of a label tab: the File menu, save and print, undo, redo and clear,
// copy, delete, lock and unlock, label settings and label rotation, the shortcut list, and the
// position and size of the selected item in millimetres or inches. Most buttons raise the editor's
// intents from the bar; the rest call the tab's draw manager.
#pragma once

#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QLabel;

namespace qp {

class AppContextMenu;
class FormNumberField;

// One bar button: enabled flag, title (source text), icon name, and the tap action.
struct PcBarActionModel {
    bool enabled = true;
    QString title;
    QString icon;
    std::function<void()> onTap;

    static PcBarActionModel save(QWidget* context);
    static PcBarActionModel print(QWidget* context);
    static PcBarActionModel undo(QWidget* context, bool enabled);
    static PcBarActionModel redo(QWidget* context, bool enabled);
    static PcBarActionModel clear(const QString& tabID, bool enabled);
    static PcBarActionModel copy(const QString& tabID, bool enabled);
    static PcBarActionModel remove(QWidget* context, bool enabled);
    static PcBarActionModel lock(const QString& tabID, bool enabled);
    static PcBarActionModel unlock(const QString& tabID, bool enabled);
    static PcBarActionModel settings(QWidget* context);
    static PcBarActionModel rotate(QWidget* context);
    static PcBarActionModel shortcuts(QWidget* context);
};

// The icon over its translated title, in a box 50 wide unless told, widened where the title needs
// more room (a title is never cut); only an enabled one takes taps.
class PcBarActionButton : public QToolButton {
    Q_OBJECT
  public:
    explicit PcBarActionButton(PcBarActionModel model, int width = 50, QWidget* parent = nullptr);
    void setModel(PcBarActionModel model);
    const PcBarActionModel& model() const { return model_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retext();
    PcBarActionModel model_;
    int boxWidth_;
};

namespace EditCustomAppbarAction {
// Turns the label a quarter turn: deselects, exchanges width and height (recorded when the label
// is not square), fits the view, and advances the canvas's quarter turns.
void rotation(QWidget* context);
}  // namespace EditCustomAppbarAction

class EditCustomAppbarPc : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMinHeight = 72;

    explicit EditCustomAppbarPc(QString tabID, QWidget* parent = nullptr);

    // The button of a title ("Save", "Undo", …), or nullptr.
    PcBarActionButton* button(const QString& title) const;
    // The four fields in order X, Y, Width, Height.
    QList<FormNumberField*> fields() const { return fields_; }
    // The File menu's entries now (titles as source texts; empty for a divider).
    QStringList fileMenuTitles() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void refresh();
    void refreshFields();
    void rebuildFileMenu();

    QString tabID_;
    QList<PcBarActionButton*> buttons_;
    AppContextMenu* fileMenu_ = nullptr;
    QList<FormNumberField*> fields_;
    QList<QLabel*> fieldTitles_;
};

}  // namespace qp

namespace qp {
// Places the title bar, the quick bar and the label settings panel in every label tab's page
// (once; regions a page installed already stay).
void installEditorBars();
}  // namespace qp
