#pragma once

// Shows the core's alerts as QMessageBox panels and sounds its beeps through QApplication. Installed once at
// program start.
namespace VLMessageBoxPresenter {
void install();
}
