#include "VLDateFormatTable.h"
