// Places a top-level window on its screen: horizontally centred, with a third of the free
// height above it and two thirds below. Used when the main window and the transpose dialog
// load. UI thread only.
#pragma once

class QWidget;

namespace steploom {

void CenterForm(QWidget& window);

} // namespace steploom
