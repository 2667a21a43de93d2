#include "VLPrefsWindowController.h"

#include "VLDateFormatTable.h"
#include "VLUserDefaults.h"

void VLPrefsWindowController::setupInitialValues()
{
    VLUserDefaults::registerInitialValues();
}

QString VLPrefsWindowController::dateFormatString(int index)
{
    return VLDateFormatTable::formatString(index);
}

int VLPrefsWindowController::dateFormatWidth(int index)
{
    return VLDateFormatTable::width(index);
}
