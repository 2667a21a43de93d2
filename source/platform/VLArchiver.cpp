#include "VLArchiver.h"
