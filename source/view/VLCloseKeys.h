#pragma once

class QWidget;

// The keys that close a window of the application's own (not a dialog, which closes on Escape by itself): Escape
// and the platform's Close key (Ctrl+W), while that window has the keyboard. Closing is the window's close(), as its
// title bar's button does.
namespace VLCloseKeys {
void install(QWidget* window);
} // namespace VLCloseKeys
