// The client equipment item (built later).
#pragma once

#include "common/equip_item_base.h"

class EquipmentItemClient : public EquipItemBase {};
