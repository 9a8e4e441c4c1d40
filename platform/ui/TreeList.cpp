#include "TreeList.h"
