#include "wizard/ShutdownCountdown.h"

#include <QCoreApplication>

namespace wizard {

namespace {
// The texts of this file as the user reads them, translated in the context "ShutdownCountdown".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(ShutdownCountdown)
};
}  // namespace

QString ShutdownCountdown::TimeLeftText() const {
    return Tr::tr("Time left: %1").arg(secondsLeft_);
}

bool ShutdownCountdown::Tick() {
    --secondsLeft_;
    return secondsLeft_ < 0;
}

// The last line names what the countdown ends in: the whole computer goes down, not just this program.
QString ShutdownDescription(const QString& title) {
    return Tr::tr("If you don't press cancel now, \n%1\nwill shut down the computer.").arg(title);
}

}  // namespace wizard
