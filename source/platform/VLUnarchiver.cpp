#include "VLUnarchiver.h"
