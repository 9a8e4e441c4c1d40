#include "HostObjects.h"

THostDataset::~THostDataset() = default;
THostBoolean::~THostBoolean() = default;
THostIdList::~THostIdList() = default;
