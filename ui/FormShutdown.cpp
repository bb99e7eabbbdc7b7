/*
 * Shows a warning dialog that counts down and accepts itself when the count runs out, while
 * Cancel, like Esc or closing the window, rejects it, so the caller can tell timeout from refusal
 * by the dialog's result. The constructor lays out fixed-position controls, shows the first
 * time-left text and starts a one-second timer. Each tick advances countdown_ and either refreshes
 * the time-left label or stops the timer and accepts. The description is filled in only when the
 * dialog is shown, from the title given at construction.
 */
#include "ui/FormShutdown.h"

#include <QCoreApplication>

#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>

#include "ui/DialogFrame.h"

namespace ui {

namespace {
// The texts of this file as the user reads them, translated in the context "FormShutdown".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(FormShutdown)
};
}  // namespace

TFormShutdown::TFormShutdown(const QString& title, QWidget* parent) : QDialog(parent), title_(title) {
    setObjectName(QStringLiteral("FormShutdown"));
    setWindowTitle(Tr::tr("Shutdown"));
    SetDialogFrame(this);
    setFixedSize(234, 149);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    icon->setGeometry(12, 12, 32, 32);

    LabelWarning = new QLabel(Tr::tr("Warning!"), this);
    LabelWarning->setObjectName(QStringLiteral("LabelWarning"));
    QFont big(QStringLiteral("Arial"));
    big.setPixelSize(19);
    big.setBold(true);
    LabelWarning->setFont(big);
    LabelWarning->setGeometry(56, 14, 170, 28);

    LabelShutdownDescription = new QLabel(this);
    LabelShutdownDescription->setObjectName(QStringLiteral("LabelShutdownDescription"));
    LabelShutdownDescription->setGeometry(12, 50, 214, 48);
    LabelShutdownDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    LabelTimeOut = new QLabel(this);
    LabelTimeOut->setObjectName(QStringLiteral("LabelTimeOut"));
    LabelTimeOut->setGeometry(12, 98, 120, 18);

    ButtonCancel = new QPushButton(Tr::tr("&Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonCancel->setDefault(true);
    // Centres the 75-pixel button in the fixed 234-pixel width: (234 - 75) / 2 = 79.
    ButtonCancel->setGeometry((234 - 75) / 2, 116, 75, 25);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate: the counter starts at 30 and the clock runs.
    LabelTimeOut->setText(countdown_.TimeLeftText());
    // The timer starts in the constructor, so the count runs from creation, not from the first
    // show; parenting it to the dialog deletes it with the dialog.
    TimerShutdown = new QTimer(this);
    TimerShutdown->setInterval(1000);
    connect(TimerShutdown, &QTimer::timeout, this, &TFormShutdown::TimerShutdownTimer);
    TimerShutdown->start();
}

void TFormShutdown::showEvent(QShowEvent* event) {
    // Filled on every show from title_, which is kept from construction for this purpose.
    LabelShutdownDescription->setText(wizard::ShutdownDescription(title_));
    QDialog::showEvent(event);
}

void TFormShutdown::TimerShutdownTimer() {
    // When Tick reports the end, the timer stops before accept so no further tick can reach a
    // finished dialog; otherwise the label shows the new time left.
    if (countdown_.Tick()) {
        TimerShutdown->stop();
        accept();
        return;
    }
    LabelTimeOut->setText(countdown_.TimeLeftText());
}

}  // namespace ui
