/*
 * Lets any widget be described to assistive technology without subclassing it. A descriptor is a
 * child object of its widget, created on demand by of() and found again through a marker property
 * and its object name. Once a role is set, the factory answers with an interface that reads texts,
 * states, actions and children from the descriptor at each request. Without a role Qt's own
 * interface stays, and the texts are copied into the widget's accessible properties instead.
 * Language changes refresh the texts on either route.
 */
#include "ui_kit/accessibility/accessible_descriptor.h"

#include <QAbstractScrollArea>
#include <QAccessibleWidget>
#include <QEvent>

namespace qp {

namespace {

// Marks described widgets, so that the factory answers quickly for all the others.
const char* const kDescribedProperty = "qp_accessible_descriptor";

// The interface of a described widget: Qt's widget interface with the descriptor's role, texts,
// states, actions and children.
class DescribedAccessible : public QAccessibleWidget {
  public:
    DescribedAccessible(QWidget* widget, AccessibleDescriptor* descriptor)
        : QAccessibleWidget(widget, descriptor->roleValue().value_or(QAccessible::Client)), d_(descriptor) {}

    // Read from the descriptor at each call, so a later change of role needs no new interface.
    QAccessible::Role role() const override {
        if (d_ && d_->roleValue()) {
            return *d_->roleValue();
        }
        return QAccessibleWidget::role();
    }

    QString text(QAccessible::Text t) const override {
        if (d_) {
            // A name function that is set wins even when it returns an empty text; the widget's
            // own name is used only when there is none.
            if (t == QAccessible::Name && d_->hasName()) {
                return d_->nameText();
            }
            if (t == QAccessible::Description && d_->hasDescription()) {
                return d_->descriptionText();
            }
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        if (d_) {
            // Runs after Qt has filled in its flags, so the state function can clear a flag as
            // well as set one.
            d_->addStates(s);
        }
        return s;
    }

    // Only the descriptor's actions: assistive technology moves the focus through the component
    // interface, not through an action.
    QStringList actionNames() const override { return d_ ? d_->actionNames() : QStringList(); }

    void doAction(const QString& name) override {
        // A name the descriptor knows stops here even if its action is unavailable at the moment;
        // only unknown names reach Qt's handling.
        if (d_ && d_->runAction(name)) {
            return;
        }
        QAccessibleWidget::doAction(name);
    }

    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int childCount() const override {
        if (d_ && d_->listsChildren()) {
            // The children function runs anew for each request, so count, child and index follow
            // the current list and an index may be outdated by the next call.
            return static_cast<int>(d_->childWidgets().size());
        }
        return QAccessibleWidget::childCount();
    }

    QAccessibleInterface* child(int index) const override {
        if (d_ && d_->listsChildren()) {
            const QList<QWidget*> list = d_->childWidgets();
            return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
        }
        return QAccessibleWidget::child(index);
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (d_ && d_->listsChildren()) {
            if (!child) {
                return -1;
            }
            // An object that is not a widget casts to null, and childWidgets drops nulls, so the
            // lookup gives -1 for it.
            return static_cast<int>(d_->childWidgets().indexOf(qobject_cast<QWidget*>(child->object())));
        }
        return QAccessibleWidget::indexOfChild(child);
    }

    // Keeps parent and child answers consistent. A row inside a scroll area's viewport has the
    // viewport as its widget parent, but if the scroll area lists the row itself, the scroll area
    // must be named as parent, or navigating down and up again would end in different places.
    QAccessibleInterface* parent() const override {
        // The nearest ancestor that lists its items itself is the parent when it lists this widget.
        for (QWidget* ancestor = widget()->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            const AccessibleDescriptor* listing = AccessibleDescriptor::find(ancestor);
            if (listing && listing->listsChildren()) {
                if (listing->childWidgets().contains(widget())) {
                    return QAccessible::queryAccessibleInterface(ancestor);
                }
                // The nearest listing ancestor decides alone: if it leaves this widget out,
                // ancestors further up are not asked and Qt's parent is used.
                break;
            }
        }
        return QAccessibleWidget::parent();
    }

  private:
    // Becomes null when the descriptor is destroyed, after which the methods fall back to Qt's
    // answers; hence the checks on d_.
    QPointer<AccessibleDescriptor> d_;
};

QAccessibleInterface* describedFactory(const QString&, QObject* object) {
    if (!object || !object->isWidgetType() || !object->property(kDescribedProperty).toBool()) {
        return nullptr;
    }
    AccessibleDescriptor* descriptor = AccessibleDescriptor::find(object);
    // Without a role no interface is made here, and Qt goes on to build the usual one for the
    // widget's class.
    if (!descriptor || !descriptor->roleValue()) {
        return nullptr;
    }
    return new DescribedAccessible(static_cast<QWidget*>(object), descriptor);
}

void installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(describedFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace

// The widget is the parent and so owns the descriptor. Both the object name and the marker
// property are needed by find(), which looks for exactly these.
AccessibleDescriptor::AccessibleDescriptor(QWidget* widget) : QObject(widget), widget_(widget) {
    setObjectName(QStringLiteral("qp_accessible_descriptor"));
    widget->setProperty(kDescribedProperty, true);
    widget->installEventFilter(this);
}

// Returns the one descriptor of the widget, making it on first use, so repeated calls add to the
// same description. The widget must not be null.
AccessibleDescriptor& AccessibleDescriptor::of(QWidget* widget) {
    Q_ASSERT(widget);
    installFactory();
    if (AccessibleDescriptor* existing = find(widget)) {
        return *existing;
    }
    return *new AccessibleDescriptor(widget);
}

AccessibleDescriptor* AccessibleDescriptor::find(const QObject* widget) {
    if (!widget || !widget->property(kDescribedProperty).toBool()) {
        return nullptr;
    }
    // Only direct children are searched, since a deeper search could return the descriptor of a
    // nested widget.
    return widget->findChild<AccessibleDescriptor*>(QStringLiteral("qp_accessible_descriptor"),
                                                    Qt::FindDirectChildrenOnly);
}

AccessibleDescriptor& AccessibleDescriptor::role(QAccessible::Role role) {
    const bool hadRole = role_.has_value();
    // Must be stored before the query below, because the factory refuses a descriptor that has no
    // role yet.
    role_ = role;
    if (!hadRole) {
        // An interface Qt made for the widget's class before the role was set would stay cached
        // (Qt caches one even with no assistive technology listening, on a change event such as a
        // button checked before it was described).
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget_);
        // Deleting the cached interface makes the next query go through the factory again. If the
        // query has just produced a described one, it is kept.
        if (iface && !dynamic_cast<DescribedAccessible*>(iface)) {
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
        }
    }
    return *this;
}

AccessibleDescriptor& AccessibleDescriptor::name(AccessibleText text) {
    name_ = std::move(text);
    refreshTexts();
    return *this;
}

AccessibleDescriptor& AccessibleDescriptor::description(AccessibleText text) {
    description_ = std::move(text);
    refreshTexts();
    return *this;
}

AccessibleDescriptor& AccessibleDescriptor::state(StateFn fn) {
    state_ = std::move(fn);
    return *this;
}

AccessibleDescriptor& AccessibleDescriptor::action(const QString& name, std::function<void()> run,
                                                   std::function<bool()> available) {
    for (Action& entry : actions_) {
        // A known name is replaced in place, so names stay unique and the order of the actions is
        // kept.
        if (entry.name == name) {
            entry.run = std::move(run);
            entry.available = std::move(available);
            return *this;
        }
    }
    actions_.append({name, std::move(run), std::move(available)});
    return *this;
}

AccessibleDescriptor& AccessibleDescriptor::children(ChildrenFn fn) {
    children_ = std::move(fn);
    return *this;
}

void AccessibleDescriptor::addStates(QAccessible::State& state) const {
    if (state_) {
        state_(state);
    }
}

QStringList AccessibleDescriptor::actionNames() const {
    QStringList names;
    for (const Action& entry : actions_) {
        // An action without an availability function always counts as available.
        if (!entry.available || entry.available()) {
            names.append(entry.name);
        }
    }
    return names;
}

// Returns whether the name is known, not whether anything ran: an unavailable action gives true,
// and so does one without a function to run.
bool AccessibleDescriptor::runAction(const QString& name) const {
    for (const Action& entry : actions_) {
        if (entry.name == name) {
            if (entry.run && (!entry.available || entry.available())) {
                auto run = entry.run;  // the action may replace the descriptor's actions
                run();
            }
            return true;
        }
    }
    return false;
}

QList<QWidget*> AccessibleDescriptor::childWidgets() const {
    QList<QWidget*> list;
    if (children_) {
        for (QWidget* child : children_()) {
            if (child) {
                list.append(child);
            }
        }
    }
    return list;
}

void AccessibleDescriptor::notifyStateChanged(QWidget* widget, QAccessible::State changed) {
    if (widget && QAccessible::isActive()) {
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

AccessibleAnnouncements& AccessibleDescriptor::announcements() {
    // Never deleted, so the reference stays valid even while statics are destroyed at exit.
    static auto* announcements = new AccessibleAnnouncements();
    return *announcements;
}

void AccessibleDescriptor::announce(QWidget* widget) {
    if (widget == nullptr) {
        return;
    }
    // The name is read through the interface, so it is the same text a client would get, whether
    // it comes from the descriptor or the widget; without an interface it is empty.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    const QString text = iface ? iface->text(QAccessible::Name) : QString();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(widget, QAccessible::Alert);
        QAccessible::updateAccessibility(&event);
    }
    // Emitted even when no assistive technology is active, unlike the alert event above.
    emit announcements().announced(widget, text);
}

// Called when a text function is set and on language changes. The role decides the route: with one
// only change events are sent, without one the texts are evaluated now and stored in the widget.
void AccessibleDescriptor::refreshTexts() {
    if (role_) {
        // The descriptor's interface reads the texts when asked: only the news is left to tell.
        if (QAccessible::isActive()) {
            if (name_) {
                QAccessibleEvent event(widget_, QAccessible::NameChanged);
                QAccessible::updateAccessibility(&event);
            }
            if (description_) {
                QAccessibleEvent event(widget_, QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&event);
            }
        }
        return;
    }
    // Qt's interface for the class reads the widget's properties (setting them tells the news).
    if (name_) {
        const QString text = name_();
        // An unchanged text is not set again, so a refresh that alters nothing sends no news.
        if (text != widget_->accessibleName()) {
            widget_->setAccessibleName(text);
        }
    }
    if (description_) {
        const QString text = description_();
        if (text != widget_->accessibleDescription()) {
            widget_->setAccessibleDescription(text);
        }
    }
}

bool AccessibleDescriptor::eventFilter(QObject* watched, QEvent* event) {
    // The text functions are evaluated again so that they return the new language. The base call
    // returns false, so the widget still receives the event afterwards.
    if (watched == widget_ && event->type() == QEvent::LanguageChange) {
        refreshTexts();
    }
    return QObject::eventFilter(watched, event);
}

// The viewport of a scroll area hands its focus to the area, so Qt would report both as focused.
// Clearing the flag on the viewport leaves the field as the one that reports it. The role is
// needed too, as the state function is read through the described interface.
void reportFocusOnFieldOnly(QAbstractScrollArea* field) {
    AccessibleDescriptor::of(field->viewport()).role(QAccessible::Client).state([](QAccessible::State& s) {
        s.focused = false;
    });
}

}  // namespace qp
