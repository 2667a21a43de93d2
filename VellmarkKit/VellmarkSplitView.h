#pragma once

#include <QString>

class QSplitter;

// The kit's split-view extension: divider positions kept under a name in the user's settings.
class VellmarkSplitView
{
public:
    VellmarkSplitView() = delete;

    // Applies the layout stored under `name`; with none stored, the splitter keeps the layout it has.
    static void loadLayoutWithName(QSplitter* splitView, const QString& name);
    // Stores the splitter's current divider positions under `name`.
    static void storeLayoutWithName(QSplitter* splitView, const QString& name);
};
