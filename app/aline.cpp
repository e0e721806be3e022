#include "aline.h"
