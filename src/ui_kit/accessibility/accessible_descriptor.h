// What a widget tells assistive technology (screen readers, through Qt's accessibility layer) when
// Qt's own description of its class is not enough: a widget that draws itself (a tab, a menu entry,
// a styled button), a container whose items sit deeper in the widget tree, or a name that has to
// follow the language.
//
//   AccessibleDescriptor::of(tab)
//       .role(QAccessible::PageTab)
//       .name([tab] { return tab->title(); })
//       .state([tab](QAccessible::State& s) {
//           s.selectable = true;
//           s.selected = tab->isSelected();
//       })
//       .action(QAccessibleActionInterface::pressAction(), [tab] { tab->select(); });
//
//   AccessibleDescriptor::of(qtButton).name(translatedText("Close"));   // a Qt widget, only named
//
// Names and descriptions are functions, read again whenever assistive technology asks and after
// every language change, so texts taken from the string table follow live switching. Setting a
// role gives the widget the descriptor's own interface; without a role the widget keeps the
// interface Qt has for its class and only gets the name and description (as its accessible name
// and description properties).
#pragma once

#include <QAccessible>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractScrollArea;

namespace qp {

// A text read when it is needed (typically `translate(key)`, so that it follows the language).
using AccessibleText = std::function<QString()>;

class AccessibleDescriptor : public QObject {
    Q_OBJECT
  public:
    using StateFn = std::function<void(QAccessible::State&)>;
    using ChildrenFn = std::function<QList<QWidget*>()>;

    // The widget's descriptor, made on first use; it lives as long as the widget.
    static AccessibleDescriptor& of(QWidget* widget);
    // The widget's descriptor, or null when it has none.
    static AccessibleDescriptor* find(const QObject* widget);

    // The role assistive technology is told; it also gives the widget this descriptor's interface.
    AccessibleDescriptor& role(QAccessible::Role role);
    AccessibleDescriptor& name(AccessibleText text);
    AccessibleDescriptor& description(AccessibleText text);
    // Adds states to what Qt reports for the widget (focus, visibility, enabled).
    AccessibleDescriptor& state(StateFn fn);
    // A named action (QAccessibleActionInterface::pressAction(), toggleAction(), "close", ...),
    // offered while `available` says so (always when none). Setting a name again replaces it.
    AccessibleDescriptor& action(const QString& name, std::function<void()> run, std::function<bool()> available = {});
    // The items assistive technology sees inside this widget, in order, wherever they sit in the
    // widget tree (decorations and wrappers in between are skipped). Items with a descriptor of
    // their own name this widget as their parent.
    AccessibleDescriptor& children(ChildrenFn fn);

    QWidget* widget() const { return widget_; }
    std::optional<QAccessible::Role> roleValue() const { return role_; }
    bool hasName() const { return static_cast<bool>(name_); }
    bool hasDescription() const { return static_cast<bool>(description_); }
    QString nameText() const { return name_ ? name_() : QString(); }
    QString descriptionText() const { return description_ ? description_() : QString(); }
    void addStates(QAccessible::State& state) const;
    // The actions offered now.
    QStringList actionNames() const;
    // Runs the named action when it is offered; false when the descriptor has none of that name.
    bool runAction(const QString& name) const;
    bool listsChildren() const { return static_cast<bool>(children_); }
    QList<QWidget*> childWidgets() const;

    // Tells assistive technology (when one listens) that states of `widget` changed.
    static void notifyStateChanged(QWidget* widget, QAccessible::State changed);
    // Has `widget` (a toast, a notice) read out now: an alert event for assistive technology, and
    // the `announced` signal of `announcements()`.
    static void announce(QWidget* widget);
    static class AccessibleAnnouncements& announcements();
    // Reads the name and description again and tells assistive technology.
    void refreshTexts();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit AccessibleDescriptor(QWidget* widget);

    QWidget* widget_;
    std::optional<QAccessible::Role> role_;
    AccessibleText name_;
    AccessibleText description_;
    StateFn state_;
    struct Action {
        QString name;
        std::function<void()> run;
        std::function<bool()> available;
    };
    QList<Action> actions_;
    ChildrenFn children_;
};

// A scrolling text field (QPlainTextEdit, QTextEdit) is its viewport's focus proxy, so Qt reports
// the viewport, an unnamed pane in the field, as focused too, and a screen reader may speak that
// pane instead of the field while the person types. The viewport of `field` reports no focus of
// its own.
void reportFocusOnFieldOnly(QAbstractScrollArea* field);

// What was announced, in order, as it happens.
class AccessibleAnnouncements : public QObject {
    Q_OBJECT
  signals:
    void announced(QWidget* widget, const QString& text);
};

}  // namespace qp
