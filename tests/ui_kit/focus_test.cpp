/*
 * Checks two users of focus nodes: unfocus(), which spares nodes on an ignore list, and a manager
 * that tells whether a registered form node has the focus. Both keep their lists outside the
 * fixture, so what one test adds must be taken out before the next. The nodes follow real widgets
 * in an active window, and the tests move the focus through those widgets.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui_kit/focus/focus_actions.h"

namespace qp {
namespace {

class FocusTest : public ::testing::Test {
  protected:
    FocusTest() {
        auto* layout = new QVBoxLayout(&window_);
        form_ = new QWidget;
        auto* formLayout = new QVBoxLayout(form_);
        inner_ = new QLineEdit;
        formLayout->addWidget(inner_);
        other_ = new QLineEdit;
        layout->addWidget(form_);
        layout->addWidget(other_);
        window_.show();
        window_.activateWindow();
        QApplication::setActiveWindow(&window_);
        innerNode_.attach(inner_);
        otherNode_.attach(other_);
        formNode_.attach(form_);
    }
    // The lists outlive the fixture, so a node left in them would be a dangling pointer for the
    // next test.
    ~FocusTest() override {
        FocusActions::removeIgnoredFocus(&otherNode_);
        FormFocusNodeManager::instance().unregisterFocusNode(&formNode_);
        FormFocusNodeManager::instance().unregisterFocusNode(&innerNode_);
    }

    QWidget window_;
    // The layouts hand these widgets to window_, which deletes them; the nodes are declared later
    // and so go first.
    QWidget* form_;
    QLineEdit* inner_;
    QLineEdit* other_;
    FocusNode innerNode_;
    FocusNode otherNode_;
    FocusNode formNode_;
};

TEST_F(FocusTest, UnfocusLeavesIgnoredNodesAlone) {
    FocusActions::addIgnoredFocus(&otherNode_);
    FocusActions::addIgnoredFocus(&otherNode_);
    // Adding the same node twice leaves one entry, so one removal is enough.
    EXPECT_EQ(FocusActions::needIgnoredFocus().size(), 1);
    other_->setFocus();
    ASSERT_TRUE(otherNode_.hasPrimaryFocus());
    FocusActions::unfocus();
    EXPECT_TRUE(otherNode_.hasPrimaryFocus());

    inner_->setFocus();
    FocusActions::unfocus();
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    FocusActions::unfocus();  // nothing holds focus: nothing happens

    FocusActions::removeIgnoredFocus(&innerNode_);  // not there: no change
    EXPECT_EQ(FocusActions::needIgnoredFocus().size(), 1);
    FocusActions::removeIgnoredFocus(&otherNode_);
    EXPECT_TRUE(FocusActions::needIgnoredFocus().isEmpty());
}

TEST_F(FocusTest, FormFocusCountsAncestorsAndSeesRegistrationsOfTheSameChange) {
    auto& manager = FormFocusNodeManager::instance();
    EXPECT_FALSE(manager.hasFormEditableTextFieldFocus());
    // A form field registers its node when it gains focus and unregisters when it loses it.
    QObject::connect(&innerNode_, &FocusNode::focusChanged, &innerNode_, [&](bool has) {
        if (has) {
            manager.registerFocusNode(&innerNode_);
        } else {
            manager.unregisterFocusNode(&innerNode_);
        }
    });
    // Activating the window may already have focused a field, and setFocus() on a focused widget
    // signals no change.
    if (QWidget* focus = QApplication::focusWidget()) {
        focus->clearFocus();
    }
    std::vector<bool> seen;
    auto reader = QObject::connect(&FocusManager::instance(), &FocusManager::primaryFocusChanged,
                                   [&] { seen.push_back(manager.hasFormEditableTextFieldFocus()); });
    inner_->setFocus();
    other_->setFocus();
    QObject::disconnect(reader);
    // One entry per change: inner_ registers before the reader runs, giving true, and unregisters
    // before the next reading, giving false.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    // A registered container node counts while a widget inside it has the focus.
    manager.registerFocusNode(&formNode_);
    manager.registerFocusNode(&formNode_);
    EXPECT_EQ(manager.nodes().size(), 1);
    // The focus is still in other_, which lies outside form_.
    EXPECT_FALSE(manager.hasFormEditableTextFieldFocus());
    inner_->setFocus();
    EXPECT_TRUE(manager.hasFormEditableTextFieldFocus());
    // Focusing inner_ also registered innerNode_ through the handler above, so both nodes must go
    // before the answer turns false, although inner_ keeps the focus.
    manager.unregisterFocusNode(&formNode_);
    manager.unregisterFocusNode(&innerNode_);
    EXPECT_FALSE(manager.hasFormEditableTextFieldFocus());
}

}  // namespace
}  // namespace qp
