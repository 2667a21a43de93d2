#include "VLCalendarFormatter.h"
