#include "wizard/AboutTexts.h"

#include <QCoreApplication>

namespace wizard {

namespace {
// The texts of this file as the user reads them, translated in the context "AboutTexts".
struct Tr {
    Q_DECLARE_TR_FUNCTIONS(AboutTexts)
};
}  // namespace

QString OwnershipLine(int year, const QString& copyright) {
    return Tr::tr("Copyright © %1 %2. All rights reserved.").arg(year).arg(copyright);
}

QString LegalNotice() {
    return Tr::tr(
        "This program is protected by copyright law and international treaties. Copying, changing or "
        "passing on this program, or any part of it, without the owner's written permission is not allowed.");
}

}  // namespace wizard
