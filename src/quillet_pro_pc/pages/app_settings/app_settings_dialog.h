// The settings that belong to the whole application: the print over-width reminder, the PDF
// import tutorial, and the manual check for a new version (with the new-version dot). Switches are
// stored at once; there is no confirm or cancel.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include "quillet_pro_pc/core/navigation/root_navigator.h"

namespace qp {

class AppButton;
class FormItemContainer;
class FormSwitch;
class NewVersionRedDot;

class AppSettingsDialog : public QWidget {
    Q_OBJECT
  public:
    AppSettingsDialog(DialogContext dialogContext, PageContext pageContext, QWidget* parent = nullptr);
    ~AppSettingsDialog() override;

    FormSwitch* printWideReminderSwitch() const { return printWide_; }
    FormSwitch* pdfTutorialSwitch() const { return pdfTutorial_; }
    FormItemContainer* updateRow() const { return updateRow_; }
    AppButton* checkButton() const { return checkButton_; }
    NewVersionRedDot* redDot() const { return redDot_; }
    bool isChecking() const { return checking_; }

    // "Check for Updates": one manual check at a time; the button is disabled while it runs.
    QCoro::Task<void> onCheckUpdatePressed();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retext();
    void setChecking(bool checking);

    FormSwitch* printWide_;
    FormSwitch* pdfTutorial_;
    FormItemContainer* updateRow_;
    AppButton* checkButton_;
    NewVersionRedDot* redDot_;
    bool checking_ = false;
    int tutorialListener_ = 0;
};

}  // namespace qp
