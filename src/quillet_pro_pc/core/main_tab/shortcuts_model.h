// The keyboard-shortcut vocabulary: a shortcut is a display name and one or more key sets. A key set
// matches a key press only when exactly its keys are held (Shift+Right never triggers Right). The
// Control key plays the Command key's role on this platform.
#pragma once

#include <QKeyCombination>
#include <QList>
#include <QString>
#include <QWidget>
#include <utility>

class QKeyEvent;

namespace qp {

using KeySet = QKeyCombination;

// Whether the key event is exactly this key set (left and right modifiers count alike; the
// keypad flag is ignored).
bool keySetMatches(const KeySet& keySet, const QKeyEvent* event);

struct ShortcutsModel {
    QString name;  // translated when the model is built
    QList<KeySet> keySets;

    ShortcutsModel(QString name, QList<KeySet> keySets) : name(std::move(name)), keySets(std::move(keySets)) {}

    template <typename Intent>
    QList<std::pair<KeySet, Intent>> toShortcutMap(const Intent& intent) const {
        QList<std::pair<KeySet, Intent>> map;
        for (const KeySet& keys : keySets) {
            map.append({keys, intent});
        }
        return map;
    }
};

// The label editor's table (29 entries); every getter builds a new model in the current language.
struct EditMainShortcuts {
    static ShortcutsModel labelMoveUp();
    static ShortcutsModel labelMoveDown();
    static ShortcutsModel labelMoveLeft();
    static ShortcutsModel labelMoveRight();
    static ShortcutsModel labelMoveUpQuick();
    static ShortcutsModel labelMoveDownQuick();
    static ShortcutsModel labelMoveLeftQuick();
    static ShortcutsModel labelMoveRightQuick();
    static ShortcutsModel labelDelete();
    static ShortcutsModel labelSelectAll();
    static ShortcutsModel labelAddText();
    static ShortcutsModel labelAddQRCode();
    static ShortcutsModel labelAddOneCode();
    static ShortcutsModel labelAddDate();
    static ShortcutsModel labelAddDecal();
    static ShortcutsModel labelAddPicture();
    static ShortcutsModel labelAddSerialNumber();
    static ShortcutsModel labelAddBorder();
    static ShortcutsModel labelAddShape();
    static ShortcutsModel undo();
    static ShortcutsModel redo();
    static ShortcutsModel canvasSetting();
    static ShortcutsModel print();
    static ShortcutsModel saveAs();
    static ShortcutsModel save();
    static ShortcutsModel textReverse();
    static ShortcutsModel textUnderline();
    static ShortcutsModel textItalic();
    static ShortcutsModel textBold();
    // All 29 in table order.
    static QList<ShortcutsModel> all();
};

struct MainTabShortcuts {
    static ShortcutsModel newTab();
    static ShortcutsModel closeTab();
};

// A key cap for one key: at least 35 × 35, thin light border, the key's label centred.
class KeyWidget : public QWidget {
    Q_OBJECT
  public:
    explicit KeyWidget(Qt::Key key, QWidget* parent = nullptr);
    // "Ctrl" for the Control key (which plays the Command key's role), "⇧", arrows as "↑↓←→", "Delete", otherwise the
    // platform's label.
    static QString keyLabel(Qt::Key key);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::Key key_;
};

}  // namespace qp
