#pragma once

#include <QApplication>
#include <QCursor>

namespace orvelle {

// The wait cursor over every window while a run blocks the event loop; each
// run that takes more than a fifth of a second on a 16 MP picture (decoding,
// correcting, processing, writing) holds one. A blocked loop cannot time the
// run itself, so the cursor changes at once. Message boxes come after the
// guard's scope, so they never show the wait cursor.
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace orvelle
