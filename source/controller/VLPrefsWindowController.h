#pragma once

#include <QString>

// The preferences window's controller. Its class operations serve the rest of the application before any window
// exists: the registration of the shipped defaults and the date-format table.
class VLPrefsWindowController
{
public:
    VLPrefsWindowController() = delete;

    // Registers the defaults of the resource "InitialValues" with the shared user-defaults controller (the values a
    // reset returns to) and as the registration domain of the user's store.
    static void setupInitialValues();

    // The calendar format and the date column width for a "dateFormat" index.
    static QString dateFormatString(int index);
    static int dateFormatWidth(int index);
};
