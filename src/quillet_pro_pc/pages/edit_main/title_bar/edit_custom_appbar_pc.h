// The bar across the top of a label tab: the File menu, save and print, undo, redo and clear,
// copy, delete, lock and unlock, label settings and label rotation, the shortcut list, and the
// position and size of the selected item in millimetres or inches. Most buttons raise the editor's
// intents from the bar; the rest call the tab's draw manager.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>

class QGridLayout;
class QLabel;

namespace qp {

class LabelTab;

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
    static PcBarActionModel clear(LabelTab& tab, bool enabled);
    static PcBarActionModel copy(LabelTab& tab, bool enabled);
    static PcBarActionModel remove(QWidget* context, bool enabled);
    static PcBarActionModel lock(LabelTab& tab, bool enabled);
    static PcBarActionModel unlock(LabelTab& tab, bool enabled);
    static PcBarActionModel settings(QWidget* context);
    static PcBarActionModel rotate(QWidget* context);
    static PcBarActionModel shortcuts(QWidget* context);
};

// The icon over its translated title, in a box 50 wide unless told, widened where the title needs
// more room (a title is never cut); only an enabled one takes taps. Where the bar is short of room
// it shows the icon alone (compact), its title then a tooltip (and still its accessible name).
class PcBarActionButton : public QToolButton {
    Q_OBJECT
  public:
    static constexpr int kCompactWidth = 36;

    explicit PcBarActionButton(PcBarActionModel model, int width = 50, QWidget* parent = nullptr);
    void setModel(PcBarActionModel model);
    const PcBarActionModel& model() const { return model_; }
    void setCompact(bool compact);
    bool isCompact() const { return compact_; }
    // The button's width with its title (not compact) or without.
    int widthFor(bool compact) const { return compact ? kCompactWidth : fullWidth_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retext();
    void applyLook();
    PcBarActionModel model_;
    int boxWidth_;
    int fullWidth_ = 0;
    bool compact_ = false;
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

    explicit EditCustomAppbarPc(LabelTab& tab, QWidget* parent = nullptr);

    // The button of a title ("Save", "Undo", …), or nullptr.
    PcBarActionButton* button(const QString& title) const;
    // The four fields in order X, Y, Width, Height.
    QList<FormNumberField*> fields() const { return fields_; }
    // The File menu's entries now (titles as source texts; empty for a divider).
    QStringList fileMenuTitles() const;

    // How the bar is laid out for its width: in one row with the buttons' titles, in one row with
    // icons alone, or the position and size fields in a second row (the buttons with their titles
    // when those fit).
    bool isCompact() const { return compact_; }
    bool hasTwoRows() const { return twoRows_; }

  protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void refresh();
    void refreshFields();
    void rebuildFileMenu();
    // The buttons' row width with titles or without.
    int buttonsWidth(bool compact) const;
    QList<PcBarActionButton*> allButtons() const;
    // Chooses the layout for the bar's width (after a resize, a language change, a shown or hidden
    // button).
    void arrange();

    LabelTab& tab_;
    QList<PcBarActionButton*> buttons_;
    AppContextMenu* fileMenu_ = nullptr;
    QList<FormNumberField*> fields_;
    QList<QLabel*> fieldTitles_;
    QWidget* buttonsBox_ = nullptr;
    QWidget* fieldsBox_ = nullptr;
    QWidget* fieldsSeparator_ = nullptr;
    QGridLayout* rows_ = nullptr;
    QMargins margins_;
    bool compact_ = false;
    bool twoRows_ = false;
    bool arranging_ = false;
};

}  // namespace qp

namespace qp {
// Places the title bar, the quick bar and the label settings panel in every label tab's page
// (once; regions a page installed already stay).
void installEditorBars();
}  // namespace qp
