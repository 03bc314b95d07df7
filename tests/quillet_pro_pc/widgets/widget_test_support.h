// Shared helpers of the widget tests: rendering, pointer input and a host window.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <string>

#include "quillet_pro_pc/core/localization/language_builder.h"
#include "quillet_pro_pc/core/navigation/root_navigator.h"
#include "quillet_pro_pc/l10n/current_language.h"
#include "support/event_loop.h"
#include "ui_kit/overlay/kw_smart_dialog_utils.h"

namespace qp::test {

// The PNG file of a picture filled with one colour.
inline QByteArray pngOf(QColor color, QSize size = {8, 8}) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline QImage render(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline QImage grabWindow(QWidget& window) {
    QCoreApplication::processEvents();
    QImage image(window.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

inline void enter(QWidget* w) {
    QEnterEvent event(QPointF(1, 1), w->mapTo(w->window(), QPointF(1, 1)), w->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(w, &event);
}

inline void leave(QWidget* w) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

inline void click(QWidget* w, QPoint at = QPoint(-1, -1)) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, at == QPoint(-1, -1) ? w->rect().center() : at);
}

// A shown main window that dialogs, toasts and the loading overlay open in.
class HostWindowTest : public ::testing::Test {
  protected:
    HostWindowTest() {
        window_.resize(1200, 800);
        window_.setAutoFillBackground(true);
        QPalette pal = window_.palette();
        pal.setColor(QPalette::Window, Qt::white);
        window_.setPalette(pal);
        window_.show();
        QApplication::setActiveWindow(&window_);
        RootNavigator::instance().setHost(&window_);
        KWSmartDialogUtils::builder()(&window_, &window_);
    }
    ~HostWindowTest() override {
        RootNavigator::instance().popUntilFirst();
        SmartDialog::dismissToast();
        SmartDialog::dismissLoading();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        SmartDialog::install(nullptr, {}, {});
        RootNavigator::instance().setHost(nullptr);
    }

    // Lets layouts and deferred deletions run.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }

    QWidget window_;
};

// Runs the event loop until `task` has its value. The work behind it (decoding a batch of pictures on the
// shared thread pool, say) takes as long as a busy machine makes it: the limit only tells a task that never
// ends from a slow one.
template <typename T>
T finish(QCoro::Task<T>& task) {
    EXPECT_TRUE(spinUntil([&] { return task.isReady(); }, std::chrono::seconds(60)));
    return await(std::move(task));
}

// The labels below `root` whose text does not fit their room: a single line wider than the label,
// or wrapped text taller than it. A label that elides on purpose holds the elided text, which fits.
inline QStringList overflowingLabels(QWidget* root) {
    QStringList found;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty() || label->textFormat() == Qt::RichText ||
            !label->pixmap().isNull()) {
            continue;
        }
        const QRect room = label->contentsRect();
        const bool fits = label->wordWrap() ? label->heightForWidth(room.width()) <= room.height()
                                            : label->fontMetrics().horizontalAdvance(label->text()) <= room.width();
        if (!fits) {
            found << QStringLiteral("%1 (%2 in %3 x %4)")
                         .arg(label->text(), label->objectName())
                         .arg(room.width())
                         .arg(room.height());
        }
    }
    return found;
}

// The visible buttons below `root` whose text does not fit: a one-line text wider than the room
// the button gives it (a tool button also needs the style's margins around it).
inline QStringList overflowingButtons(QWidget* root) {
    QStringList found;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty()) {
            continue;
        }
        const int needed = button->fontMetrics().horizontalAdvance(button->text());
        const int room = button->contentsRect().width();
        const bool fits =
            needed <= room && (!qobject_cast<QToolButton*>(button) || button->sizeHint().width() <= button->width());
        if (!fits) {
            found << QStringLiteral("%1 (%2 needs %3 in %4)")
                         .arg(button->text(), button->objectName())
                         .arg(needed)
                         .arg(button->width());
        }
    }
    return found;
}

// Whether `label` shows its whole text inside `frame`: nothing hides a part of it, and a one-line
// text has the width it needs.
inline ::testing::AssertionResult showsWholly(QLabel* label, QWidget* frame) {
    if (label == nullptr || !label->isVisible()) {
        return ::testing::AssertionFailure() << "not shown";
    }
    const QRect inFrame(label->mapTo(frame, QPoint(0, 0)), label->size());
    if (!frame->rect().contains(inFrame) || label->visibleRegion().boundingRect() != label->rect()) {
        return ::testing::AssertionFailure() << "\"" << label->text().toStdString() << "\" is cut by its frame";
    }
    const int needed = label->fontMetrics().horizontalAdvance(label->text());
    if (!label->wordWrap() && label->contentsRect().width() < needed) {
        return ::testing::AssertionFailure() << "\"" << label->text().toStdString() << "\" needs " << needed
                                             << " px and has " << label->contentsRect().width();
    }
    return ::testing::AssertionSuccess();
}

// Runs `check` once in each of the languages whose texts run longest or right to left (German,
// French, Russian, Greek, Arabic), each switched to live as the user does; the language held before
// is back afterwards.
inline void inLongerLanguages(const std::function<void(const std::string& code)>& check) {
    const std::optional<SupportedLanguage> saved = CurrentLanguage::value();
    for (SupportedLanguage language : {SupportedLanguage::german, SupportedLanguage::french, SupportedLanguage::russian,
                                       SupportedLanguage::greek, SupportedLanguage::arabic}) {
        CurrentLanguage::set(language);
        LanguageBuilder::applyLanguage(language);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
        check(SupportedLanguageExt::code(language).toStdString());
    }
    CurrentLanguage::set(saved);
    LanguageBuilder::applyLanguage(saved.value_or(SupportedLanguage::english));
    QCoreApplication::processEvents();
}

}  // namespace qp::test
