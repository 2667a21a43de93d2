#include "VLMoneyFormatter.h"
