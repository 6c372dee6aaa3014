#include "object/inventory_server.h"

uint8_t InventoryServer::AddItem(ItemBase* /*item*/) { return 255; }

ItemBase* InventoryServer::RemoveItem(int32_t /*slot*/) { return nullptr; }

void InventoryServer::RemoveObject(ItemBase* /*item*/) {}
