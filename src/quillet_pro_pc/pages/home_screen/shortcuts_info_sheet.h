// The read-only sheet of keyboard shortcuts shown in the "Shortcuts" dialog: the file shortcuts of
// the main tab screen, then the label editor's, each row with its name and key caps. It lists the
// very definitions the key handlers use, translated when the sheet is made.
#pragma once

#include <QList>
#include <QWidget>

#include "quillet_pro_pc/core/main_tab/shortcuts_model.h"

class QVBoxLayout;

namespace qp {

class ShortcutsInfoSheet : public QWidget {
    Q_OBJECT
  public:
    explicit ShortcutsInfoSheet(QWidget* parent = nullptr);
    // Makes the sheet the content of the application's "Shortcuts" dialog.
    static void registerDialog();

    // New tab and close tab.
    static QList<ShortcutsModel> filesShortcuts();
    // The label editor's 29 shortcuts in the sheet's order.
    static QList<ShortcutsModel> labelShortcuts();
    // The keys of a key set as caps are shown: the modifiers first (Command, played by Control,
    // then Control, played by Meta, then Alt, then Shift), then the key itself.
    static QList<Qt::Key> keysOf(const KeySet& keySet);
    // What a row reads: its key sets as "Ctrl + Shift + S", several joined by " / ".
    static QString keysText(const ShortcutsModel& shortcut);

    // The rows, in order (for assistive technology and tests).
    QList<QWidget*> rows() const { return rows_; }

  private:
    void addGroup(QVBoxLayout* column, const QString& titleKey, const QList<ShortcutsModel>& shortcuts);

    QList<QWidget*> rows_;
};

}  // namespace qp
